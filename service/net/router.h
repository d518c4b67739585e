// Method + path table. Exact paths and "prefix/{id}" paths map to handlers;
// a known path with another method answers 405, an unknown path under /api/
// answers 404 JSON, and every other path goes to the fallback (the site).
// State-changing methods are refused with 403 when their Origin header names
// neither the origin the request was addressed to nor the web origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace corvix::service::net {

using handler = std::function<boost::asio::awaitable<reply>(request_context&)>;
// The checks of a route that need only the request head (sign-in or key,
// limits, an allowance used up): a reply refuses the request before its body
// is read, so a refused body costs neither memory nor time. They must not
// count anything: the handler still runs them (or its own counting form)
// once the body is there.
using gate = std::function<boost::asio::awaitable<std::optional<reply>>(request_context&)>;

class router {
 public:
  // `host_names`: the configured hosts whose requests may also come from
  // their own origin (see origin_allowed).
  router(std::string web_origin, std::vector<std::string_view> host_names)
      : web_origin_(std::move(web_origin)), host_names_(std::move(host_names)) {}

  static constexpr std::size_t default_body_limit = 64 * 1024;

  // `path` exactly.
  void add(http::verb method, std::string path, handler fn, std::size_t body_limit = default_body_limit,
           gate before_body = {});
  // `prefix` followed by one non-empty segment (an id); the handler reads it
  // from the path.
  void add_item(http::verb method, std::string prefix, handler fn, std::size_t body_limit = default_body_limit);
  // Paths outside /api/ that match no route.
  void fallback(handler fn) { fallback_ = std::move(fn); }

  // The body limit for a request, known from its head before its body is read.
  [[nodiscard]] std::size_t body_limit(http::verb method, std::string_view target) const;

  // What refuses a request from its head alone, before a body is read: the
  // Origin of a state-changing call, and the route's gate. std::nullopt lets
  // the body be read; a request matching no route is left to dispatch().
  [[nodiscard]] boost::asio::awaitable<std::optional<reply>> before_body(request_context& ctx) const;

  [[nodiscard]] boost::asio::awaitable<reply> dispatch(request_context& ctx) const;

  // Splits a request target into path and query.
  static void split_target(std::string_view target, std::string_view& path, std::string_view& query);

  struct route {
    http::verb method;
    std::string path;  // with `item`, the prefix an id follows
    bool item;
    std::size_t body_limit;
    handler fn;
    gate before_body;
  };
  // Every route, in the order added.
  [[nodiscard]] const std::vector<route>& table() const { return routes_; }

 private:
  [[nodiscard]] bool matches(const route& r, std::string_view path) const;
  [[nodiscard]] bool origin_ok(const request_context& ctx) const;

  std::string web_origin_;
  std::vector<std::string_view> host_names_;
  std::vector<route> routes_;
  handler fallback_;
};

// The id segment of an item path ("/api/x/ID" -> "ID", percent-decoded).
[[nodiscard]] std::string item_id(std::string_view path);

}  // namespace corvix::service::net

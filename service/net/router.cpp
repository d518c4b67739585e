/*
 * Finds the route for a request by scanning routes_ in the order added, so the first match wins. A
 * request meets the table up to three times: body_limit() and before_body() work from its head,
 * then dispatch() runs the handler. All three pair the method with matches(), so they settle on
 * the same route. The coroutines keep references into routes_ while suspended, so routes must not
 * be added once requests are being served.
 */
#include "net/router.h"

#include <corvix/url/url.h>

#include "core/requests/http_rules.h"
#include "net/responses.h"

namespace corvix::service::net {

void router::add(http::verb method, std::string path, handler fn, std::size_t body_limit, gate before_body) {
  routes_.push_back({method, std::move(path), false, body_limit, std::move(fn), std::move(before_body)});
}

void router::add_item(http::verb method, std::string prefix, handler fn, std::size_t body_limit) {
  // Without the slash, "/api/x" would also match "/api/xy".
  if (!prefix.ends_with('/')) prefix.push_back('/');
  routes_.push_back({method, std::move(prefix), true, body_limit, std::move(fn), {}});
}

void router::split_target(std::string_view target, std::string_view& path, std::string_view& query) {
  auto hash = target.find('#');
  // The fragment goes first, so a '?' inside it starts no query: "/a#b?c" gives path "/a" and an
  // empty query.
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  auto q = target.find('?');
  path = target.substr(0, q);
  query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

bool router::matches(const route& r, std::string_view path) const {
  if (!r.item) return path == r.path;
  if (!path.starts_with(r.path) || path.size() == r.path.size()) return false;
  // With prefix "/api/x/", "/api/x/7" matches but "/api/x/7/y" does not.
  return path.find('/', r.path.size()) == std::string_view::npos;
}

std::size_t router::body_limit(http::verb method, std::string_view target) const {
  std::string_view path, query;
  split_target(target, path, query);
  for (const auto& r : routes_)
    if (r.method == method && matches(r, path)) return r.body_limit;
  return default_body_limit;
}

bool router::origin_ok(const request_context& ctx) const {
  const auto method = ctx.req.method();
  const bool state_changing = method != http::verb::get && method != http::verb::head && method != http::verb::options;
  return !state_changing ||
         origin_allowed(ctx.optional_header(http::field::origin), ctx.secure, ctx.host(), web_origin_, host_names_);
}

boost::asio::awaitable<std::optional<reply>> router::before_body(request_context& ctx) const {
  for (const auto& r : routes_) {
    if (r.method != ctx.req.method() || !matches(r, ctx.path)) continue;
    if (!origin_ok(ctx)) co_return reply{forbidden_origin(ctx.req)};
    if (r.before_body) co_return co_await r.before_body(ctx);
    co_return std::nullopt;
  }
  co_return std::nullopt;
}

boost::asio::awaitable<reply> router::dispatch(request_context& ctx) const {
  const auto method = ctx.req.method();
  std::string allow;
  const route* found = nullptr;
  for (const auto& r : routes_) {
    if (!matches(r, ctx.path)) continue;
    if (r.method == method) {
      found = &r;
      break;
    }
    // Stays non-empty only if the path exists under other methods, which selects 405 over the
    // fallback or 404.
    if (!allow.empty()) allow += ", ";
    allow += std::string(http::to_string(r.method));
  }
  const bool api = ctx.path == "/api" || ctx.path.starts_with("/api/");
  if (!found && allow.empty() && !api && fallback_) co_return co_await fallback_(ctx);
  if (!found) {
    if (!allow.empty()) co_return reply{method_not_allowed(ctx.req, allow)};
    co_return reply{not_found(ctx.req)};
  }
  // Repeated here because the session skips before_body() when the body has already been parsed.
  if (!origin_ok(ctx)) co_return reply{forbidden_origin(ctx.req)};
  co_return co_await found->fn(ctx);
}

std::string item_id(std::string_view path) {
  auto slash = path.rfind('/');
  // Cut before decoding, so an encoded slash stays in the id: "/api/x/a%2Fb" gives "a/b".
  auto raw = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return corvix::url::replace_invalid_utf8(corvix::url::percent_decode(raw));
}

}  // namespace corvix::service::net

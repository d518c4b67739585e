// Small pure rules of the HTTP interface: cookies, origins, return paths,
// networks and bounded texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace corvix::service {

// The value of cookie `name` in a Cookie header, or std::nullopt.
[[nodiscard]] std::optional<std::string> cookie_value(std::string_view cookie_header, std::string_view name);

struct cookie_options {
  std::string path = "/";
  std::optional<long long> max_age;  // seconds; 0 deletes the cookie
  bool http_only = true;
  bool secure = true;
  std::string same_site = "Lax";
};
// A Set-Cookie header value.
[[nodiscard]] std::string set_cookie(std::string_view name, std::string_view value, const cookie_options& o);

// "VALUE.MAC" with MAC the base64url HMAC-SHA256 of VALUE under `secret`.
[[nodiscard]] std::string sign_value(std::string_view secret, std::string_view value);
// VALUE when the MAC matches, std::nullopt otherwise (forged or damaged).
[[nodiscard]] std::optional<std::string> verify_signed(std::string_view secret, std::string_view signed_value);

// "http(s)://host[:port]" for a request that arrived with this Host header,
// the host lower-cased and the scheme's default port left out; std::nullopt for
// a Host header that is empty or holds characters no host has.
[[nodiscard]] std::optional<std::string> request_origin(bool secure, std::string_view host_header);

// Whether a Host header names this service: one of `names` (the configured
// hosts, compared without letter case), "localhost", or an IP address. The
// port is not compared. Any other name may be an attacker's, pointed at this
// service by DNS (rebinding).
[[nodiscard]] bool host_is_ours(std::string_view host_header, std::span<const std::string_view> names);

// A state-changing request passes when it has no Origin header, when its
// Origin is the configured web origin, or when it is the origin the request
// was addressed to and that origin's host is ours (host_is_ours): a foreign
// name in both Host and Origin is a page of another site that reached this
// service through its own DNS.
[[nodiscard]] bool origin_allowed(std::optional<std::string_view> origin_header, bool secure,
                                  std::string_view host_header, std::string_view web_origin,
                                  std::span<const std::string_view> host_names);

// The return path after sign-in: a path of `own_origin` (with query and
// fragment), or "/" for anything else: empty, not starting with "/", starting
// with "//" or "/\" before or after its dot segments are resolved, resolving
// to another origin, or pointing into /api/auth/.
// Cut to 500 characters.
[[nodiscard]] std::string safe_return_path(std::string_view return_to, std::string_view own_origin);

// The network an address belongs to, for per-network allowances: the IPv4
// address itself, or the /64 prefix of an IPv6 address (IPv4-mapped addresses
// count as IPv4).
[[nodiscard]] std::string network_key(const boost::asio::ip::address& a);

// The first value of `name` in a query string ("" when it is absent, or when
// it decodes to text holding U+0000, which no value of ours contains).
[[nodiscard]] std::string query_value(std::string_view query, std::string_view name);

// Text with the five HTML-special characters escaped, safe in element content
// and quoted attribute values.
[[nodiscard]] std::string escape_html(std::string_view s);

// Text trimmed, white-space runs collapsed to one blank, cut to `max` bytes on
// a character boundary.
[[nodiscard]] std::string clean_text(std::string_view s, std::size_t max);
// Text cut to `max` bytes on a character boundary.
[[nodiscard]] std::string cut_utf8(std::string_view s, std::size_t max);

// Counts events per key in fixed windows; forgets keys of past windows.
class rate_limiter {
 public:
  using clock = std::chrono::steady_clock;
  rate_limiter(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}
  // Counts one event for `key`; false when that exceeds the limit.
  bool allow(const std::string& key, clock::time_point now = clock::now());
  [[nodiscard]] std::size_t size() const { return counts_.size(); }

 private:
  struct slot {
    clock::time_point start;
    int count = 0;
  };
  int limit_;
  std::chrono::seconds window_;
  std::unordered_map<std::string, slot> counts_;
  clock::time_point last_sweep_{};
};

// Milliseconds since the epoch.
[[nodiscard]] std::int64_t now_ms();
// "YYYY-MM-DD" (UTC) of a time in milliseconds since the epoch.
[[nodiscard]] std::string utc_day(std::int64_t ms);
// ISO 8601 text (UTC, milliseconds) of a time in milliseconds since the epoch.
[[nodiscard]] std::string iso_time(std::int64_t ms);

}  // namespace corvix::service

/*
 * Holds the small decisions made around an HTTP request: reading and signing cookies, judging Host
 * and Origin, choosing return paths, grouping addresses and shortening text. Most functions depend
 * on their arguments alone; rate_limiter keeps counts between calls and now_ms reads the system
 * clock. Some build on each other: origin_allowed asks host_is_ours before it trusts the origin
 * that request_origin builds, and safe_return_path and clean_text finish with cut_utf8.
 * verify_signed undoes what sign_value produced, given the same secret.
 */
#include "core/requests/http_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include <corvix/url/url.h>

#include "core/crypto/crypto.h"

namespace corvix::service {
namespace {
std::string_view trim_ws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

// Walks the items between semicolons and returns the first whose name matches exactly, with letter
// case. For `a=1; sid="x"; sid=y` and name sid the result is x, without its quotes.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  std::size_t pos = 0;
  while (pos <= header.size()) {
    auto semi = header.find(';', pos);
    auto item = trim_ws(header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    // Splitting at the first "=" keeps later ones in the value, such as base64 padding. An item
    // without "=" is skipped.
    auto eq = item.find('=');
    if (eq != std::string_view::npos && trim_ws(item.substr(0, eq)) == name) {
      auto v = trim_ws(item.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return std::nullopt;
}

// Name, value and path are written as given, with no escaping, so the caller must pass text that
// holds no semicolon or control character.
std::string set_cookie(std::string_view name, std::string_view value, const cookie_options& o) {
  std::string out(name);
  out += '=';
  out += value;
  out += "; Path=" + o.path;
  // Tests whether a value is present, not whether it is non-zero, so the 0 that deletes a cookie
  // is still written.
  if (o.max_age) out += "; Max-Age=" + std::to_string(*o.max_age);
  if (o.http_only) out += "; HttpOnly";
  if (o.secure) out += "; Secure";
  if (!o.same_site.empty()) out += "; SameSite=" + o.same_site;
  return out;
}

std::string sign_value(std::string_view secret, std::string_view value) {
  return std::string(value) + "." + crypto::base64url_encode(crypto::hmac_sha256(secret, value));
}

std::optional<std::string> verify_signed(std::string_view secret, std::string_view signed_value) {
  // The base64url alphabet has no dot, so the last one is always the separator and the value may
  // hold dots itself: "a.b.MAC" splits into "a.b" and "MAC". An empty value is refused.
  auto dot = signed_value.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  auto value = signed_value.substr(0, dot);
  auto mac = crypto::base64url_decode(signed_value.substr(dot + 1));
  if (!mac) return std::nullopt;
  // Compared in constant time, so the duration does not tell how much of the MAC matched. The MAC
  // covers the value alone; an expiry or purpose counts only if it is part of the value.
  if (!crypto::constant_time_equal(*mac, crypto::hmac_sha256(secret, value))) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> request_origin(bool secure, std::string_view host) {
  if (host.empty() || host.size() > 300) return std::nullopt;
  for (char c : host) {
    unsigned char u = static_cast<unsigned char>(c);
    // Refuses controls, blanks, non-ASCII bytes and the characters that would end or shift the
    // host part of a URL, since the text is placed straight after the scheme.
    if (u <= 0x20 || u >= 0x7f || c == '/' || c == '\\' || c == '?' || c == '#' || c == '@') return std::nullopt;
  }
  std::string h(host);
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  // The colon is part of the suffix, so "example.com:443" over HTTPS loses its port while
  // "example.com:8443" keeps it. Port 80 over HTTPS is kept as well.
  std::string_view default_port = secure ? ":443" : ":80";
  // The name is cut as a view and appended: resizing or joining the strings
  // makes GCC 12 at -O3 warn of an overlapping copy that cannot happen.
  std::string_view name = h;
  if (name.ends_with(default_port)) name.remove_suffix(default_port.size());
  std::string origin = secure ? "https://" : "http://";
  origin += name;
  return origin;
}

bool host_is_ours(std::string_view host, std::span<const std::string_view> names) {
  if (host.starts_with('[')) {  // an IPv6 address, perhaps with a port
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    boost::system::error_code ec;
    (void)boost::asio::ip::make_address_v6(host.substr(1, close - 1), ec);
    return !ec;
  }
  // Without a colon rfind gives npos, and substr then keeps the whole host.
  host = host.substr(0, host.rfind(':'));
  std::string name(host);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.empty()) return false;
  boost::system::error_code ec;
  (void)boost::asio::ip::make_address_v4(name, ec);
  if (!ec || name == "localhost") return true;
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) {
    // The sizes must be compared first, because std::equal reads as many characters from `name` as
    // `n` has. `name` is already lower-case, so only `a` needs folding.
    return n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  });
}

bool origin_allowed(std::optional<std::string_view> origin, bool secure, std::string_view host, std::string_view web_origin,
                    std::span<const std::string_view> host_names) {
  if (!origin) return true;
  std::string o(*origin);
  std::transform(o.begin(), o.end(), o.begin(), [](unsigned char c) { return std::tolower(c); });
  // Only the request's side was lower-cased, so web_origin must be given in lower case to match.
  if (o == web_origin) return true;
  if (!host_is_ours(host, host_names)) return false;
  auto own = request_origin(secure, host);
  // An Origin of "null" cannot match here, as request_origin always starts with a scheme.
  return own && o == *own;
}

std::string safe_return_path(std::string_view return_to, std::string_view own_origin) {
  if (return_to.empty() || return_to.front() != '/') return "/";
  if (return_to.size() >= 2 && (return_to[1] == '/' || return_to[1] == '\\')) return "/";
  auto parsed = corvix::url::parse(return_to, own_origin);
  // Compared as text, so own_origin must be written the way the URL parser prints origins: a
  // default port left in, for example, could make each path end as "/".
  if (!parsed || parsed->origin() != own_origin) return "/";
  std::string path = parsed->pathname() + parsed->search() + parsed->hash();
  // Judged as the browser reads the Location it ends in: dot segments and
  // their encodings are resolved by now, and a path that became "//host/…"
  // ("/.//host", "/%2e//host", "/a/..//host") is an address on another host.
  if (path.starts_with("//") || path.starts_with("/\\")) return "/";
  if (path.starts_with("/api/auth/")) return "/";
  // The cut comes last, so the checks above have judged the full path.
  return cut_utf8(path, 500);
}

std::string network_key(const boost::asio::ip::address& a) {
  if (a.is_v6()) {
    auto v6 = a.to_v6();
    // Must come before the /64 step: the first eight bytes of a mapped address are all zero, so
    // every IPv4 client seen this way would otherwise share the key "::/64".
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    // Clears the lower 64 bits: 2001:db8:1:2:3:4:5:6 becomes "2001:db8:1:2::/64".
    for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
  }
  return a.to_string();
}

// The first match settles the result; if it is rejected for U+0000, a later duplicate of the name
// is not tried.
std::string query_value(std::string_view query, std::string_view name) {
  for (auto& [k, v] : corvix::url::parse_urlencoded(query))
    if (k == name) return v.find('\0') == std::string::npos ? v : std::string();
  return {};
}

// Escape once, at output: text that is already escaped is escaped again, so "&amp;" becomes
// "&amp;amp;".
std::string escape_html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string cut_utf8(std::string_view s, std::size_t max) {
  if (s.size() <= max) return std::string(s);
  // s[n] is the first byte left out. While it is a continuation byte the cut would split a
  // character, so it moves back: "aé" is 61 C3 A9, and with max 2 the cut goes from A9 to C3 and
  // leaves "a".
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n));
}

std::string clean_text(std::string_view s, std::size_t max) {
  std::string out;
  out.reserve(std::min(s.size(), max + 4));
  bool pending_space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // A blank is only remembered here and written before the next visible character, so leading
      // and trailing white space vanishes: "  a \n b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(c);
    // Stops early on long input, but only past `max`, so that cut_utf8 can still see the byte
    // after the cut.
    if (out.size() > max + 4) break;
  }
  return cut_utf8(out, max);
}

// A key's window opens with its first event, not at fixed clock times. With a limit of 3, the
// fourth event inside the window is refused, and refused events do not lengthen it. There is no
// lock, so threads sharing a limiter must take turns.
bool rate_limiter::allow(const std::string& key, clock::time_point now) {
  if (now - last_sweep_ > window_) {
    // Drops just the slots that the test below would restart anyway, so sweeping never changes an
    // answer. It runs at most once per window, which keeps most calls cheap.
    std::erase_if(counts_, [&](const auto& kv) { return now - kv.second.start >= window_; });
    last_sweep_ = now;
  }
  auto& s = counts_[key];
  // A count of 0 marks a slot that operator[] has just created, whose start time is not yet
  // meaningful.
  if (s.count == 0 || now - s.start >= window_) {
    s.start = now;
    s.count = 0;
  }
  if (s.count >= limit_) return false;
  ++s.count;
  return true;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string utc_day(std::int64_t ms) {
  // floor rounds towards the past, so -1 ms falls on 1969-12-31; a plain duration_cast would give
  // 1970-01-01.
  auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  std::chrono::year_month_day ymd{days};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string iso_time(std::int64_t ms) {
  using namespace std::chrono;
  sys_time<milliseconds> t{milliseconds(ms)};
  auto days = floor<std::chrono::days>(t);
  year_month_day ymd{days};
  // Because the day was floored, the remainder is never negative. 90,123,004 ms is one day plus
  // 3,723,004 ms and prints as 1970-01-02T01:02:03.004Z.
  hh_mm_ss hms{t - days};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                static_cast<int>(hms.subseconds().count()));
  return buf;
}

}  // namespace corvix::service

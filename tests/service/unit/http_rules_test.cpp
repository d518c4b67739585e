// Cookies, origins, return paths, networks, bounded texts and rate limits.
#include <gtest/gtest.h>

#include "core/requests/http_rules.h"

using namespace corvix::service;

// A cookie is found by its whole name, so xcorvix_session does not answer for corvix_session.
// Blanks around the name and the value are dropped, and so is a pair of quotes around the value.
// std::nullopt means that no such pair was found, and a name without an equals sign counts as
// none; a pair with nothing after the equals sign gives an empty string instead.
TEST(Cookies, ValueOf) {
  struct row {
    const char* header;
    const char* name;
    std::optional<std::string> expected;
  } rows[] = {
      {"a=1; corvix_session=xyz; b=2", "corvix_session", "xyz"},
      {"corvix_session=\"quoted\"", "corvix_session", "quoted"},
      {"  corvix_session = spaced  ", "corvix_session", "spaced"},
      {"xcorvix_session=no", "corvix_session", std::nullopt},
      {"", "corvix_session", std::nullopt},
      {"corvix_session", "corvix_session", std::nullopt},
      {"a=1;;corvix_session=;", "corvix_session", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.header);
    EXPECT_EQ(cookie_value(r.header, r.name), r.expected);
  }
}

TEST(Cookies, SetCookieAttributes) {
  // Only max_age is set, so the expected text also pins the defaults of cookie_options: Path=/,
  // HttpOnly, Secure and SameSite=Lax. Changing one of those defaults fails here.
  cookie_options o;
  o.max_age = 60;
  EXPECT_EQ(set_cookie("s", "v", o), "s=v; Path=/; Max-Age=60; HttpOnly; Secure; SameSite=Lax");
}

TEST(SignedValues, ForgedOrDamagedValuesAreRefused) {
  const std::string secret(40, 'k');
  auto good = sign_value(secret, "token123");
  EXPECT_EQ(verify_signed(secret, good), "token123");
  // The other key is as long as the right one, so the refusal has to come from the signature and
  // not from a check of the key's length.
  EXPECT_EQ(verify_signed(std::string(40, 'j'), good), std::nullopt);
  // The cuts rely on the signed text starting with the eight characters of token123 and one
  // separator. substr(8) therefore puts the old signature behind another value, and substr(9)
  // leaves it with no value at all. The rest are a signature one character short, a bare value,
  // one character too many, and no text.
  for (std::string bad : {std::string("token124") + good.substr(8), good.substr(0, good.size() - 1), std::string("token123"),
                          std::string(".") + good.substr(9), good + "A", std::string("")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(verify_signed(secret, bad), std::nullopt);
  }
}

// The flag picks the scheme, the host is put in lower case and the scheme's own port is left out:
// 443 goes for https and 80 for http, while 8080 and 8443 stay. A Host that holds a blank or a
// slash gives no origin, since it could not be compared with one.
TEST(Origins, RequestOrigin) {
  EXPECT_EQ(request_origin(true, "Corvix.App:443"), "https://corvix.app");
  EXPECT_EQ(request_origin(false, "127.0.0.1:8080"), "http://127.0.0.1:8080");
  EXPECT_EQ(request_origin(false, "localhost:80"), "http://localhost");
  EXPECT_EQ(request_origin(true, "[::1]:8443"), "https://[::1]:8443");
  EXPECT_EQ(request_origin(true, ""), std::nullopt);
  EXPECT_EQ(request_origin(true, "a b"), std::nullopt);
  EXPECT_EQ(request_origin(true, "evil.example/x"), std::nullopt);
}

// An origin passes when it is the web origin, whatever the Host, or when it equals the request's
// own origin and that host is a loopback one or stands in names. Equality covers scheme and port:
// 5001 does not match 5000, and https does not match a plain request. A call without an Origin
// header is let through, and letter case does not matter.
TEST(Origins, StateChangingCallsFromOtherSitesAreRefused) {
  const std::string_view web = "https://corvix.app";
  const std::string_view names[] = {"corvix.app", "www.corvix.app"};
  struct row {
    std::optional<std::string_view> origin;
    bool secure;
    std::string_view host;
    bool allowed;
  } rows[] = {
      {std::nullopt, true, "corvix.app", true},
      {"https://corvix.app", true, "corvix.app", true},
      {"https://corvix.app", false, "127.0.0.1:5000", true},
      {"HTTPS://CORVIX.APP", true, "corvix.app", true},
      {"http://127.0.0.1:5000", false, "127.0.0.1:5000", true},
      {"http://127.0.0.1:5001", false, "127.0.0.1:5000", false},
      {"https://127.0.0.1:5000", false, "127.0.0.1:5000", false},
      {"https://evil.example", true, "corvix.app", false},
      {"null", true, "corvix.app", false},
      {"https://corvix.app.evil.example", true, "corvix.app", false},
      {"https://evil.example", true, "", false},
      {"https://www.corvix.app", true, "WWW.Corvix.App", true},
      {"http://localhost:8443", false, "localhost:8443", true},
      {"http://[::1]:5000", false, "[::1]:5000", true},
      // DNS rebinding: a page of another name that resolves to this service
      // sends its own name as both Host and Origin.
      {"http://rebind.example:8443", false, "rebind.example:8443", false},
      {"https://rebind.example", true, "rebind.example", false},
      {"http://localhost.evil.example", false, "localhost.evil.example", false},
      {"http://[nope]", false, "[nope]", false},
  };
  for (const auto& r : rows) {
    // origin is optional, so the trace needs a substitute text for the row that sends none.
    SCOPED_TRACE(std::string(r.origin.value_or("(none)")) + " -> " + std::string(r.host));
    EXPECT_EQ(origin_allowed(r.origin, r.secure, r.host, web, names), r.allowed);
  }
}

// The path is judged after its dot segments are resolved and backslashes are read as slashes.
// /a/../api/auth/logout becomes a sign-in path and falls back to "/", while /api/chat is kept. A
// backslash after the dot in "/." leaves one leading slash, hence a path on the own origin;
// another slash behind it would leave two, hence a host. A double slash further in, as in /a//b,
// names no host and stays. Long paths are cut to 500 characters, the leading slash included.
TEST(ReturnPath, StaysOnTheOwnOriginAndOutOfSignIn) {
  const std::string own = "https://corvix.app";
  struct row {
    std::string in, out;
  } rows[] = {
      {"/", "/"},
      {"/?surface=desktop", "/?surface=desktop"},
      {"/pricing/?a=1&b=2#x", "/pricing/?a=1&b=2#x"},
      {"", "/"},
      {"relative/path", "/"},
      {"//evil.example/x", "/"},
      {"/\\evil.example", "/"},
      {"https://evil.example/", "/"},
      {"/api/auth/google?return_to=/", "/"},
      {"/api/auth/desktop/exchange", "/"},
      {"/a/../api/auth/logout", "/"},
      {"/api/chat", "/api/chat"},
      // Paths that only become "//host" once their dot segments are resolved,
      // which a browser reads as an address on that host.
      {"/.//evil.example/x", "/"},
      {"/..//evil.example/x", "/"},
      {"/%2e//evil.example/x", "/"},
      {"/%2E%2E//evil.example/x", "/"},
      {"/a/..//evil.example/x", "/"},
      {"/a/.././/evil.example", "/"},
      {"/.\\/evil.example/x", "/"},
      {"/.\\evil.example/x", "/evil.example/x"},
      {"/a//b", "/a//b"},
      {"/a/./b/../c", "/a/c"},
      {"/" + std::string(600, 'a'), "/" + std::string(499, 'a')},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(safe_return_path(r.in, own), r.out);
  }
}

TEST(Networks, Ipv4ByAddressIpv6ByPrefix) {
  using boost::asio::ip::make_address;
  EXPECT_EQ(network_key(make_address("203.0.113.7")), "203.0.113.7");
  // An IPv4 address mapped into IPv6 gets the key of the plain IPv4 address, so one client cannot
  // hold two keys by connecting over both kinds of socket.
  EXPECT_EQ(network_key(make_address("::ffff:203.0.113.7")), "203.0.113.7");
  EXPECT_EQ(network_key(make_address("2001:db8:1:2:3:4:5:6")), "2001:db8:1:2::/64");
  // Both addresses share the first 64 bits, 2001:db8:1:2, and differ only after them, so they
  // count as one network.
  EXPECT_EQ(network_key(make_address("2001:db8:1:2:ffff::1")), network_key(make_address("2001:db8:1:2::9")));
}

TEST(Texts, CleanAndCutOnCharacterBoundaries) {
  EXPECT_EQ(clean_text("  a \n\t b  ", 100), "a b");
  EXPECT_EQ(clean_text("", 10), "");
  // The limit is in bytes. The accented letter takes bytes two and three, so a cut at 2 would
  // split it and must drop it whole; a cut at 3 keeps it.
  EXPECT_EQ(cut_utf8("h\xC3\xA9llo", 2), "h");
  EXPECT_EQ(cut_utf8("h\xC3\xA9llo", 3), "h\xC3\xA9");
  // Each euro sign takes three bytes, so only one fits into four and the fourth byte stays unused.
  EXPECT_EQ(clean_text("\xE2\x82\xAC\xE2\x82\xAC", 4), "\xE2\x82\xAC");
}

TEST(RateLimiter, CountsPerKeyPerWindow) {
  // Two calls per key are allowed in each 60 seconds. The third one, 30 seconds in, is refused,
  // and at 61 seconds the key may call again.
  rate_limiter r(2, std::chrono::seconds(60));
  auto t0 = rate_limiter::clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(r.allow("a", t0));
  EXPECT_TRUE(r.allow("a", t0));
  EXPECT_FALSE(r.allow("a", t0 + std::chrono::seconds(30)));
  // The other key has its own count and passes although the first has used up its two calls.
  EXPECT_TRUE(r.allow("b", t0));
  EXPECT_TRUE(r.allow("a", t0 + std::chrono::seconds(61)));
  // Old windows are forgotten.
  r.allow("c", t0 + std::chrono::hours(2));
  // The call for "c" two hours on also drops the entries of "a" and "b", so only its own remains.
  // Without this the table would grow with every key ever seen.
  EXPECT_EQ(r.size(), 1u);
}

TEST(Times, DayAndIsoText) {
  EXPECT_EQ(utc_day(0), "1970-01-01");
  // Times are milliseconds since 1970 in UTC. This one is the last millisecond of 2025, so
  // rounding up instead of down would give the next day.
  EXPECT_EQ(utc_day(1767225599999), "2025-12-31");
  EXPECT_EQ(iso_time(1767225600123), "2026-01-01T00:00:00.123Z");
}

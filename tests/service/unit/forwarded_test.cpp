// The client behind a trusted reverse proxy: only the proxy's own entry of
// X-Forwarded-For counts, and only from a trusted peer.
#include <gtest/gtest.h>

#include "core/requests/forwarded.h"

using namespace corvix::service;
using boost::asio::ip::make_address;

TEST(Forwarded, OnlyATrustedProxyNamesTheClient) {
  const std::vector<boost::asio::ip::address> trusted{make_address("127.0.0.1"), make_address("::1")};
  const struct {
    const char* name;
    const char* peer;
    const char* forwarded_for;
    const char* proto;
    const char* client;
    bool secure;
  } rows[] = {
      {"through the proxy", "127.0.0.1", "203.0.113.9", "https", "203.0.113.9", true},
      {"a client's own entry is not believed", "127.0.0.1", "198.51.100.1, 203.0.113.9", "https", "203.0.113.9", true},
      {"IPv6 client and plain HTTP", "::1", "2001:db8::5", "http", "2001:db8::5", false},
      {"no header: the proxy itself", "127.0.0.1", "", "", "127.0.0.1", false},
      {"garbage: the proxy itself", "127.0.0.1", "not-an-address", "https", "127.0.0.1", true},
      {"an untrusted peer's headers are ignored", "192.0.2.7", "203.0.113.9", "https", "192.0.2.7", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string_view line = r.forwarded_for;
    auto got = client_behind_proxy(make_address(r.peer), false, {&line, 1}, r.proto, trusted);
    EXPECT_EQ(got.address, make_address(r.client));
    EXPECT_EQ(got.secure, r.secure);
  }
}

// A proxy that appends its own header line after the client's (rather than
// extending the client's line) still names the client: the last entry of the
// last line counts, whatever the client put in the lines before it.
TEST(Forwarded, TheProxysOwnLineCountsAcrossLines) {
  const std::vector<boost::asio::ip::address> trusted{make_address("127.0.0.1")};
  const struct {
    const char* name;
    std::vector<std::string_view> lines;
    const char* client;
  } rows[] = {
      {"the proxy's line after the client's", {"198.51.100.1", "203.0.113.9"}, "203.0.113.9"},
      {"the client's line holds a list", {"198.51.100.1, 198.51.100.2", "203.0.113.9"}, "203.0.113.9"},
      {"three lines", {"198.51.100.1", "198.51.100.2", "203.0.113.9, 192.0.2.44"}, "192.0.2.44"},
      {"no lines: the proxy itself", {}, "127.0.0.1"},
      {"an empty last entry is no address", {"198.51.100.1", ""}, "127.0.0.1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto got = client_behind_proxy(make_address("127.0.0.1"), false, r.lines, "", trusted);
    EXPECT_EQ(got.address, make_address(r.client));
  }
}

TEST(Forwarded, AddressList) {
  EXPECT_EQ(parse_address_list(" 127.0.0.1 , ::1,").value().size(), 2u);
  EXPECT_TRUE(parse_address_list("").value().empty());
  EXPECT_FALSE(parse_address_list("127.0.0.1, nginx.local").has_value());
}

// The client behind a trusted reverse proxy: only the proxy's own entry of
// X-Forwarded-For counts, and only from a trusted peer.
#include <gtest/gtest.h>

#include "core/forwarded.h"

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
    auto got = client_behind_proxy(make_address(r.peer), false, r.forwarded_for, r.proto, trusted);
    EXPECT_EQ(got.address, make_address(r.client));
    EXPECT_EQ(got.secure, r.secure);
  }
}

TEST(Forwarded, AddressList) {
  EXPECT_EQ(parse_address_list(" 127.0.0.1 , ::1,").value().size(), 2u);
  EXPECT_TRUE(parse_address_list("").value().empty());
  EXPECT_FALSE(parse_address_list("127.0.0.1, nginx.local").has_value());
}

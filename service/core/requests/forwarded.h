// A request that came through a reverse proxy the operator trusts: the
// client is the address the proxy saw (the last entry of X-Forwarded-For,
// the one the proxy appended; earlier entries come from the client and are
// not believed). A proxy may append its entry as a header line of its own
// after the client's lines, so the last entry is taken across every line,
// in order; and the request was secure when the proxy says it took it
// over HTTPS. From any other peer both headers are ignored.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace corvix::service {

struct client_origin {
  boost::asio::ip::address address;
  bool secure = false;
};

[[nodiscard]] client_origin client_behind_proxy(const boost::asio::ip::address& peer, bool peer_secure,
                                                std::span<const std::string_view> forwarded_for,
                                                std::string_view forwarded_proto,
                                                const std::vector<boost::asio::ip::address>& trusted);

// "10.0.0.1, ::1" -> addresses; std::nullopt when an entry is not an address.
[[nodiscard]] std::optional<std::vector<boost::asio::ip::address>> parse_address_list(std::string_view text);

}  // namespace corvix::service

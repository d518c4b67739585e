/*
 * Decides which client address and scheme a request counts as having when it may have come through
 * a proxy. Forwarding headers are heeded only if the direct peer is in the configured address
 * list, which the second function can build from comma-separated text.
 */
#include "core/forwarded.h"

#include <algorithm>
#include <string>

namespace corvix::service {
namespace {
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

client_origin client_behind_proxy(const boost::asio::ip::address& peer, bool peer_secure,
                                  std::span<const std::string_view> forwarded_for, std::string_view forwarded_proto,
                                  const std::vector<boost::asio::ip::address>& trusted) {
  client_origin out{peer, peer_secure};
  if (std::find(trusted.begin(), trusted.end(), peer) == trusted.end()) return out;
  // The header can only raise the flag: "http" or an empty value leaves peer_secure as it was.
  if (trimmed(forwarded_proto) == "https") out.secure = true;
  if (forwarded_for.empty()) return out;
  // Lines of one header field are one comma-separated list: the last entry
  // is the last one of the last line.
  const std::string_view line = forwarded_for.back();
  auto comma = line.rfind(',');
  // For "A, B" this takes B, the entry added by the nearest hop; earlier ones may be whatever the
  // client sent.
  auto last = trimmed(comma == std::string_view::npos ? line : line.substr(comma + 1));
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(last), ec);
  // Text that is no plain address, such as "unknown", leaves the peer's own address in place.
  if (!ec) out.address = address;
  return out;
}

std::optional<std::vector<boost::asio::ip::address>> parse_address_list(std::string_view text) {
  std::vector<boost::asio::ip::address> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto comma = text.find(',', pos);
    auto item = trimmed(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (!item.empty()) {
      boost::system::error_code ec;
      auto a = boost::asio::ip::make_address(std::string(item), ec);
      // One bad item voids the whole list, while empty items are skipped, so "" gives an empty
      // list and not std::nullopt.
      if (ec) return std::nullopt;
      out.push_back(a);
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

}  // namespace corvix::service

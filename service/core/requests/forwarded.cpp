/*
 * Works out a request's client address and whether it arrived securely, starting from the direct
 * connection and letting proxy headers change that only for a peer on the trusted list.
 * parse_address_list turns comma-separated text into such a list.
 */
#include "core/requests/forwarded.h"
#include "core/requests/http_whitespace.h"

#include <algorithm>
#include <string>

namespace corvix::service {

client_origin client_behind_proxy(const boost::asio::ip::address& peer, bool peer_secure,
                                  std::span<const std::string_view> forwarded_for, std::string_view forwarded_proto,
                                  const std::vector<boost::asio::ip::address>& trusted) {
  client_origin out{peer, peer_secure};
  if (std::find(trusted.begin(), trusted.end(), peer) == trusted.end()) return out;
  // The header can only raise `secure`: a connection that was already secure stays so, whatever
  // the proxy reports.
  if (without_optional_whitespace(forwarded_proto) == "https") out.secure = true;
  if (forwarded_for.empty()) return out;
  // Lines of one header field are one comma-separated list: the last entry
  // is the last one of the last line.
  const std::string_view line = forwarded_for.back();
  auto comma = line.rfind(',');
  auto last = without_optional_whitespace(comma == std::string_view::npos ? line : line.substr(comma + 1));
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(last), ec);
  // An entry that does not parse, such as "unknown", leaves the peer's own address in place.
  if (!ec) out.address = address;
  return out;
}

std::optional<std::vector<boost::asio::ip::address>> parse_address_list(std::string_view text) {
  std::vector<boost::asio::ip::address> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto comma = text.find(',', pos);
    auto item = without_optional_whitespace(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    // Empty items are skipped, so "" gives an empty list and a trailing comma does no harm; one
    // bad entry, however, rejects the whole text.
    if (!item.empty()) {
      boost::system::error_code ec;
      auto a = boost::asio::ip::make_address(std::string(item), ec);
      if (ec) return std::nullopt;
      out.push_back(a);
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

}  // namespace corvix::service

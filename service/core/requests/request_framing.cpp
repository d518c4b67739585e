/*
 * Judges from the Transfer-Encoding lines, the Host count and the HTTP version whether a request
 * can be taken. check_framing tests the Host count first, then has codings flatten the lines into
 * one list and looks at that list's last entry and length.
 */
#include "core/requests/http_whitespace.h"
#include "core/requests/request_framing.h"

#include <string>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

namespace corvix::service {
namespace {

// The codings of every line, in order, empty list elements left out.
std::vector<std::string_view> codings(std::span<const std::string_view> lines) {
  std::vector<std::string_view> out;
  for (auto line : lines) {
    std::size_t pos = 0;
    for (;;) {
      const auto comma = line.find(',', pos);
      auto item = without_optional_whitespace(line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
      // Parameters (";q=…") do not change which coding it is.
      if (auto semi = item.find(';'); semi != std::string_view::npos) item = without_optional_whitespace(item.substr(0, semi));
      if (!item.empty()) out.push_back(item);
      if (comma == std::string_view::npos) break;
      pos = comma + 1;
    }
  }
  return out;
}
}  // namespace

framing_verdict check_framing(std::span<const std::string_view> transfer_encoding, std::size_t host_lines,
                              unsigned version) {
  if (host_lines > 1) return {400, "The request names more than one Host."};
  if (host_lines == 0 && version >= 11) return {400, "The request names no Host."};
  if (transfer_encoding.empty()) return {};
  const auto list = codings(transfer_encoding);
  // The last coding is tested before the count, so "chunked, gzip" gets 400 while "gzip, chunked"
  // gets 501. Lines holding only commas or blanks give an empty list, which also gets 400.
  if (list.empty() || !boost::iequals(list.back(), "chunked"))
    return {400, "The request body's transfer coding leaves its length unknown."};
  if (list.size() > 1) return {501, "Only the chunked transfer coding is supported."};
  return {};
}

}  // namespace corvix::service

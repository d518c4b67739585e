/*
 * Works out the header values of a file download from plain strings and sizes, without touching
 * the file. A Range header is parsed into an inclusive pair of offsets, which can then be written
 * back as Content-Range; the two validator checks compare entity tags, one loosely and one
 * strictly. The functions share no state, and a header that cannot be used yields std::nullopt or
 * false, not an exception.
 */
#include "core/downloads/file_headers.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <corvix/url/url.h>

namespace corvix::service {
namespace {

// The whole text must be digits: from_chars takes no leading space or sign here, the end pointer
// check refuses a tail such as "12x", and a value beyond 64 bits sets ec.
std::optional<std::uint64_t> whole_number(std::string_view t) {
  std::uint64_t v = 0;
  if (t.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<byte_range> parse_range(std::string_view h, std::uint64_t size) {
  // An empty body has no last byte, so refusing size 0 here also keeps each size - 1 below from
  // wrapping.
  if (!h.starts_with("bytes=") || size == 0) return std::nullopt;
  h.remove_prefix(6);
  if (h.find(',') != std::string_view::npos) return std::nullopt;
  auto dash = h.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto a = h.substr(0, dash), b = h.substr(dash + 1);
  if (a.empty()) {  // the last N bytes
    auto n = whole_number(b);
    if (!n || *n == 0) return std::nullopt;
    // A suffix longer than the body means all of it. With size 1000, "-200" gives 800 to 999 and
    // "-5000" gives 0 to 999.
    return byte_range{*n >= size ? 0 : size - *n, size - 1};
  }
  auto first = whole_number(a);
  if (!first || *first >= size) return std::nullopt;
  std::uint64_t last = size - 1;
  if (!b.empty()) {
    auto l = whole_number(b);
    if (!l || *l < *first) return std::nullopt;
    // An end past the body is cut to the last byte: "900-5000" of 1000 bytes gives 900 to 999. A
    // missing end gives the same.
    last = std::min(*l, size - 1);
  }
  return byte_range{*first, last};
}

std::string content_range(const byte_range& r, std::uint64_t size) {
  return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
}

std::string unsatisfied_range(std::uint64_t size) { return "bytes */" + std::to_string(size); }

bool none_match_hits(std::string_view header, std::string_view etag) {
  header = trim(header);
  if (header == "*") return true;
  // Drops the weak mark from both sides, so W/"a" matches "a".
  const auto opaque = [](std::string_view tag) { return tag.starts_with("W/") ? tag.substr(2) : tag; };
  while (!header.empty()) {
    auto comma = header.find(',');
    auto tag = trim(header.substr(0, comma));
    if (!tag.empty() && opaque(tag) == opaque(etag)) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

bool if_range_allows(std::string_view header, std::string_view etag) {
  header = trim(header);
  return !header.starts_with("W/") && !etag.starts_with("W/") && header == etag;
}

std::string attachment_disposition(std::string_view name) {
  std::string quoted;
  bool ascii = true;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Dropping control characters keeps a line break in the name from ending the header early.
    if (u < 0x20 || u == 0x7f) continue;
    if (u >= 0x80) {
      ascii = false;
      // Each byte gets its own underscore, so a two-byte letter shows as "__" in this fallback,
      // while filename* below carries the real name.
      quoted.push_back('_');
      continue;
    }
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  std::string out = "attachment; filename=\"" + quoted + "\"";
  if (ascii) return out;
  // RFC 8187: letters, digits and "-._~" as they are, every other byte as %XX.
  static constexpr char hex[] = "0123456789ABCDEF";
  out += "; filename*=UTF-8''";
  for (unsigned char c : corvix::url::replace_invalid_utf8(name)) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace corvix::service

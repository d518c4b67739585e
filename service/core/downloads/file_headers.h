// The headers of a file answer, as pure rules: the one byte range a Range
// header asks for, the Content-Range of an answer, whether a validator in
// If-None-Match or If-Range names the file's ETag, and a Content-Disposition
// that offers the file for download under a name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvix::service {

struct byte_range {
  std::uint64_t first, last;  // inclusive
  [[nodiscard]] std::uint64_t length() const { return last - first + 1; }
  friend bool operator==(const byte_range&, const byte_range&) = default;
};

// Parses a "Range: bytes=..." header against a body of `size` bytes: the one
// range [first, last] it names, or std::nullopt when it names none that can
// be served (several ranges, a malformed header, or a start past the end).
[[nodiscard]] std::optional<byte_range> parse_range(std::string_view header, std::uint64_t size);

// "bytes FIRST-LAST/SIZE", and "bytes */SIZE" for a range that cannot be served.
[[nodiscard]] std::string content_range(const byte_range& r, std::uint64_t size);
[[nodiscard]] std::string unsatisfied_range(std::uint64_t size);

// Whether an If-None-Match header (a list of entity tags, or "*") names
// `etag` (a strong tag, quotes included); weak tags compare by their value.
[[nodiscard]] bool none_match_hits(std::string_view if_none_match, std::string_view etag);
// Whether an If-Range header lets the Range apply: only the same strong tag
// does (a date, a weak tag or another tag sends the whole file).
[[nodiscard]] bool if_range_allows(std::string_view if_range, std::string_view etag);

// "attachment; filename=..." with the name as a quoted string (quotes and
// backslashes escaped, control characters left out), plus filename* in UTF-8
// when the name is not plain ASCII.
[[nodiscard]] std::string attachment_disposition(std::string_view name);

}  // namespace corvix::service

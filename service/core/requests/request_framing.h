// Whether a request head frames its body in a way this service reads the same
// as every proxy in front of it. Bodies come as they are (Content-Length) or
// chunked; any other transfer coding, or "chunked" that is not the last
// coding, leaves the body's end uncertain, and the request is refused rather
// than read as having no body (which would turn its body into a smuggled
// second request). An HTTP/1.1 request names exactly one Host; no request
// names two.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace corvix::service {

struct framing_verdict {
  int status = 0;  // 0: acceptable; else 400 or 501
  std::string_view message;
};

// `transfer_encoding`: every Transfer-Encoding line, in order; `host_lines`:
// how many Host lines; `version`: 10 or 11.
[[nodiscard]] framing_verdict check_framing(std::span<const std::string_view> transfer_encoding, std::size_t host_lines,
                                            unsigned version);

}  // namespace corvix::service

// Request heads whose body framing or Host this service must not guess at.
#include <gtest/gtest.h>

#include <vector>

#include "core/requests/request_framing.h"

using namespace corvix::service;

// Status 0 lets the request through. The codings of all lines are read as one list in order, and
// chunked has to be the last: "gzip, chunked" has a known end but a coding that is not supported,
// hence 501, while "chunked, identity" has no known end, hence 400. A missing Host is accepted
// only for HTTP/1.0, and two are refused in both versions.
TEST(RequestFraming, TransferCodingsAndHosts) {
  const struct {
    const char* name;
    std::vector<std::string_view> te;
    std::size_t hosts;
    unsigned version;
    int status;
  } rows[] = {
      {"no body coding", {}, 1, 11, 0},
      {"chunked", {"chunked"}, 1, 11, 0},
      {"chunked in capitals, with blanks", {" Chunked "}, 1, 11, 0},
      {"chunked then identity: the end is unknown", {"chunked, identity"}, 1, 11, 400},
      {"a coding that only resembles chunked", {"xchunked"}, 1, 11, 400},
      {"identity alone", {"identity"}, 1, 11, 400},
      {"an empty value", {""}, 1, 11, 400},
      {"chunked on its own line after another coding", {"gzip", "chunked"}, 1, 11, 501},
      {"a coding before chunked", {"gzip, chunked"}, 1, 11, 501},
      {"chunked on a first line, identity on a second", {"chunked", "identity"}, 1, 11, 400},
      {"no Host in HTTP/1.1", {}, 0, 11, 400},
      {"no Host in HTTP/1.0", {}, 0, 10, 0},
      {"two Hosts", {}, 2, 11, 400},
      {"two Hosts in HTTP/1.0", {}, 2, 10, 400},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto v = check_framing(r.te, r.hosts, r.version);
    EXPECT_EQ(v.status, r.status);
    // A message is present exactly when the request is refused.
    EXPECT_EQ(v.message.empty(), r.status == 0);
  }
}

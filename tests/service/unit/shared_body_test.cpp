// A response body over bytes owned elsewhere: what reaches the wire, and that
// the body's bytes are read from the owner's memory, not from a copy.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http.hpp>

#include "net/shared_body.h"

namespace {

namespace http = boost::beast::http;
using corvix::service::net::shared_bytes_body;

struct wire {
  std::string bytes;
  bool body_from_owner = true;  // every body byte was read inside the owner's string
};

// Serialises `res` as a socket would that takes at most `per_write` bytes at a
// time, noting where the body's bytes were read from.
wire send(http::response<shared_bytes_body>& res, const std::string& owner, std::size_t per_write) {
  wire out;
  http::response_serializer<shared_bytes_body> sr{res};
  sr.split(true);
  boost::beast::error_code ec;
  bool in_body = false;
  while (!sr.is_done()) {
    if (sr.is_header_done()) in_body = true;
    sr.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
      std::size_t taken = 0;
      for (const auto buffer : boost::beast::buffers_range_ref(buffers)) {
        const std::size_t n = std::min(buffer.size(), per_write - taken);
        const auto* at = static_cast<const char*>(buffer.data());
        if (in_body && (at < owner.data() || at + n > owner.data() + owner.size())) out.body_from_owner = false;
        out.bytes.append(at, n);
        taken += n;
        if (taken == per_write) break;
      }
      sr.consume(taken);
    });
    if (ec) ADD_FAILURE() << ec.message();
  }
  return out;
}

TEST(SharedBytesBody, SendsTheOwnersBytesInPlace) {
  struct row {
    const char* name;
    std::size_t first, length, per_write;
  };
  const row rows[] = {
      {"whole, in one write", 0, 100'000, 1 << 20},
      {"whole, a few bytes per write", 0, 100'000, 4093},
      {"a range inside", 12'345, 10, 3},
      {"the last byte", 99'999, 1, 1 << 20},
      {"nothing", 0, 0, 1 << 20},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string bytes(100'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    auto owner = std::make_shared<const std::string>(std::move(bytes));
    const std::string_view body = std::string_view(*owner).substr(r.first, r.length);

    http::response<shared_bytes_body> res{http::status::ok, 11, shared_bytes_body::value_type{owner, body}};
    res.prepare_payload();
    std::weak_ptr<const std::string> watch = owner;
    const std::string& memory = *owner;
    owner.reset();  // the message alone keeps the bytes

    const wire out = send(res, memory, r.per_write);
    EXPECT_EQ(out.bytes, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.length) + "\r\n\r\n" +
                             std::string(body));
    EXPECT_TRUE(out.body_from_owner);
    EXPECT_FALSE(watch.expired());
  }
}

}  // namespace

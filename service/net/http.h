// The types the handlers see: a parsed request with its connection facts, and
// a reply that is either complete or a head followed by streamed body pieces.
// Handlers never see a socket.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>

#include "net/shared_body.h"

namespace corvix::service::net {

namespace http = boost::beast::http;
using request = http::request<http::string_body>;
using response = http::response<http::string_body>;

// Writes the pieces of a streamed body. write() answers false once the client
// has gone away; the producer then stops.
class body_writer {
 public:
  virtual ~body_writer() = default;
  virtual boost::asio::awaitable<bool> write(std::string piece) = 0;
};

using stream_producer = std::function<boost::asio::awaitable<void>(body_writer&)>;

struct reply {
  reply() = default;
  reply(response h) : head(std::move(h)) {}

  response head;            // the whole answer, or the head of a streamed one
  stream_producer stream;   // when set, the body comes piece by piece
  std::string on_shutdown;  // last piece of a chunked stream cut short by a shutdown
  // With `stream`: the body's exact length. The pieces then go out as they
  // are after a Content-Length head; without it they go out as chunks. A
  // sized stream that ends short, or is cut by a shutdown, closes the
  // connection.
  std::optional<std::uint64_t> stream_length;
  // Without `stream`: when set, the body, sent from its owner's memory as it
  // is, with its length as Content-Length (the head's own body stays empty).
  std::optional<shared_bytes_body::value_type> shared_body;
};

struct request_context {
  const request& req;
  std::string_view path;   // the target's path, still percent-encoded
  std::string_view query;  // after "?", without the fragment; empty when none
  boost::asio::ip::address remote;
  bool secure = false;     // arrived over TLS
  // The route's checks that need no body (router::gate) ran and passed
  // before the body was read; a handler that counts in them skips them.
  bool checked_before_body = false;

  [[nodiscard]] std::string_view header(http::field f) const;
  [[nodiscard]] std::optional<std::string_view> optional_header(http::field f) const;
  [[nodiscard]] std::string_view host() const { return header(http::field::host); }
};

}  // namespace corvix::service::net

// A response body over bytes that something else owns, such as a decoded
// site file held by the site cache: the message keeps the owner alive, and
// the serializer hands the bytes to the socket as one buffer, never copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

namespace corvix::service::net {

struct shared_bytes_body {
  struct value_type {
    std::shared_ptr<const void> owner;  // keeps `bytes` alive
    std::string_view bytes;
  };

  static std::uint64_t size(const value_type& body) { return body.bytes.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool is_request, class Fields>
    writer(const boost::beast::http::header<is_request, Fields>&, const value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    // The whole body at once; the serializer asks again only for what the
    // socket did not take.
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      return std::pair{const_buffers_type(body_.bytes.data(), body_.bytes.size()), false};
    }

   private:
    const value_type& body_;
  };
};

}  // namespace corvix::service::net

#include "net/server.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <tuple>
#include <type_traits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "core/requests/forwarded.h"
#include "core/requests/http_rules.h"
#include "core/requests/request_framing.h"
#include "net/log.h"
#include "net/responses.h"

namespace corvix::service::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
namespace {

// A header's value, or "" (repeated headers: the first).
std::string_view header_text(const request& req, std::string_view name) {
  auto it = req.find(name);
  return it == req.end() ? std::string_view() : std::string_view(it->value().data(), it->value().size());
}

// Every line of a header, in order.
template <class Fields, class Name>
std::vector<std::string_view> header_lines(const Fields& fields, Name name) {
  std::vector<std::string_view> out;
  auto [from, to] = fields.equal_range(name);
  for (auto it = from; it != to; ++it) out.emplace_back(it->value().data(), it->value().size());
  return out;
}

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t watch_buffer_cap = 64 * 1024;

void fail(const beast::error_code& ec, std::string_view step) {
  log_line(std::string(step) + ": " + ec.message());
}

// Errors that mean the peer went away or was too slow; not worth a log line.
bool is_quiet(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == asio::error::operation_aborted || ec == beast::error::timeout ||
         ec == ssl::error::stream_truncated || ec == asio::error::bad_descriptor;
}

// Malformed requests (as opposed to connections that ended or stalled).
bool is_parse_error(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_target).category() && !is_quiet(ec) &&
         ec != http::error::partial_message && ec != http::error::need_more;
}

// Writes the pieces of a streamed body: as chunks, or as they are for a body
// of a known length (pieces past it break the stream). Remembers a write that
// was cut short by a cancellation: the framing is then broken and the
// connection must close without another byte.
template <class Stream>
class piece_writer final : public body_writer {
 public:
  piece_writer(Stream& stream, std::chrono::seconds timeout, std::optional<std::uint64_t> length)
      : stream_(stream), timeout_(timeout), left_(length) {}

  asio::awaitable<bool> write(std::string piece) override {
    if (broken_) co_return false;
    if (piece.empty()) co_return true;
    beast::get_lowest_layer(stream_).expires_after(timeout_);
    in_write_ = true;
    beast::error_code ec;
    if (left_) {
      if (piece.size() > *left_) {
        broken_ = true;
        in_write_ = false;
        co_return false;
      }
      std::tie(ec, std::ignore) = co_await asio::async_write(stream_, asio::buffer(piece), use_tuple);
      if (!ec) *left_ -= piece.size();
    } else {
      std::tie(ec, std::ignore) = co_await asio::async_write(stream_, http::make_chunk(asio::buffer(piece)), use_tuple);
    }
    in_write_ = false;
    if (ec) broken_ = true;
    co_return !broken_;
  }

  [[nodiscard]] bool unusable() const { return broken_ || in_write_; }
  // A sized body that was sent whole.
  [[nodiscard]] bool complete() const { return !left_ || *left_ == 0; }

 private:
  Stream& stream_;
  std::chrono::seconds timeout_;
  std::optional<std::uint64_t> left_;
  bool broken_ = false;
  bool in_write_ = false;
};

// Reads while a stream is written, to see the client leave. Bytes that arrive
// (a pipelined request) stay in the session's buffer for the next parse. The
// end of the client's sending half is no leaving: a client may half-close
// once its request is sent, and still reads the whole answer; a client that
// is gone entirely then shows as a failed write. Nothing is allocated until
// the socket has something to read, so thousands of quiet streams cost no
// read buffer each.
template <class Stream>
asio::awaitable<void> watch_client(Stream& stream, beast::flat_buffer& buffer, bool& half_closed) {
  if (buffer.size() == 0) buffer.shrink_to_fit();
  for (;;) {
    if (buffer.size() < watch_buffer_cap) {
      auto& socket = beast::get_lowest_layer(stream).socket();
      auto [wait_ec] = co_await socket.async_wait(tcp::socket::wait_read, use_tuple);
      if (wait_ec) co_return;
      boost::system::error_code avail_ec;
      const std::size_t ready = std::min(std::max<std::size_t>(socket.available(avail_ec), 512), watch_buffer_cap - buffer.size());
      auto [ec, n] = co_await stream.async_read_some(buffer.prepare(ready), use_tuple);
      if (!ec) {
        buffer.commit(n);
        continue;
      }
      if (ec != asio::error::eof) co_return;
      half_closed = true;
    }
    asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    co_await forever.async_wait(use_tuple);
    co_return;
  }
}

// After refusing a request whose body was not read, stops sending and reads
// what the client still sends for a moment, so that it can read the refusal
// instead of meeting a reset connection. Only for plain TCP.
template <class Stream>
asio::awaitable<void> linger_close(Stream& stream) {
  if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    std::array<char, 16384> sink;
    std::size_t total = 0;
    stream.expires_after(std::chrono::seconds(2));
    while (total < 16 * 1024 * 1024) {
      auto [rec, n] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
      if (rec) break;
      total += n;
    }
  }
  co_return;
}

template <class Stream, class Body>
asio::awaitable<bool> write_complete(Stream& stream, http::response<Body>& res, std::chrono::seconds timeout) {
  beast::get_lowest_layer(stream).expires_after(timeout);
  auto [ec, n] = co_await http::async_write(stream, res, use_tuple);
  // end_of_stream only says that the answer asked to close the connection.
  if (ec == http::error::end_of_stream) co_return true;
  if (ec && !is_quiet(ec)) fail(ec, "write");
  co_return !ec;
}

// Writes a streamed reply; answers whether the connection can carry another
// request. A chunked stream cut by a shutdown ends with its closing piece; a
// sized one cannot end early and closes the connection.
template <class Stream>
asio::awaitable<bool> write_stream(Stream& stream, beast::flat_buffer& buffer, reply& rep, bool keep,
                                   const server_options& o, shutdown_signal& stop) {
  http::response<http::empty_body> head{std::move(rep.head.base())};
  if (rep.stream_length) head.content_length(*rep.stream_length);
  else head.chunked(true);
  head.keep_alive(keep);
  http::response_serializer<http::empty_body> sr{head};
  beast::get_lowest_layer(stream).expires_after(o.write_timeout);
  auto [ec, n] = co_await http::async_write_header(stream, sr, use_tuple);
  if (ec) co_return false;

  piece_writer<Stream> writer(stream, o.write_timeout, rep.stream_length);
  bool half_closed = false;
  auto outcome = co_await (rep.stream(writer) || watch_client(stream, buffer, half_closed) || stop.wait());
  if (writer.unusable() || outcome.index() == 1) co_return false;
  if (half_closed) keep = false;
  if (rep.stream_length) co_return outcome.index() == 0 && writer.complete() && keep;
  if (outcome.index() == 2) {
    keep = false;
    if (!rep.on_shutdown.empty()) co_await writer.write(rep.on_shutdown);
    if (writer.unusable()) co_return false;
  }
  beast::get_lowest_layer(stream).expires_after(o.write_timeout);
  auto [ec2, n2] = co_await asio::async_write(stream, http::make_chunk_last(), use_tuple);
  co_return !ec2 && keep;
}

// Writes the head of a reply alone (the answer to HEAD): the same headers as
// for GET, no body bytes.
template <class Stream>
asio::awaitable<bool> write_head_only(Stream& stream, reply& rep, bool keep, const server_options& o) {
  http::response<http::empty_body> h{std::move(rep.head.base())};
  if (rep.stream_length) h.content_length(*rep.stream_length);
  if (rep.shared_body) h.content_length(rep.shared_body->bytes.size());
  h.keep_alive(keep);
  beast::get_lowest_layer(stream).expires_after(o.write_timeout);
  auto [ec, n] = co_await http::async_write(stream, h, use_tuple);
  co_return !ec && keep;
}

// Reads the rest of a body within its time (body_timeout plus a second for
// every body_min_rate bytes that came) and within the bytes all bodies may
// hold at once. While it waits for bytes the connection may be shed. Answers
// the refusal to send, or std::nullopt when the body is complete or the
// connection is gone (`gone`).
template <class Stream>
asio::awaitable<std::optional<response>> read_body(Stream& stream, beast::flat_buffer& buffer,
                                                   http::request_parser<http::string_body>& parser,
                                                   body_budget::hold& held, tracked_connection& conn,
                                                   const server_options& o, bool& gone) {
  using phase = tracked_connection::phase;
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t received = 0;
  while (!parser.is_done()) {
    const auto earned = std::chrono::seconds(received / o.body_min_rate);
    beast::get_lowest_layer(stream).expires_at(started + o.body_timeout + earned);
    conn.set_phase(phase::waiting_body);
    auto [ec, n] = co_await http::async_read_some(stream, buffer, parser, use_tuple);
    conn.set_phase(phase::busy);
    if (ec == http::error::body_limit) co_return payload_too_large(parser.get());
    if (ec) {
      gone = true;
      if (is_parse_error(ec)) co_return bad_request(parser.get(), "The request could not be read.");
      co_return std::nullopt;
    }
    received += n;
    // What this body holds now: its text so far and the bytes read past it.
    if (!held.grow_to(parser.get().body().size() + buffer.size())) {
      auto res = json_error(parser.get(), http::status::service_unavailable,
                            "The service is busy receiving other requests. Please try again shortly.");
      res.set(http::field::retry_after, "2");
      // What this body held goes back at once, not after the answer and the
      // linger that follow.
      std::string().swap(parser.get().body());
      buffer.consume(buffer.size());
      held.release();
      co_return res;
    }
  }
  co_return std::nullopt;
}

template <class Stream>
asio::awaitable<void> run_session(Stream& stream, const router& routes, const server_options& o, shutdown_signal& stop,
                                  tracked_connection& conn, body_budget& bodies, const asio::ip::address& remote,
                                  bool secure) {
  beast::flat_buffer buffer;
  bool first = true;
  for (;;) {
    if (stop.triggered()) co_return;
    // Declared before the request so that it is given back after the body.
    body_budget::hold held(bodies);
    // Refusals decided before a handler runs: by the route from the head, or
    // while the body is read.
    std::optional<reply> refused_early;
    std::optional<response> refused_body;
    http::request_parser<http::string_body> parser;
    parser.header_limit(o.header_limit);
    parser.body_limit(boost::none);  // the route's limit applies once the head is known
    beast::get_lowest_layer(stream).expires_after(first ? o.read_timeout : o.idle_timeout);
    first = false;
    // Waiting for a request that has not begun: the connection may be shed.
    conn.set_idle(buffer.size() == 0);
    auto got = co_await (http::async_read_header(stream, buffer, parser, use_tuple) || stop.wait());
    conn.set_idle(false);
    if (got.index() == 1) co_return;
    auto [ec, n] = std::get<0>(got);
    if (ec) {
      request dummy;
      dummy.version(11);
      if (ec == http::error::header_limit) {
        auto res = json_error(dummy, http::status::request_header_fields_too_large, "The request head is too large.");
        res.keep_alive(false);
        co_await write_complete(stream, res, o.write_timeout);
      } else if (is_parse_error(ec)) {
        auto res = bad_request(dummy, "The request could not be read.");
        res.keep_alive(false);
        co_await write_complete(stream, res, o.write_timeout);
      } else if (!is_quiet(ec)) {
        fail(ec, "read");
      }
      co_return;
    }

    const auto started = std::chrono::steady_clock::now();
    auto& head = parser.get();
    if (const auto framing = check_framing(header_lines(head, http::field::transfer_encoding),
                                           header_lines(head, http::field::host).size(), head.version());
        framing.status) {
      auto res = json_error(head, static_cast<http::status>(framing.status), framing.message);
      res.keep_alive(false);
      co_await write_complete(stream, res, o.write_timeout);
      co_return;
    }
    const std::size_t limit = routes.body_limit(head.method(), head.target());
    if (auto len = parser.content_length(); len && *len > limit) {
      auto res = payload_too_large(head);
      if (co_await write_complete(stream, res, o.write_timeout)) co_await linger_close(stream);
      co_return;
    }
    parser.body_limit(limit);

    // The client as a trusted proxy names it, from the head: the checks
    // before the body count against its network.
    client_origin origin{remote, secure};
    if (!o.trusted_proxies.empty())
      origin = client_behind_proxy(remote, secure, header_lines(head, std::string_view("X-Forwarded-For")),
                                   header_text(head, "X-Forwarded-Proto"), o.trusted_proxies);
    const bool checked_before_body = !parser.is_done();
    if (checked_before_body) {
      request_context early{head, {}, {}, origin.address, origin.secure};
      router::split_target({head.target().data(), head.target().size()}, early.path, early.query);
      refused_early = co_await routes.before_body(early);
      if (refused_early) {
        // Refused before the body was read: the answer, then a linger so
        // that the client reads it rather than a reset.
        refused_early->head.keep_alive(false);
        if (co_await write_complete(stream, refused_early->head, o.write_timeout)) co_await linger_close(stream);
        co_return;
      }
    }
    if (beast::iequals(head[http::field::expect], "100-continue")) {
      http::response<http::empty_body> cont{http::status::continue_, head.version()};
      beast::get_lowest_layer(stream).expires_after(o.write_timeout);
      auto [ec3, n3] = co_await http::async_write(stream, cont, use_tuple);
      if (ec3) co_return;
    }
    if (!parser.is_done()) {
      bool gone = false;
      refused_body = co_await read_body(stream, buffer, parser, held, conn, o, gone);
      if (refused_body) {
        refused_body->keep_alive(false);
        if (co_await write_complete(stream, *refused_body, o.write_timeout) && !gone) co_await linger_close(stream);
      }
      if (refused_body || gone) co_return;
    }

    request req = parser.release();
    request_context ctx{req, {}, {}, origin.address, origin.secure, checked_before_body};
    router::split_target({req.target().data(), req.target().size()}, ctx.path, ctx.query);

    // Handlers answer expected failures themselves; what reaches this catch
    // is exceptional (the database breaking under the request, a failed
    // random source) and answers 500 with a log line (docs/service.md, "Errors").
    std::optional<reply> rep;
    try {
      rep = co_await routes.dispatch(ctx);
    } catch (const boost::system::system_error& e) {
      // A cancelled session (the end of a shutdown) ends here, quietly.
      if (e.code() == asio::error::operation_aborted) throw;
      log_line(std::string("handler failed on ") + std::string(ctx.path) + ": " + e.what());
    } catch (const std::exception& e) {
      log_line(std::string("handler failed on ") + std::string(ctx.path) + ": " + e.what());
    }
    if (!rep) rep = reply{server_error(req)};

    bool keep = req.keep_alive() && rep->head.keep_alive() && !stop.triggered();
    const auto status = rep->head.result_int();
    const bool streamed = static_cast<bool>(rep->stream);
    bool alive = false;
    if (req.method() == http::verb::head) {
      // The head of a GET answer: same headers, no body bytes.
      alive = co_await write_head_only(stream, *rep, keep, o);
    } else if (rep->shared_body) {
      http::response<shared_bytes_body> res{std::move(rep->head.base()), std::move(*rep->shared_body)};
      res.keep_alive(keep);
      res.prepare_payload();
      alive = co_await write_complete(stream, res, o.write_timeout) && keep;
    } else if (!streamed) {
      rep->head.keep_alive(keep);
      alive = co_await write_complete(stream, rep->head, o.write_timeout) && keep;
    } else {
      // Over TLS a read cannot be cancelled without harm, so a watched stream
      // ends its connection.
      alive = co_await write_stream(stream, buffer, *rep, keep && !secure, o, stop);
    }
    if (o.access_log) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
      log_line(std::string(http::to_string(req.method())) + " " + std::string(ctx.path) + " " + std::to_string(status) +
               (streamed ? " stream" : "") + " " + std::to_string(ms) + "ms");
    }
    if (!alive) co_return;
  }
}

}  // namespace

shutdown_signal::shutdown_signal(const asio::any_io_executor& ex) : timer_(ex, asio::steady_timer::time_point::max()) {}

void shutdown_signal::trigger() {
  triggered_ = true;
  timer_.cancel();
}

asio::awaitable<void> shutdown_signal::wait() {
  if (triggered_) co_return;
  co_await timer_.async_wait(use_tuple);
}

server::server(asio::io_context& io, const router& routes, server_options options, std::shared_ptr<ssl::context> tls)
    : io_(io),
      routes_(routes),
      options_(options),
      tls_(std::move(tls)),
      acceptor_(io),
      stop_(io.get_executor()),
      connections_({options.max_connections, options.max_connections_per_network}),
      bodies_(options.max_body_bytes_held) {}

server::~server() = default;

result<tcp::endpoint> server::listen(const std::string& host, std::uint16_t port) {
  beast::error_code ec;
  tcp::resolver resolver(io_);
  auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || results.empty()) return error{"cannot resolve " + host + ": " + ec.message()};
  tcp::endpoint ep = results.begin()->endpoint();
  acceptor_.open(ep.protocol(), ec);
  if (ec) return error{"open: " + ec.message()};
  acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (ec) return error{"set_option: " + ec.message()};
  acceptor_.bind(ep, ec);
  if (ec) return error{"bind " + host + ":" + std::to_string(port) + ": " + ec.message()};
  acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return error{"listen: " + ec.message()};
  return acceptor_.local_endpoint();
}

void server::start() {
  asio::co_spawn(io_, accept_loop(), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      log_line(std::string("listener stopped: ") + ex.what());
    }
  });
}

void server::shutdown() {
  stop_.trigger();
  beast::error_code ec;
  acceptor_.close(ec);
}

void server::abort() {
  shutdown();
  connections_.shed_all();
  for (auto& signal : sessions_) signal.emit(asio::cancellation_type::terminal);
}

asio::awaitable<void> server::accept_loop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor_.async_accept(use_tuple);
    if (stop_.triggered() || ec == asio::error::operation_aborted) co_return;
    if (ec) {
      accept_log_.write("accept: " + ec.message());
      // Out of descriptors: an idle connection makes room. Otherwise (or out
      // of memory) wait a moment instead of spinning.
      const bool no_descriptors = ec == asio::error::no_descriptors || ec.value() == ENFILE;
      if (!(no_descriptors && connections_.shed_oldest_idle())) {
        asio::steady_timer pause(io_, std::chrono::milliseconds(50));
        co_await pause.async_wait(use_tuple);
      }
      continue;
    }
    beast::error_code peer_ec;
    const auto network = network_key(socket.remote_endpoint(peer_ec).address());
    auto conn = connections_.admit(network);
    if (!conn) {
      refuse_log_.write("connection refused: " + std::to_string(connections_.size()) + " open, " +
                        std::to_string(connections_.from(network)) + " from " + network + ", none idle");
      socket.close(peer_ec);
      continue;
    }
    spawn_session(std::move(socket), std::move(conn));
  }
}

void server::spawn_session(tcp::socket socket, std::shared_ptr<tracked_connection> conn) {
  auto signal = sessions_.emplace(sessions_.end());
  asio::co_spawn(io_, serve(std::move(socket), std::move(conn)),
                 asio::bind_cancellation_slot(signal->slot(), [this, signal](std::exception_ptr e) {
                   sessions_.erase(signal);
                   if (!e) return;
                   try {
                     std::rethrow_exception(e);
                   } catch (const boost::system::system_error& ex) {
                     if (ex.code() != asio::error::operation_aborted) log_line(std::string("session ended: ") + ex.what());
                   } catch (const std::exception& ex) {
                     log_line(std::string("session ended: ") + ex.what());
                   }
                 }));
}

asio::awaitable<void> server::serve(tcp::socket socket, std::shared_ptr<tracked_connection> conn) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  auto remote = socket.remote_endpoint(ec).address();
  if (!tls_) {
    beast::tcp_stream stream(std::move(socket));
    conn->on_shed([&stream] { stream.close(); });
    co_await run_session(stream, routes_, options_, stop_, *conn, bodies_, remote, false);
    conn->on_shed(nullptr);
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    co_return;
  }
  beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls_);
  conn->on_shed([&stream] { beast::get_lowest_layer(stream).close(); });
  beast::get_lowest_layer(stream).expires_after(options_.handshake_timeout);
  auto [hec] = co_await stream.async_handshake(ssl::stream_base::server, use_tuple);
  if (!hec) co_await run_session(stream, routes_, options_, stop_, *conn, bodies_, remote, true);
  conn->on_shed(nullptr);
  if (hec) co_return;
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(5));
  co_await stream.async_shutdown(use_tuple);
}

result<std::shared_ptr<ssl::context>> make_tls_context(const std::string& cert_file, const std::string& key_file) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  beast::error_code ec;
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                   ec);
  if (ec) return error{"TLS options: " + ec.message()};
  ctx->use_certificate_chain_file(cert_file, ec);
  if (ec) return error{"CORVIX_TLS_CERT: cannot use the certificate file: " + ec.message()};
  ctx->use_private_key_file(key_file, ssl::context::pem, ec);
  if (ec) return error{"CORVIX_TLS_KEY: cannot use the key file: " + ec.message()};
  return ctx;
}

}  // namespace corvix::service::net

// Listener and sessions. The listener accepts within the connection caps
// (net/connection_table.h) and spawns one coroutine per connection; a session
// reads a request head, refuses what the head alone decides (framing, the
// route's body limit, its checks that need no body), reads the body within
// its time and the bytes all bodies may hold at once, hands it to the router, writes the reply, and keeps the connection alive
// while the client wants. Streamed replies go out piece by piece while the
// session watches the connection: a client that goes away cancels the
// producer at once, one that only stops sending (a half-close) still gets the
// whole answer. A shutdown stops accepting, ends idle connections and ends
// open streams with their closing piece; abort() then cancels whatever is
// still running, so every session ends (and gives back what it took) while
// the upstream loop and the store are still there.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <corvix/result.h>

#include "net/body_budget.h"
#include "net/connection_table.h"
#include "net/log.h"
#include "net/router.h"

namespace corvix::service::net {

// A one-way switch that every waiter sees: once triggered, wait() returns at
// once, and waits already pending complete.
class shutdown_signal {
 public:
  explicit shutdown_signal(const boost::asio::any_io_executor& ex);
  void trigger();
  [[nodiscard]] bool triggered() const { return triggered_; }
  boost::asio::awaitable<void> wait();

 private:
  boost::asio::steady_timer timer_;
  bool triggered_ = false;
};

struct server_options {
  std::chrono::seconds idle_timeout{60};   // between requests on a kept-alive connection
  std::chrono::seconds read_timeout{30};   // for the rest of a request head once it started
  // A body's time: this grace plus a second for every `body_min_rate` bytes
  // that arrived; slower bodies are cut off.
  std::chrono::seconds body_timeout{20};
  std::size_t body_min_rate = 4096;
  std::size_t max_body_bytes_held = 64 * 1024 * 1024;  // across connections; past it 503
  std::chrono::seconds write_timeout{60};  // for each write
  std::chrono::seconds handshake_timeout{15};
  std::uint32_t header_limit = 16 * 1024;
  bool access_log = true;
  std::size_t max_connections = 1000;
  std::size_t max_connections_per_network = 256;
  // Peers whose X-Forwarded-For / X-Forwarded-Proto name the client (core/requests/forwarded.h).
  std::vector<boost::asio::ip::address> trusted_proxies;
};

class server {
 public:
  // `tls` null means plain HTTP.
  server(boost::asio::io_context& io, const router& routes, server_options options,
         std::shared_ptr<boost::asio::ssl::context> tls);
  ~server();

  // Opens, binds and listens; answers the bound endpoint (port 0 picks one).
  result<boost::asio::ip::tcp::endpoint> listen(const std::string& host, std::uint16_t port);
  // Starts accepting.
  void start();
  // Stops accepting and asks every session to finish.
  void shutdown();
  // Closes every connection and cancels every session where it waits (a
  // handler waiting on an upstream included); they end on their next turn.
  void abort();

  [[nodiscard]] std::size_t active_sessions() const { return sessions_.size(); }
  [[nodiscard]] shutdown_signal& stopping() { return stop_; }

 private:
  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket, std::shared_ptr<tracked_connection> conn);
  void spawn_session(boost::asio::ip::tcp::socket socket, std::shared_ptr<tracked_connection> conn);

  boost::asio::io_context& io_;
  const router& routes_;
  server_options options_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  shutdown_signal stop_;
  connection_table connections_;
  body_budget bodies_;
  // One cancellation signal per running session, shed ones included.
  std::list<boost::asio::cancellation_signal> sessions_;
  throttled_log accept_log_{std::chrono::seconds(10)};
  throttled_log refuse_log_{std::chrono::seconds(10)};
};

// An HTTPS context from PEM files (certificate chain and private key).
result<std::shared_ptr<boost::asio::ssl::context>> make_tls_context(const std::string& cert_file,
                                                                    const std::string& key_file);

}  // namespace corvix::service::net

// The open connections and the caps on them: in total, and per network (an
// IPv4 address, an IPv6 /64). A connection counts from its accept until its
// session ends. When a cap is reached, or descriptors run short, a waiting
// connection is shed: closed, so that a crowd of connections that send
// nothing cannot lock other clients out. The one idle the longest (waiting
// for its next request, or for its first) goes first; with none idle, the
// one that has waited longest for the next bytes of a request body (a
// stalled upload holds a slot as surely as an idle connection). A connection
// busy with a handler or a reply is never shed; a new connection that finds
// nothing to shed is refused. Pure bookkeeping: closing is the callback a
// session registers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace corvix::service::net {

class connection_table;

class tracked_connection {
 public:
  using clock = std::chrono::steady_clock;
  ~tracked_connection();
  tracked_connection(const tracked_connection&) = delete;
  tracked_connection& operator=(const tracked_connection&) = delete;

  enum class phase {
    idle,          // waiting for a request: shed first
    waiting_body,  // waiting for more bytes of a request body: shed when none is idle
    busy,          // a handler or a reply runs: never shed
  };
  void set_phase(phase p, clock::time_point now = clock::now());
  // Waiting for a request (idle, may be shed) or busy with one.
  void set_idle(bool idle, clock::time_point now = clock::now()) { set_phase(idle ? phase::idle : phase::busy, now); }
  // What shedding does: the session closes its socket.
  void on_shed(std::function<void()> close) { on_shed_ = std::move(close); }
  // Whether the connection was shed (it no longer counts).
  [[nodiscard]] bool shed() const { return table_ == nullptr; }
  [[nodiscard]] const std::string& network() const { return network_; }

 private:
  friend class connection_table;
  tracked_connection(connection_table& table, std::string network, clock::time_point now)
      : table_(&table), network_(std::move(network)), idle_since_(now) {}

  connection_table* table_;  // null once shed or once the table is gone
  std::string network_;
  phase phase_ = phase::idle;  // a new connection waits for its first request
  clock::time_point idle_since_;  // when the current wait began
  std::function<void()> on_shed_;
  std::list<tracked_connection*>::iterator pos_;
};

class connection_table {
 public:
  using clock = tracked_connection::clock;
  struct caps {
    std::size_t total;
    std::size_t per_network;
  };
  explicit connection_table(caps c) : caps_(c) {}
  ~connection_table();
  connection_table(const connection_table&) = delete;
  connection_table& operator=(const connection_table&) = delete;

  // Counts a new connection from `network`, shedding a waiting one of that
  // network, or of all, when a cap would be passed; nullptr when the new one
  // must be refused (nothing waiting to shed).
  [[nodiscard]] std::shared_ptr<tracked_connection> admit(const std::string& network, clock::time_point now = clock::now());
  // Sheds the connection idle the longest, or with none idle the one that
  // has waited longest for body bytes; false when every one is busy.
  bool shed_oldest_idle(const std::string* network = nullptr);
  // Sheds every connection, idle or not (the end of a shutdown).
  void shed_all();

  [[nodiscard]] std::size_t size() const { return open_.size(); }
  [[nodiscard]] std::size_t from(const std::string& network) const;
  [[nodiscard]] const caps& limits() const { return caps_; }

 private:
  friend class tracked_connection;
  void leave(tracked_connection& c);
  void shed(tracked_connection& c);

  caps caps_;
  std::list<tracked_connection*> open_;  // in order of admission
  std::unordered_map<std::string, std::size_t> per_network_;
};

}  // namespace corvix::service::net

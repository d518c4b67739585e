// Runs a coroutine on an io_context until it, and everything it started, has
// ended: the service's start-up steps before it serves, and tests that await
// the store from plain code. The loop is restarted before and after, so it
// may have run before and may run again.
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace corvix::service::net {

inline void run_to_end(boost::asio::io_context& io, boost::asio::awaitable<void> work) {
  std::exception_ptr failed;
  boost::asio::co_spawn(io, std::move(work), [&](std::exception_ptr e) { failed = e; });
  io.restart();
  io.run();
  io.restart();
  if (failed) std::rethrow_exception(failed);
}

// The value comes back through a coroutine of its own, so T need not be
// default-constructible (a result<T> is not).
template <class T>
T run_to_end(boost::asio::io_context& io, boost::asio::awaitable<T> work) {
  std::optional<T> out;
  run_to_end(io, [](boost::asio::awaitable<T> w, std::optional<T>& o) -> boost::asio::awaitable<void> {
    o.emplace(co_await std::move(w));
  }(std::move(work), out));
  return std::move(*out);
}

}  // namespace corvix::service::net

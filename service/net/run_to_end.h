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

template <class T>
T run_to_end(boost::asio::io_context& io, boost::asio::awaitable<T> work) {
  std::optional<T> out;
  std::exception_ptr failed;
  boost::asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, T value) {
    failed = e;
    if (!e) out = std::move(value);
  });
  io.restart();
  io.run();
  io.restart();
  if (failed) std::rethrow_exception(failed);
  return std::move(*out);
}

inline void run_to_end(boost::asio::io_context& io, boost::asio::awaitable<void> work) {
  std::exception_ptr failed;
  boost::asio::co_spawn(io, std::move(work), [&](std::exception_ptr e) { failed = e; });
  io.restart();
  io.run();
  io.restart();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace corvix::service::net

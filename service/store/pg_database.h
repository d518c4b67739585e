// PostgreSQL through libpq's asynchronous interface on the service's event
// loop: a connection's socket is watched by Asio, so waiting for the server
// never blocks the loop. A small pool of connections; each statement is
// prepared once per connection (PQsendPrepare) and run with its values bound
// (PQsendQueryPrepared). A connection whose statement was cancelled or
// failed mid-way is closed rather than handed to the next user. The address
// may carry a password: it is never logged nor put in an error.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "store/database.h"

namespace corvix::service::store {

class pg_connection;

struct pg_options {
  std::size_t pool_size = 4;
  // How long a statement waits for a free connection before it fails.
  std::chrono::milliseconds acquire_timeout{10'000};
  // How long opening a connection may wait for the server's answer; a
  // server that refuses says so at once.
  std::chrono::milliseconds connect_timeout{10'000};
};

class pg_database final : public database {
 public:
  pg_database(const boost::asio::any_io_executor& ex, std::string url, pg_options options = {});
  ~pg_database() override;

  [[nodiscard]] dialect kind() const override { return dialect::postgres; }
  boost::asio::awaitable<sql_rows> query(std::string_view sql, std::vector<sql_value> params) override;
  boost::asio::awaitable<void> transact(std::function<boost::asio::awaitable<void>(sql_session&)> work) override;
  // Holds pg_advisory_lock(migration_lock_key) on one connection while it
  // reads the version and applies the missing steps.
  boost::asio::awaitable<result<int>> migrate(std::span<const migration> steps) override;

  // Connections open now (idle and in use).
  [[nodiscard]] std::size_t open_connections() const { return open_; }

  static constexpr std::int64_t migration_lock_key = 0x636f7276697831;  // "corvix1"

 private:
  class lease;
  boost::asio::awaitable<lease> acquire();
  void give_back(std::unique_ptr<pg_connection> conn);

  boost::asio::any_io_executor ex_;
  std::string url_;
  pg_options options_;
  std::vector<std::unique_ptr<pg_connection>> idle_;
  std::size_t open_ = 0;
  std::deque<std::shared_ptr<boost::asio::steady_timer>> waiters_;
};

// The address with any password replaced by "***", for messages.
[[nodiscard]] std::string redact_database_url(std::string_view url);

}  // namespace corvix::service::store

// The embedded engine: one SQLite connection (store/sqlite_connection.h),
// used by one event loop. Every call completes before it returns (no
// statement waits on the network), so a transaction's statements never
// interleave with another coroutine's.
#pragma once

#include <memory>
#include <string>

#include <corvix/result.h>

#include "store/database.h"
#include "store/sqlite_connection.h"

namespace corvix::service::store {

class sqlite_database final : public database {
 public:
  // Opens (and creates) the file; a file that cannot be opened or is not a
  // database is an error value.
  [[nodiscard]] static result<std::unique_ptr<sqlite_database>> open(const std::string& path);
  // The same where failing is not expected (":memory:" in tests and tools):
  // throws store_error.
  explicit sqlite_database(const std::string& path);
  explicit sqlite_database(std::unique_ptr<sqlite_connection> db) : db_(std::move(db)) {}

  [[nodiscard]] dialect kind() const override { return dialect::sqlite; }
  boost::asio::awaitable<sql_rows> query(std::string_view sql, std::vector<sql_value> params) override;
  boost::asio::awaitable<void> transact(std::function<boost::asio::awaitable<void>(sql_session&)> work) override;
  boost::asio::awaitable<result<int>> migrate(std::span<const migration> steps) override;

  // The same, without a coroutine (start-up and tests).
  sql_rows run(std::string_view sql, const std::vector<sql_value>& params);
  result<int> migrate_now(std::span<const migration> steps);

 private:
  std::unique_ptr<sqlite_connection> db_;
};

}  // namespace corvix::service::store

// The embedded engine: one SQLite connection, used by one event loop. Every
// call completes before it returns (no statement waits on the network), so a
// transaction's statements never interleave with another coroutine's.
#pragma once

#include <string>

#include "store/database.h"
#include "store/db.h"

namespace corvix::service::store {

class sqlite_database final : public database {
 public:
  // Opens (and creates) the file; ":memory:" works for tests.
  explicit sqlite_database(const std::string& path) : db_(path) {}

  [[nodiscard]] dialect kind() const override { return dialect::sqlite; }
  boost::asio::awaitable<sql_rows> query(std::string_view sql, std::vector<sql_value> params) override;
  boost::asio::awaitable<void> transact(std::function<boost::asio::awaitable<void>(sql_session&)> work) override;
  boost::asio::awaitable<int> migrate(std::span<const migration> steps) override;

  // The same, without a coroutine (start-up and tests).
  sql_rows run(std::string_view sql, const std::vector<sql_value>& params);
  int migrate_now(std::span<const migration> steps);

  connection& raw() { return db_; }

 private:
  connection db_;
};

}  // namespace corvix::service::store

/*
 * Runs the store's engine-neutral queries on a single SQLite connection. Plain queries, session
 * queries and the migration's own bookkeeping all go through run(), which binds the values, steps
 * through the rows and reports how many were affected. The coroutine functions are thin wrappers
 * that do this work synchronously. Transactions need no separate handle, since a session uses the
 * same connection on which the transaction was begun.
 */
#include "store/sqlite_database.h"

#include <chrono>

namespace corvix::service::store {
namespace {

std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class sqlite_session final : public sql_session {
 public:
  explicit sqlite_session(sqlite_database& db) : db_(db) {}
  boost::asio::awaitable<sql_rows> query(std::string_view sql, std::vector<sql_value> params) override {
    co_return db_.run(sql, params);
  }

 private:
  sqlite_database& db_;
};

}  // namespace

result<std::unique_ptr<sqlite_database>> sqlite_database::open(const std::string& path) {
  auto db = sqlite_connection::open(path);
  if (!db) return db.error_value();
  return {std::make_unique<sqlite_database>(std::move(db).value())};
}

sqlite_database::sqlite_database(const std::string& path) {
  auto db = sqlite_connection::open(path);
  if (!db) throw store_error(db.error_value().message);
  db_ = std::move(db).value();
}

sql_rows sqlite_database::run(std::string_view sql, const std::vector<sql_value>& params) {
  refuse_nul_text(params);
  auto st = db_->prepare(sqlite_placeholders(sql));
  int index = 0;
  for (const auto& v : params) {
    ++index;
    // The variant's held type selects the bind() overload; SQLite numbers parameters from 1, hence
    // the increment first.
    std::visit([&](const auto& x) { st.bind(index, x); }, v);
  }
  sql_rows out;
  const int cols = st.columns();
  while (st.step()) {
    auto& row = out.rows.emplace_back();
    row.reserve(static_cast<std::size_t>(cols));
    // Every value is read as text, so an integer 5 arrives as "5", and NULL as an empty optional.
    for (int c = 0; c < cols; ++c) row.push_back(st.opt_text(c));
  }
  // SQLite's change count survives a SELECT and would report an earlier write, so read-only
  // statements answer their row count instead.
  out.affected = st.read_only() ? static_cast<std::int64_t>(out.rows.size()) : db_->changes();
  return out;
}

boost::asio::awaitable<sql_rows> sqlite_database::query(std::string_view sql, std::vector<sql_value> params) {
  co_return run(sql, params);
}

boost::asio::awaitable<void> sqlite_database::transact(std::function<boost::asio::awaitable<void>(sql_session&)> work) {
  sqlite_transaction tx(*db_);
  sqlite_session session(*this);
  // An exception from the work skips the commit, and unwinding tx rolls everything back.
  co_await work(session);
  tx.commit();
}

// Steps must be in ascending version order, since the last one is taken as the newest known. With
// version 2 recorded and steps 1, 2 and 3, the first two are skipped, the third is applied and 3
// is returned.
result<int> sqlite_database::migrate_now(std::span<const migration> steps) {
  db_->exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
  const int known = steps.empty() ? 0 : steps.back().version;
  int current = 0;
  for (const auto& step : steps) {
    // BEGIN IMMEDIATE takes the file's write lock: another process starting
    // on the same file waits, then finds the step recorded.
    sqlite_transaction tx(*db_);
    auto found = run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {});
    current = static_cast<int>(found.integer(0, 0));
    if (current > known) return error{newer_schema_message(current, known)};
    if (step.version <= current) continue;
    // The schema change and its version row share one transaction, so a failure in either leaves
    // neither behind.
    db_->exec(step.sqlite);
    run("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)", values(step.version, wall_ms()));
    tx.commit();
    current = step.version;
  }
  // With no steps the loop never read the version; known is 0 here, so any recorded version above
  // it is refused.
  if (steps.empty()) {
    auto found = run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {});
    current = static_cast<int>(found.integer(0, 0));
    if (current > known) return error{newer_schema_message(current, known)};
  }
  return current;
}

boost::asio::awaitable<result<int>> sqlite_database::migrate(std::span<const migration> steps) { co_return migrate_now(steps); }

}  // namespace corvix::service::store

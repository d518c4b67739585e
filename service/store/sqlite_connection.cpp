/*
 * Wraps the SQLite C API in three cooperating types. A connection owns the handle and a cache of
 * compiled statements; prepare() lends one out as a short-lived statement object, which is bound,
 * stepped and read, then reset on destruction. Failing calls on statements meet in fail(), which
 * turns the SQLite code into an exception, while opening and try_exec() answer errors as values. A
 * transaction object brackets work on the same connection.
 */
#include "store/sqlite_connection.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace corvix::service::store {

// A moved-from statement holds a null st_ and does nothing here. Both calls are needed, because
// sqlite3_reset keeps the bound values.
sqlite_statement::~sqlite_statement() {
  if (st_) {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
}

sqlite_statement& sqlite_statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may be gone before
  // step() runs.
  int rc = sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) db_->fail(rc, "bind");
  return *this;
}

sqlite_statement& sqlite_statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(st_, index, value);
  if (rc != SQLITE_OK) db_->fail(rc, "bind");
  return *this;
}

sqlite_statement& sqlite_statement::bind(int index, double value) {
  int rc = sqlite3_bind_double(st_, index, value);
  if (rc != SQLITE_OK) db_->fail(rc, "bind");
  return *this;
}

sqlite_statement& sqlite_statement::bind(int index, std::nullptr_t) {
  int rc = sqlite3_bind_null(st_, index);
  if (rc != SQLITE_OK) db_->fail(rc, "bind");
  return *this;
}

bool sqlite_statement::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Resetting ends the failed run. It reports the same failure again, so the message fail() reads
  // next still describes this step.
  sqlite3_reset(st_);
  db_->fail(rc, "step");
}

bool sqlite_statement::is_null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

std::string sqlite_statement::text(int col) const {
  // The text is fetched before the size: that call may convert the value, and the size then counts
  // the converted bytes. A NULL column becomes an empty string; opt_text() tells the two apart.
  auto p = sqlite3_column_text(st_, col);
  auto n = sqlite3_column_bytes(st_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::int64_t sqlite_statement::integer(int col) const { return sqlite3_column_int64(st_, col); }
double sqlite_statement::real(int col) const { return sqlite3_column_double(st_, col); }

std::optional<std::int64_t> sqlite_statement::opt_integer(int col) const {
  if (is_null(col)) return std::nullopt;
  return integer(col);
}

std::optional<std::string> sqlite_statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

int sqlite_statement::columns() const { return sqlite3_column_count(st_); }
bool sqlite_statement::read_only() const { return sqlite3_stmt_readonly(st_) != 0; }

result<std::unique_ptr<sqlite_connection>> sqlite_connection::open(const std::string& path) {
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails. Its message is copied before the
    // close that invalidates it.
    std::string msg = handle ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close(handle);
    return error{"cannot open the database " + path + ": " + msg};
  }
  std::unique_ptr<sqlite_connection> db(new sqlite_connection(handle));
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, 5000);
  // A file that is not a database fails here, at its first read.
  std::vector<std::string_view> pragmas{"PRAGMA foreign_keys = ON"};
  if (path != ":memory:") {
    pragmas.push_back("PRAGMA journal_mode = WAL");
    pragmas.push_back("PRAGMA synchronous = NORMAL");
  }
  for (auto pragma : pragmas)
    if (auto done = db->try_exec(pragma); !done) return done.error_value();
  return {std::move(db)};
}

sqlite_connection::~sqlite_connection() {
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
  // ones.
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

// The cache is keyed by the exact text and keeps its entries until the connection closes. Two live
// statements for the same text would share one sqlite3_stmt, so the first must be gone before that
// text is prepared again.
sqlite_statement sqlite_connection::prepare(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it == cache_.end()) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc, "prepare");
    it = cache_.emplace(std::string(sql), st).first;
  }
  return sqlite_statement(*this, it->second);
}

result<void> sqlite_connection::try_exec(std::string_view sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return ok();
  std::string text = msg ? msg : sqlite3_errstr(rc);
  sqlite3_free(msg);
  return error{"database: " + text};
}

void sqlite_connection::exec(std::string_view sql) {
  if (auto done = try_exec(sql); !done) throw store_error(done.error_value().message);
}

std::int64_t sqlite_connection::changes() const { return sqlite3_changes64(db_); }

void sqlite_connection::fail(int code, std::string_view what) const {
  std::string msg = std::string("database ") + std::string(what) + ": " + sqlite3_errmsg(db_);
  // Extended codes keep the primary code in their low byte: SQLITE_CONSTRAINT_UNIQUE is 2067
  // (0x813), and masking leaves 0x13, which is 19, SQLITE_CONSTRAINT.
  if ((code & 0xff) == SQLITE_CONSTRAINT) throw constraint_error(msg);
  throw store_error(msg);
}

sqlite_transaction::sqlite_transaction(sqlite_connection& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

sqlite_transaction::~sqlite_transaction() {
  if (!done_) {
    // A failed rollback leaves nothing to do: SQLite ends the transaction itself.
    (void)db_.try_exec("ROLLBACK");
  }
}

void sqlite_transaction::commit() {
  db_.exec("COMMIT");
  // Set only once COMMIT has succeeded; if it throws, the destructor still attempts the rollback.
  done_ = true;
}

}  // namespace corvix::service::store

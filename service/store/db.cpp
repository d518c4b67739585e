/*
 * Runs SQL on one SQLite connection and turns its error codes into exceptions. prepare() compiles
 * each SQL text once and lends the cached handle to a statement, which is bound, stepped until it
 * answers false and read between steps; its destructor readies the handle for the next use. Two
 * live statements with the same SQL would share one handle, so the first has to end before the
 * second begins. The connection owns the handles and must outlive its statements and transactions.
 */
#include "store/db.h"

#include <sqlite3.h>

namespace corvix::service::store {

statement::~statement() {
  if (st_) {
    // The handle belongs to the cache, so it is reset, not finalized. The reset ends a read left
    // half way; clearing the bindings keeps old values out of the next use.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
}

statement& statement::bind(int index, std::string_view text) {
  // Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so the view may end right
  // after the call.
  int rc = sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) db_->fail(rc, "bind");
  return *this;
}

statement& statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(st_, index, value);
  if (rc != SQLITE_OK) db_->fail(rc, "bind");
  return *this;
}

statement& statement::bind(int index, double value) {
  int rc = sqlite3_bind_double(st_, index, value);
  if (rc != SQLITE_OK) db_->fail(rc, "bind");
  return *this;
}

statement& statement::bind(int index, std::nullptr_t) {
  int rc = sqlite3_bind_null(st_, index);
  if (rc != SQLITE_OK) db_->fail(rc, "bind");
  return *this;
}

bool statement::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The failed statement is reset before fail() throws; the connection still holds the error
  // message that fail() reads.
  sqlite3_reset(st_);
  db_->fail(rc, "step");
}

bool statement::is_null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

std::string statement::text(int col) const {
  // The order matters: sqlite3_column_text may convert the value, and the byte count is right only
  // after that. Using the count keeps NUL bytes inside the text.
  auto p = sqlite3_column_text(st_, col);
  auto n = sqlite3_column_bytes(st_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

// SQLite converts as it reads, so null comes back as 0; opt_integer() tells the two apart.
std::int64_t statement::integer(int col) const { return sqlite3_column_int64(st_, col); }
double statement::real(int col) const { return sqlite3_column_double(st_, col); }

std::optional<std::int64_t> statement::opt_integer(int col) const {
  if (is_null(col)) return std::nullopt;
  return integer(col);
}

std::optional<std::string> statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

int statement::columns() const { return sqlite3_column_count(st_); }
bool statement::read_only() const { return sqlite3_stmt_readonly(st_) != 0; }

connection::connection(const std::string& path) {
  // NOMUTEX leaves out SQLite's own locking, so two threads must not use this connection at the
  // same time.
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // A failed open usually still yields a handle, and the destructor does not run when the
    // constructor throws. The message is copied first because it lives in the handle.
    sqlite3_close(db_);
    db_ = nullptr;
    throw store_error("cannot open the database " + path + ": " + msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  // A locked database is retried for up to 5000 ms before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA foreign_keys = ON");
  // An in-memory database has no file, so a write-ahead log does not apply.
  if (path != ":memory:") {
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
  }
}

connection::~connection() {
  // Statements go first: sqlite3_close refuses to close a connection that still has some.
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

// Entries stay until the connection closes, so values belong in bindings: SQL with spliced values
// would add an entry for each value. Only the first statement of a text is compiled; exec() runs
// several.
statement connection::prepare(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it == cache_.end()) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc, "prepare");
    it = cache_.emplace(std::string(sql), st).first;
  }
  return statement(*this, it->second);
}

void connection::exec(std::string_view sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    std::string text = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    throw store_error("database: " + text);
  }
}

std::int64_t connection::changes() const { return sqlite3_changes64(db_); }

void connection::fail(int code, std::string_view what) const {
  std::string msg = std::string("database ") + std::string(what) + ": " + sqlite3_errmsg(db_);
  // Extended codes keep the basic code in the low byte: a unique violation is 2067 (0x813), and
  // 0x813 & 0xff is 19, SQLITE_CONSTRAINT.
  if ((code & 0xff) == SQLITE_CONSTRAINT) throw constraint_error(msg);
  throw store_error(msg);
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and not
// at a later write.
transaction::transaction(connection& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

transaction::~transaction() {
  if (!done_) {
    try {
      // SQLite may already have rolled back after an error, and then this fails; a destructor must
      // not throw, so that is dropped.
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void transaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT succeeded, so that a failed commit is still rolled back by the
  // destructor.
  done_ = true;
}

}  // namespace corvix::service::store

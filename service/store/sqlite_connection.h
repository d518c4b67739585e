// The SQLite library through RAII, under the SQLite engine
// (store/sqlite_database.h): one connection, statements prepared once and
// kept by their SQL text, bound by index, reset (bindings cleared) after every
// use, and a transaction that rolls back unless committed. sqlite3.h stays out
// of headers. Values are always bound, never spliced into SQL text. Opening
// answers a result; a failing statement throws store_error
// (store/store_error.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <corvix/result.h>

#include "store/store_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvix::service::store {

class sqlite_connection;

// A prepared statement in use; resets itself and clears its bindings when it
// goes out of scope, so the cached statement is ready for the next user.
class sqlite_statement {
 public:
  sqlite_statement(sqlite_statement&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
  sqlite_statement(const sqlite_statement&) = delete;
  sqlite_statement& operator=(const sqlite_statement&) = delete;
  sqlite_statement& operator=(sqlite_statement&&) = delete;
  ~sqlite_statement();

  sqlite_statement& bind(int index, std::string_view text);
  sqlite_statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  sqlite_statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  sqlite_statement& bind(int index, std::int64_t value);
  sqlite_statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  sqlite_statement& bind(int index, double value);
  sqlite_statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  sqlite_statement& bind(int index, std::nullptr_t);
  template <class T>
  sqlite_statement& bind(int index, const std::optional<T>& v) {
    return v ? bind(index, *v) : bind(index, nullptr);
  }
  // Binds each argument in turn, starting at index 1.
  template <class... A>
  sqlite_statement& bind_all(const A&... args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  // Runs to the next row; false when there are no more rows.
  bool step();
  // Runs a statement that returns no rows.
  void run() {
    while (step()) {
    }
  }

  [[nodiscard]] bool is_null(int col) const;
  [[nodiscard]] std::string text(int col) const;
  [[nodiscard]] std::int64_t integer(int col) const;
  [[nodiscard]] double real(int col) const;
  [[nodiscard]] std::optional<std::int64_t> opt_integer(int col) const;
  [[nodiscard]] std::optional<std::string> opt_text(int col) const;
  [[nodiscard]] int columns() const;
  // The statement changes nothing (a SELECT).
  [[nodiscard]] bool read_only() const;

 private:
  friend class sqlite_connection;
  sqlite_statement(sqlite_connection& db, sqlite3_stmt* st) : db_(&db), st_(st) {}
  sqlite_connection* db_;
  sqlite3_stmt* st_;
};

class sqlite_connection {
 public:
  // Opens (and creates) the database file, ":memory:" for one in memory; a
  // file that cannot be opened or is not a database is an error value.
  [[nodiscard]] static result<std::unique_ptr<sqlite_connection>> open(const std::string& path);
  ~sqlite_connection();
  sqlite_connection(const sqlite_connection&) = delete;
  sqlite_connection& operator=(const sqlite_connection&) = delete;

  // The statement for `sql`, prepared on first use and kept for later ones.
  [[nodiscard]] sqlite_statement prepare(std::string_view sql);
  // Runs SQL text without parameters (schema changes only); throws store_error.
  void exec(std::string_view sql);
  // The same, answering the failure as a value.
  [[nodiscard]] result<void> try_exec(std::string_view sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  [[nodiscard]] std::int64_t changes() const;

  [[noreturn]] void fail(int code, std::string_view what) const;

 private:
  explicit sqlite_connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// Rolls back in its destructor unless commit() was called.
class sqlite_transaction {
 public:
  explicit sqlite_transaction(sqlite_connection& db);
  ~sqlite_transaction();
  sqlite_transaction(const sqlite_transaction&) = delete;
  sqlite_transaction& operator=(const sqlite_transaction&) = delete;
  void commit();

 private:
  sqlite_connection& db_;
  bool done_ = false;
};

}  // namespace corvix::service::store

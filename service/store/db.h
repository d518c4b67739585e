// SQLite through RAII: one connection, statements prepared once and kept by
// their SQL text, bound by index, reset (bindings cleared) after every use, and
// a transaction that rolls back unless committed. sqlite3.h stays out of
// headers. Values are always bound, never spliced into SQL text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace corvix::service::store {

struct store_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A UNIQUE, PRIMARY KEY or CHECK constraint refused a write.
struct constraint_error : store_error {
  using store_error::store_error;
};

class connection;

// A prepared statement in use; resets itself and clears its bindings when it
// goes out of scope, so the cached statement is ready for the next user.
class statement {
 public:
  statement(statement&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
  statement(const statement&) = delete;
  statement& operator=(const statement&) = delete;
  statement& operator=(statement&&) = delete;
  ~statement();

  statement& bind(int index, std::string_view text);
  statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  statement& bind(int index, std::int64_t value);
  statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  statement& bind(int index, double value);
  statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  statement& bind(int index, std::nullptr_t);
  template <class T>
  statement& bind(int index, const std::optional<T>& v) {
    return v ? bind(index, *v) : bind(index, nullptr);
  }
  // Binds each argument in turn, starting at index 1.
  template <class... A>
  statement& bind_all(const A&... args) {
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
  friend class connection;
  statement(connection& db, sqlite3_stmt* st) : db_(&db), st_(st) {}
  connection* db_;
  sqlite3_stmt* st_;
};

class connection {
 public:
  // Opens (and creates) the database file; ":memory:" works for tests.
  explicit connection(const std::string& path);
  ~connection();
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  // The statement for `sql`, prepared on first use and kept for later ones.
  [[nodiscard]] statement prepare(std::string_view sql);
  // Runs SQL text without parameters (schema changes only).
  void exec(std::string_view sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  [[nodiscard]] std::int64_t changes() const;

  [[noreturn]] void fail(int code, std::string_view what) const;

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// Rolls back in its destructor unless commit() was called.
class transaction {
 public:
  explicit transaction(connection& db);
  ~transaction();
  transaction(const transaction&) = delete;
  transaction& operator=(const transaction&) = delete;
  void commit();

 private:
  connection& db_;
  bool done_ = false;
};

}  // namespace corvix::service::store

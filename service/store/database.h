// The engine under the repository: statements with bound values, answered as
// rows of text, on SQLite (store/sqlite_database.h) or PostgreSQL
// (store/pg_database.h). Statements are written once with numbered
// placeholders ($1, $2, ...) in the SQL both engines accept; values are
// always bound, never spliced into SQL text. Every call is awaitable, so an
// engine on the network never holds up the event loop; SQLite answers at once.
// A statement that fails throws store_error (store/store_error.h): a broken
// database is not something a caller plans for; expected failures, as a
// database newer than the program, are values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <corvix/result.h>

#include "store/store_error.h"

namespace corvix::service::store {

enum class dialect { sqlite, postgres };

// One bound value.
using sql_value = std::variant<std::nullptr_t, std::int64_t, std::string>;

// The answer of a statement: its rows (every cell as text, or null) and how
// many rows it changed (for a statement that returns rows, how many it returned).
struct sql_rows {
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::int64_t affected = 0;

  [[nodiscard]] bool empty() const { return rows.empty(); }
  [[nodiscard]] std::size_t size() const { return rows.size(); }
  [[nodiscard]] bool is_null(std::size_t row, std::size_t col) const { return !rows.at(row).at(col); }
  [[nodiscard]] std::string text(std::size_t row, std::size_t col) const;
  [[nodiscard]] std::int64_t integer(std::size_t row, std::size_t col) const;
  [[nodiscard]] std::optional<std::string> opt_text(std::size_t row, std::size_t col) const;
  [[nodiscard]] std::optional<std::int64_t> opt_integer(std::size_t row, std::size_t col) const;
};

// Values for a statement, in placeholder order: text, whole numbers, bools
// (stored as 0 or 1), optionals (null when empty) and nullptr.
inline sql_value to_sql(std::nullptr_t) { return nullptr; }
inline sql_value to_sql(std::int64_t v) { return v; }
inline sql_value to_sql(int v) { return static_cast<std::int64_t>(v); }
inline sql_value to_sql(bool v) { return static_cast<std::int64_t>(v ? 1 : 0); }
inline sql_value to_sql(std::string v) { return v; }
inline sql_value to_sql(std::string_view v) { return std::string(v); }
inline sql_value to_sql(const char* v) { return std::string(v); }
template <class T>
sql_value to_sql(const std::optional<T>& v) {
  return v ? to_sql(*v) : sql_value(nullptr);
}
template <class... A>
std::vector<sql_value> values(const A&... args) {
  std::vector<sql_value> out;
  out.reserve(sizeof...(A));
  (out.push_back(to_sql(args)), ...);
  return out;
}

// One schema step for each engine: the statements (separated by ";") that
// take the schema from version-1 to version.
struct migration {
  int version;
  std::string_view sqlite;
  std::string_view postgres;
};

// The statements of one connection: inside a transaction, or on their own.
class sql_session {
 public:
  virtual ~sql_session() = default;
  virtual boost::asio::awaitable<sql_rows> query(std::string_view sql, std::vector<sql_value> params) = 0;
};

class database {
 public:
  virtual ~database() = default;
  [[nodiscard]] virtual dialect kind() const = 0;
  // One statement, committed on its own.
  virtual boost::asio::awaitable<sql_rows> query(std::string_view sql, std::vector<sql_value> params) = 0;
  // Runs `work` in one transaction on one connection: committed when it
  // returns, rolled back when it throws.
  virtual boost::asio::awaitable<void> transact(std::function<boost::asio::awaitable<void>(sql_session&)> work) = 0;
  // Applies the steps not yet recorded, one transaction each, while holding
  // the engine's lock so that instances starting together apply each step
  // once; answers the version reached, or an error when the database was
  // made by a newer program (newer_schema_message). A step that fails throws.
  virtual boost::asio::awaitable<result<int>> migrate(std::span<const migration> steps) = 0;
};

// Throws text_with_nul when a text value of `params` holds a NUL byte.
void refuse_nul_text(const std::vector<sql_value>& params);

// Whether a statement may be sent again after its connection broke without
// knowing whether the server ran it: reading only (a SELECT that locks
// nothing). Writes are sent again only when they never reached the server.
[[nodiscard]] bool repeatable_statement(std::string_view sql);

// "$1" placeholders become SQLite's "?1" (outside quoted text).
[[nodiscard]] std::string sqlite_placeholders(std::string_view sql);

// The message for a database newer than the program.
[[nodiscard]] std::string newer_schema_message(int found, int known);

}  // namespace corvix::service::store

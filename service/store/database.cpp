/*
 * Reads typed values out of result cells and examines SQL text and bound values on behalf of the
 * engines. The cell readers share one rule: a row or column out of range throws through at(), and
 * null becomes an empty string or 0 unless the optional form is used. The SQL helpers scan
 * characters instead of parsing, and nothing here keeps state between calls.
 */
#include "store/database.h"

#include <cctype>
#include <charconv>

namespace corvix::service::store {

std::string sql_rows::text(std::size_t row, std::size_t col) const {
  const auto& cell = rows.at(row).at(col);
  return cell ? *cell : std::string();
}

// The whole cell has to be a number that fits 64 bits: "42" gives 42, while "42.5", an empty text
// or an overflowing value throws. Only null reads as 0.
std::int64_t sql_rows::integer(std::size_t row, std::size_t col) const {
  const auto& cell = rows.at(row).at(col);
  if (!cell) return 0;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(cell->data(), cell->data() + cell->size(), v);
  if (ec != std::errc{} || end != cell->data() + cell->size()) throw store_error("database: not a whole number: " + *cell);
  return v;
}

std::optional<std::string> sql_rows::opt_text(std::size_t row, std::size_t col) const { return rows.at(row).at(col); }

std::optional<std::int64_t> sql_rows::opt_integer(std::size_t row, std::size_t col) const {
  if (is_null(row, col)) return std::nullopt;
  return integer(row, col);
}

void refuse_nul_text(const std::vector<sql_value>& params) {
  for (const auto& v : params)
    if (const auto* s = std::get_if<std::string>(&v); s && s->find('\0') != std::string::npos)
      throw text_with_nul("database: a text value holds a NUL character");
}

// Doubt is answered with false, which costs only a resend. A read that begins with WITH or a
// comment therefore counts as not repeatable.
bool repeatable_statement(std::string_view sql) {
  const auto begin = sql.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return false;
  sql.remove_prefix(begin);
  // `word` must be upper case, since only the SQL side is folded. The last test demands a whole
  // word: "select 1" matches SELECT, "SELECTED" does not.
  auto starts = [&sql](std::string_view word) {
    if (sql.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(sql[i])) != word[i]) return false;
    return sql.size() == word.size() || !std::isalnum(static_cast<unsigned char>(sql[word.size()]));
  };
  if (!starts("SELECT")) return false;
  // A SELECT that locks rows or calls a function with effects is not a read.
  std::string upper(sql);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A marker counts wherever it stands, even inside quoted text, where it merely makes a plain
  // read not repeatable.
  for (std::string_view effect : {" FOR UPDATE", " FOR SHARE", " FOR NO KEY UPDATE", " FOR KEY SHARE", "PG_ADVISORY", "NEXTVAL(",
                                  "SETVAL("})
    if (upper.find(effect) != std::string::npos) return false;
  return true;
}

// Only the "$" is replaced, so numbers and length stay: `a = '$1' AND b = $2` becomes `a = '$1'
// AND b = ?2`.
std::string sqlite_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      // Only the quote that opened the text closes it. A doubled quote, as in 'it''s', closes and
      // reopens at once, so the scan is back inside the text.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '$' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
      c = '?';
    }
    out.push_back(c);
  }
  return out;
}

std::string newer_schema_message(int found, int known) {
  return "the database schema (version " + std::to_string(found) + ") is newer than this program (" +
         std::to_string(known) + "): run a newer corvix-service";
}

}  // namespace corvix::service::store

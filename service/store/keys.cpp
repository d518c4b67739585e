// API keys: stored by the SHA-256 of the secret, with its visible prefix.
#include "store/repository.h"

namespace corvix::service::store {
namespace {
api_key_record read_key(const sql_rows& r, std::size_t i) {
  return api_key_record{r.text(i, 0),        r.text(i, 1),        r.text(i, 2), r.text(i, 3), r.text(i, 4),
                        r.opt_integer(i, 5), r.opt_integer(i, 6), r.integer(i, 7)};
}
constexpr const char* key_columns = "id, user_id, name, prefix, status, daily_limit, last_used_at, created_at";
}  // namespace

task<std::int64_t> repository::count_active_keys(const std::string& user_id) {
  auto r = co_await db_.query("SELECT COUNT(*) FROM api_keys WHERE user_id = $1 AND status = 'active'", values(user_id));
  co_return r.integer(0, 0);
}

task<void> repository::create_key(const api_key_record& k, const std::string& secret_hash) {
  co_await db_.query(
      "INSERT INTO api_keys (id, user_id, name, prefix, secret_hash, daily_limit, status, created_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      values(k.id, k.user_id, k.name, k.prefix, secret_hash, k.daily_limit, k.status, k.created_at));
}

task<std::vector<api_key_record>> repository::list_active_keys(const std::string& user_id) {
  auto r = co_await db_.query(std::string("SELECT ") + key_columns +
                                  " FROM api_keys WHERE user_id = $1 AND status = 'active' ORDER BY created_at, id",
                              values(user_id));
  std::vector<api_key_record> out;
  for (std::size_t i = 0; i < r.size(); ++i) out.push_back(read_key(r, i));
  co_return out;
}

task<std::optional<api_key_record>> repository::find_active_key_by_hash(const std::string& secret_hash) {
  auto r = co_await db_.query(std::string("SELECT ") + key_columns + " FROM api_keys WHERE secret_hash = $1 AND status = 'active'",
                              values(secret_hash));
  if (r.empty()) co_return std::nullopt;
  co_return read_key(r, 0);
}

task<bool> repository::update_key(const std::string& user_id, const std::string& id, const std::string& name,
                                  std::optional<std::int64_t> daily_limit) {
  auto r = co_await db_.query("UPDATE api_keys SET name = $1, daily_limit = $2 WHERE id = $3 AND user_id = $4 AND status = 'active'",
                              values(name, daily_limit, id, user_id));
  co_return r.affected == 1;
}

task<bool> repository::revoke_key(const std::string& user_id, const std::string& id, std::int64_t now) {
  auto r = co_await db_.query(
      "UPDATE api_keys SET status = 'revoked', revoked_at = $1 WHERE id = $2 AND user_id = $3 AND status = 'active'",
      values(now, id, user_id));
  co_return r.affected == 1;
}

task<void> repository::touch_key(const std::string& id, std::int64_t now) {
  co_await db_.query("UPDATE api_keys SET last_used_at = $1 WHERE id = $2", values(now, id));
}

}  // namespace corvix::service::store

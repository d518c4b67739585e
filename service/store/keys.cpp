// API keys: stored by the SHA-256 of the secret, with its visible prefix.
#include "store/repository.h"

namespace corvix::service::store {
namespace {
api_key_record read_key(const statement& st) {
  return api_key_record{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.opt_integer(5), st.opt_integer(6),
                        st.integer(7)};
}
constexpr const char* key_columns = "id, user_id, name, prefix, status, daily_limit, last_used_at, created_at";
}  // namespace

std::int64_t repository::count_active_keys(const std::string& user_id) {
  auto st = db_.prepare("SELECT COUNT(*) FROM api_keys WHERE user_id = ? AND status = 'active'");
  st.bind_all(user_id);
  st.step();
  return st.integer(0);
}

void repository::create_key(const api_key_record& k, const std::string& secret_hash) {
  db_.prepare(
         "INSERT INTO api_keys (id, user_id, name, prefix, secret_hash, daily_limit, status, created_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(k.id, k.user_id, k.name, k.prefix, secret_hash, k.daily_limit, k.status, k.created_at)
      .run();
}

std::vector<api_key_record> repository::list_active_keys(const std::string& user_id) {
  auto st = db_.prepare(std::string("SELECT ") + key_columns +
                        " FROM api_keys WHERE user_id = ? AND status = 'active' ORDER BY created_at, id");
  st.bind_all(user_id);
  std::vector<api_key_record> out;
  while (st.step()) out.push_back(read_key(st));
  return out;
}

std::optional<api_key_record> repository::find_active_key_by_hash(const std::string& secret_hash) {
  auto st = db_.prepare(std::string("SELECT ") + key_columns + " FROM api_keys WHERE secret_hash = ? AND status = 'active'");
  st.bind_all(secret_hash);
  if (!st.step()) return std::nullopt;
  return read_key(st);
}

bool repository::update_key(const std::string& user_id, const std::string& id, const std::string& name,
                            std::optional<std::int64_t> daily_limit) {
  db_.prepare("UPDATE api_keys SET name = ?, daily_limit = ? WHERE id = ? AND user_id = ? AND status = 'active'")
      .bind_all(name, daily_limit, id, user_id)
      .run();
  return db_.changes() == 1;
}

bool repository::revoke_key(const std::string& user_id, const std::string& id, std::int64_t now) {
  db_.prepare("UPDATE api_keys SET status = 'revoked', revoked_at = ? WHERE id = ? AND user_id = ? AND status = 'active'")
      .bind_all(now, id, user_id)
      .run();
  return db_.changes() == 1;
}

void repository::touch_key(const std::string& id, std::int64_t now) {
  db_.prepare("UPDATE api_keys SET last_used_at = ? WHERE id = ?").bind_all(now, id).run();
}

}  // namespace corvix::service::store

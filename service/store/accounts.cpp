// Users, sessions and the sign-in flow's single-use records.
#include "core/crypto.h"
#include "store/migrations.h"
#include "store/repository.h"

namespace corvix::service::store {

repository::repository(const std::string& path) : db_(path) { migrate(db_); }

user_record repository::upsert_google_user(const google_profile& p, std::int64_t now) {
  transaction tx(db_);
  {
    auto st = db_.prepare("SELECT id FROM users WHERE google_sub = ?");
    st.bind_all(p.sub);
    if (st.step()) {
      auto id = st.text(0);
      db_.prepare("UPDATE users SET email = ?, email_verified = ?, name = ?, picture = ?, updated_at = ? WHERE id = ?")
          .bind_all(p.email, p.email_verified, p.name, p.picture, now, id)
          .run();
    } else {
      db_.prepare(
             "INSERT INTO users (id, google_sub, email, email_verified, name, picture, created_at, updated_at) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
          .bind_all("usr_" + crypto::random_hex(12), p.sub, p.email, p.email_verified, p.name, p.picture, now, now)
          .run();
    }
  }
  tx.commit();
  auto st = db_.prepare("SELECT id FROM users WHERE google_sub = ?");
  st.bind_all(p.sub);
  st.step();
  return *find_user(st.text(0));
}

std::optional<user_record> repository::find_user(const std::string& id) {
  auto st = db_.prepare("SELECT id, google_sub, email, email_verified, name, picture, created_at FROM users WHERE id = ?");
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  return user_record{st.text(0), st.text(1), st.text(2), st.text(4), st.text(5), st.integer(3) != 0, st.integer(6)};
}

void repository::create_session(const std::string& id_hash, const std::string& user_id, std::int64_t now,
                                std::int64_t expires_at) {
  db_.prepare("INSERT INTO sessions (id_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
      .bind_all(id_hash, user_id, now, expires_at)
      .run();
}

std::optional<std::string> repository::session_user(const std::string& id_hash, std::int64_t now) {
  auto st = db_.prepare("SELECT user_id FROM sessions WHERE id_hash = ? AND revoked_at IS NULL AND expires_at > ?");
  st.bind_all(id_hash, now);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

void repository::revoke_session(const std::string& id_hash, std::int64_t now) {
  db_.prepare("UPDATE sessions SET revoked_at = ? WHERE id_hash = ? AND revoked_at IS NULL").bind_all(now, id_hash).run();
}

void repository::save_oauth_state(const std::string& state_hash, const oauth_state_record& r, std::int64_t now) {
  db_.prepare(
         "INSERT INTO oauth_states (state_hash, binding_hash, code_verifier, redirect_uri, return_to, surface, created_at, "
         "expires_at, desktop_challenge) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(state_hash, r.binding_hash, r.code_verifier, r.redirect_uri, r.return_to, r.surface, now, r.expires_at,
                r.desktop_challenge)
      .run();
}

std::optional<oauth_state_record> repository::take_oauth_state(const std::string& state_hash, const std::string& binding_hash,
                                                               std::int64_t now) {
  transaction tx(db_);
  std::optional<oauth_state_record> out;
  {
    auto st = db_.prepare(
        "SELECT binding_hash, code_verifier, redirect_uri, return_to, surface, expires_at, desktop_challenge FROM oauth_states "
        "WHERE state_hash = ? AND binding_hash = ? AND expires_at > ?");
    st.bind_all(state_hash, binding_hash, now);
    if (!st.step()) return std::nullopt;
    out = oauth_state_record{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.integer(5), st.text(6)};
  }
  db_.prepare("DELETE FROM oauth_states WHERE state_hash = ?").bind_all(state_hash).run();
  tx.commit();
  return out;
}

void repository::save_desktop_code(const std::string& code_hash, const std::string& user_id, const std::string& return_to,
                                   const std::string& challenge, std::int64_t now, std::int64_t expires_at) {
  db_.prepare(
         "INSERT INTO desktop_codes (code_hash, user_id, return_to, created_at, expires_at, challenge) VALUES (?, ?, ?, ?, ?, "
         "?)")
      .bind_all(code_hash, user_id, return_to, now, expires_at, challenge)
      .run();
}

std::optional<std::string> repository::redeem_desktop_code(const std::string& code_hash, const std::string& challenge,
                                                           std::int64_t now) {
  if (challenge.empty()) return std::nullopt;
  transaction tx(db_);
  db_.prepare(
         "UPDATE desktop_codes SET used_at = ? WHERE code_hash = ? AND challenge = ? AND used_at IS NULL AND expires_at > ?")
      .bind_all(now, code_hash, challenge, now)
      .run();
  if (db_.changes() != 1) return std::nullopt;
  auto st = db_.prepare("SELECT user_id FROM desktop_codes WHERE code_hash = ?");
  st.bind_all(code_hash);
  if (!st.step()) return std::nullopt;
  auto user = st.text(0);
  tx.commit();
  return user;
}

void repository::purge_expired(std::int64_t now, std::int64_t analytics_retention_ms) {
  db_.prepare("DELETE FROM analytics_events WHERE received_at < ?").bind_all(now - analytics_retention_ms).run();
  db_.prepare("DELETE FROM oauth_states WHERE expires_at <= ?").bind_all(now).run();
  // Used codes stay a day so that a replay is told apart from a typo in logs.
  db_.prepare("DELETE FROM desktop_codes WHERE expires_at <= ?").bind_all(now - 86'400'000).run();
  db_.prepare("DELETE FROM sessions WHERE expires_at <= ?").bind_all(now).run();
}

}  // namespace corvix::service::store

// Users, sessions and the sign-in flow's single-use records.
#include <boost/asio/co_spawn.hpp>

#include "core/crypto/crypto.h"
#include "net/log.h"
#include "store/migrations.h"
#include "store/repository.h"

namespace corvix::service::store {

task<result<int>> repository::migrate() { co_return co_await db_.migrate(migrations()); }

// The count rises before the spawn and falls in the completion handler on success and failure
// alike, so pending_ is the number of works still running. The handler uses `this`, so the
// repository has to outlive all work started here.
void repository::in_background(task<void> work) {
  ++pending_;
  boost::asio::co_spawn(ex_, std::move(work), [this](const std::exception_ptr& failed) {
    --pending_;
    if (!failed) return;
    // Nobody awaits this work, so its failure ends here as a log line. An exception let out of the
    // handler would surface in whoever runs the executor.
    try {
      std::rethrow_exception(failed);
    } catch (const std::exception& e) {
      net::log_line(std::string("store: background work failed: ") + e.what());
    } catch (...) {
      net::log_line("store: background work failed");
    }
  });
}

namespace {
constexpr const char* user_columns = "id, google_sub, email, email_verified, name, picture, created_at";
// The indices follow user_columns, while the record takes its fields in another order:
// email_verified is column 3 but comes after picture (column 5). A column added or moved there has
// to be matched here.
user_record read_user(const sql_rows& r, std::size_t i = 0) {
  return user_record{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 4), r.text(i, 5), r.integer(i, 3) != 0,
                     r.integer(i, 6)};
}
}  // namespace

// The random id counts only when a row is inserted. For a known google_sub the stored id and
// created_at stay, the profile fields are overwritten, and RETURNING answers the stored row, so
// the caller gets the old id. $7 fills both created_at and updated_at on insert.
task<user_record> repository::upsert_google_user(const google_profile& p, std::int64_t now) {
  // One statement: two instances signing in the same new account at once end
  // with one row.
  auto r = co_await db_.query(
      std::string("INSERT INTO users (id, google_sub, email, email_verified, name, picture, created_at, updated_at) "
                  "VALUES ($1, $2, $3, $4, $5, $6, $7, $7) "
                  "ON CONFLICT (google_sub) DO UPDATE SET email = excluded.email, email_verified = excluded.email_verified, "
                  "name = excluded.name, picture = excluded.picture, updated_at = excluded.updated_at RETURNING ") +
          user_columns,
      values("usr_" + crypto::random_hex(12), p.sub, p.email, p.email_verified, p.name, p.picture, now));
  // Insert and update both return their row, so there is no empty case to handle.
  co_return read_user(r);
}

task<std::optional<user_record>> repository::find_user(const std::string& id) {
  auto r = co_await db_.query(std::string("SELECT ") + user_columns + " FROM users WHERE id = $1", values(id));
  if (r.empty()) co_return std::nullopt;
  co_return read_user(r);
}

// Users are unique by google_sub here, not by email, so several may share an address. The oldest
// account wins, and the id settles equal creation times so that the answer stays the same between
// calls.
task<std::optional<std::string>> repository::find_user_by_email(const std::string& email) {
  auto r = co_await db_.query("SELECT id FROM users WHERE lower(email) = lower($1) ORDER BY created_at, id LIMIT 1",
                              values(email));
  if (r.empty()) co_return std::nullopt;
  co_return r.text(0, 0);
}

task<void> repository::create_session(const std::string& id_hash, const std::string& user_id, std::int64_t now,
                                      std::int64_t expires_at) {
  co_await db_.query("INSERT INTO sessions (id_hash, user_id, created_at, expires_at) VALUES ($1, $2, $3, $4)",
                     values(id_hash, user_id, now, expires_at));
}

// Unknown, revoked and expired sessions all answer nullopt, without telling which. A session whose
// expires_at equals now has already ended, the same bound purge_expired() deletes by.
task<std::optional<std::string>> repository::session_user(const std::string& id_hash, std::int64_t now) {
  auto r = co_await db_.query("SELECT user_id FROM sessions WHERE id_hash = $1 AND revoked_at IS NULL AND expires_at > $2",
                              values(id_hash, now));
  if (r.empty()) co_return std::nullopt;
  co_return r.text(0, 0);
}

// The revoked_at IS NULL condition keeps the time of the first revocation. A repeated call or an
// unknown hash changes no row and is not an error.
task<void> repository::revoke_session(const std::string& id_hash, std::int64_t now) {
  co_await db_.query("UPDATE sessions SET revoked_at = $1 WHERE id_hash = $2 AND revoked_at IS NULL", values(now, id_hash));
}

task<void> repository::save_oauth_state(const std::string& state_hash, const oauth_state_record& r, std::int64_t now) {
  co_await db_.query(
      "INSERT INTO oauth_states (state_hash, binding_hash, code_verifier, redirect_uri, return_to, surface, created_at, "
      "expires_at, desktop_challenge) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
      values(state_hash, r.binding_hash, r.code_verifier, r.redirect_uri, r.return_to, r.surface, now, r.expires_at,
             r.desktop_challenge));
}

// Checking and consuming are one DELETE, so of two callers with the same state only one gets the
// record. With a wrong binding hash nothing is deleted, and the state can still be taken by the
// right one until it expires.
task<std::optional<oauth_state_record>> repository::take_oauth_state(const std::string& state_hash,
                                                                     const std::string& binding_hash, std::int64_t now) {
  auto r = co_await db_.query(
      "DELETE FROM oauth_states WHERE state_hash = $1 AND binding_hash = $2 AND expires_at > $3 "
      "RETURNING binding_hash, code_verifier, redirect_uri, return_to, surface, expires_at, desktop_challenge",
      values(state_hash, binding_hash, now));
  if (r.empty()) co_return std::nullopt;
  co_return oauth_state_record{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3),
                               r.text(0, 4), r.integer(0, 5), r.text(0, 6)};
}

task<void> repository::save_desktop_code(const std::string& code_hash, const std::string& user_id,
                                         const std::string& return_to, const std::string& challenge, std::int64_t now,
                                         std::int64_t expires_at) {
  co_await db_.query(
      "INSERT INTO desktop_codes (code_hash, user_id, return_to, created_at, expires_at, challenge) "
      "VALUES ($1, $2, $3, $4, $5, $6)",
      values(code_hash, user_id, return_to, now, expires_at, challenge));
}

// The single UPDATE both tests and sets used_at, so a code yields its user once. Unlike an OAuth
// state, the row stays after use, marked. A wrong challenge leaves the code unused.
task<std::optional<std::string>> repository::redeem_desktop_code(const std::string& code_hash, const std::string& challenge,
                                                                 std::int64_t now) {
  // Without this, a code saved with an empty challenge could be redeemed by its hash alone.
  if (challenge.empty()) co_return std::nullopt;
  auto r = co_await db_.query(
      "UPDATE desktop_codes SET used_at = $1 WHERE code_hash = $2 AND challenge = $3 AND used_at IS NULL "
      "AND expires_at > $1 RETURNING user_id",
      values(now, code_hash, challenge));
  if (r.size() != 1) co_return std::nullopt;
  co_return r.text(0, 0);
}

// Each DELETE commits on its own: if one throws, the earlier ones stay done and a later call
// removes the rest. Times are in milliseconds.
task<void> repository::purge_expired(std::int64_t now, std::int64_t analytics_retention_ms,
                                     std::int64_t revoked_key_retention_ms) {
  co_await db_.query("DELETE FROM analytics_events WHERE received_at < $1", values(now - analytics_retention_ms));
  // This bound is inclusive and the one for events is not. With now at 5000 and both retentions at
  // 1000, a key revoked at 4000 goes while an event received at 4000 stays. Keys with another
  // status are kept whatever their age.
  co_await db_.query("DELETE FROM api_keys WHERE status = 'revoked' AND revoked_at <= $1",
                     values(now - revoked_key_retention_ms));
  // Exactly the states that take_oauth_state() would refuse as expired at the same now.
  co_await db_.query("DELETE FROM oauth_states WHERE expires_at <= $1", values(now));
  // Used codes stay a day so that a replay is told apart from a typo in logs.
  co_await db_.query("DELETE FROM desktop_codes WHERE expires_at <= $1", values(now - 86'400'000));
  // Revoked sessions are not singled out; they too stay until they expire.
  co_await db_.query("DELETE FROM sessions WHERE expires_at <= $1", values(now));
}

}  // namespace corvix::service::store

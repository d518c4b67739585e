// The service's storage, one method per question the handlers ask, on either
// engine (store/database.h). Secrets (session ids, API keys, one-time codes,
// OAuth states) arrive here already hashed. Times are milliseconds since the
// epoch. What must stay exact when several instances share one database is
// one statement (a conditional UPDATE ... RETURNING, an INSERT ... ON
// CONFLICT) or one transaction, never a read followed by a write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <corvix/result.h>

#include "core/plans/allowance.h"
#include "store/database.h"

namespace corvix::service::store {

struct user_record {
  std::string id, google_sub, email, name, picture;
  bool email_verified = false;
  std::int64_t created_at = 0;
};

struct google_profile {
  std::string sub, email, name, picture;
  bool email_verified = false;
};

struct oauth_state_record {
  std::string binding_hash, code_verifier, redirect_uri, return_to, surface;
  std::int64_t expires_at = 0;
  // A desktop sign-in: the S256 challenge of the verifier the window keeps;
  // the one-time code is bound to it.
  std::string desktop_challenge;
};

struct api_key_record {
  std::string id, user_id, name, prefix, status;
  std::optional<std::int64_t> daily_limit;
  std::optional<std::int64_t> last_used_at;
  std::int64_t created_at = 0;
};

struct subscription_record {
  std::string id;
  std::optional<std::string> user_id;
  std::string plan_id, billing, status, provider;
  std::optional<std::string> checkout_id;
  std::int64_t period_start = 0, period_end = 0, created_at = 0;
};

struct checkout_record {
  std::string id;  // the provider's checkout id
  std::string provider, plan_id, billing, status;  // status: "open" or "paid"
  std::optional<std::string> user_id, claim_hash, subscription_id;
  std::int64_t created_at = 0;
};

struct analytics_row {
  std::string id, source, event_type, event_name, metadata;
  std::int64_t received_at = 0;
  std::optional<std::string> visitor_id, session_id, route_path, page_key, section_key, element_key, referrer_host,
      utm_source, utm_medium, utm_campaign, utm_term, utm_content, device_type, browser_language, occurred_at;
};

struct feedback_row {
  std::string id, site_key, message, contact, path, referrer, user_agent;
  std::optional<std::string> user_id;
  bool spam = false;
  std::int64_t created_at = 0;
};

template <class T>
using task = boost::asio::awaitable<T>;

class repository {
 public:
  repository(database& db, boost::asio::any_io_executor ex) : db_(db), ex_(std::move(ex)) {}

  // Brings the schema up to date; answers the version reached, or an error
  // when the database was made by a newer program.
  task<result<int>> migrate();
  [[nodiscard]] database& db() { return db_; }

  // Runs `work` apart from the request that started it (giving back an
  // allowance from a destructor); its failure is logged. pending() counts
  // those not yet finished, so a shutdown can wait for them.
  void in_background(task<void> work);
  [[nodiscard]] std::size_t pending() const { return pending_; }

  // Accounts and sessions.
  task<user_record> upsert_google_user(const google_profile& p, std::int64_t now);
  task<std::optional<user_record>> find_user(const std::string& id);
  // The earliest account with this e-mail address (compared without case).
  task<std::optional<std::string>> find_user_by_email(const std::string& email);
  task<void> create_session(const std::string& id_hash, const std::string& user_id, std::int64_t now, std::int64_t expires_at);
  // The user of a live session: known, not revoked, not expired.
  task<std::optional<std::string>> session_user(const std::string& id_hash, std::int64_t now);
  task<void> revoke_session(const std::string& id_hash, std::int64_t now);

  // Sign-in flow state, single use.
  task<void> save_oauth_state(const std::string& state_hash, const oauth_state_record& r, std::int64_t now);
  // Removes the state and returns it when it exists, has not expired and was
  // started by the browser holding this binding. Any other attempt leaves the
  // state as it was, so a stray callback cannot spoil the real one.
  task<std::optional<oauth_state_record>> take_oauth_state(const std::string& state_hash, const std::string& binding_hash,
                                                          std::int64_t now);
  // A desktop one-time code, bound to the challenge of its sign-in attempt.
  task<void> save_desktop_code(const std::string& code_hash, const std::string& user_id, const std::string& return_to,
                               const std::string& challenge, std::int64_t now, std::int64_t expires_at);
  // Marks the code used and returns its user when it was unused, unexpired,
  // and `challenge` (of the verifier sent with it) is the one it is bound to;
  // otherwise nothing changes. One statement: of two instances redeeming the
  // same code at once, one gets the user.
  task<std::optional<std::string>> redeem_desktop_code(const std::string& code_hash, const std::string& challenge,
                                                       std::int64_t now);
  // Deletes expired sign-in states, codes and sessions, analytics events
  // older than `analytics_retention_ms`, and API keys revoked longer ago than
  // `revoked_key_retention_ms`.
  task<void> purge_expired(std::int64_t now, std::int64_t analytics_retention_ms, std::int64_t revoked_key_retention_ms);

  // API keys.
  task<std::int64_t> count_active_keys(const std::string& user_id);
  task<void> create_key(const api_key_record& k, const std::string& secret_hash);
  task<std::vector<api_key_record>> list_active_keys(const std::string& user_id);
  task<std::optional<api_key_record>> find_active_key_by_hash(const std::string& secret_hash);
  task<bool> update_key(const std::string& user_id, const std::string& id, const std::string& name,
                        std::optional<std::int64_t> daily_limit);
  task<bool> revoke_key(const std::string& user_id, const std::string& id, std::int64_t now);
  task<void> touch_key(const std::string& id, std::int64_t now);

  // Daily allowances ("guest" per network, "account" per user, "api_key" per key).
  // Counts one use when fewer than `limit` were used that day; returns the uses
  // left after it, or std::nullopt when the allowance was already used up.
  task<std::optional<std::int64_t>> consume_daily(const std::string& scope, const std::string& subject,
                                                  const std::string& day, std::int64_t limit);
  task<void> release_daily(const std::string& scope, const std::string& subject, const std::string& day);
  // Counts `amount` more for the day, without a limit (a budget checked
  // before the work it pays for).
  task<void> add_daily(const std::string& scope, const std::string& subject, const std::string& day, std::int64_t amount);
  // Counts `amount` more for the day when the day's count is still below
  // `budget`, in one statement (an amount that crosses the budget is counted
  // whole); false, with nothing counted, when the budget was already reached.
  // Two requests on one or several instances never both pass a used-up budget.
  task<bool> take_daily_amount(const std::string& scope, const std::string& subject, const std::string& day,
                               std::int64_t amount, std::int64_t budget);
  task<std::int64_t> daily_used(const std::string& scope, const std::string& subject, const std::string& day);

  // Plans.
  task<void> create_subscription(const subscription_record& s);
  // The user's subscription in force at `now` (latest period end first).
  task<std::optional<subscription_record>> active_subscription(const std::string& user_id, std::int64_t now);
  task<plan_usage> usage(const std::string& subscription_id, std::int64_t cycle_start);
  task<std::optional<std::int64_t>> consume_plan(const std::string& subscription_id, std::int64_t cycle_start,
                                                 allowance_kind kind, std::int64_t limit);
  task<void> release_plan(const std::string& subscription_id, std::int64_t cycle_start, allowance_kind kind);

  // Checkouts.
  task<void> create_checkout(const checkout_record& c);
  task<std::optional<checkout_record>> find_checkout(const std::string& id);
  task<std::vector<checkout_record>> checkouts_by_claim(const std::string& claim_hash);
  // Marks the checkout paid and creates its subscription, once: a checkout
  // already paid keeps its subscription, also when two confirmations (on
  // two instances) race. Answers the subscription in force, or an error for
  // an unknown checkout.
  task<result<subscription_record>> activate_checkout(const std::string& checkout_id, const subscription_record& fresh,
                                                      std::int64_t now);
  // Gives the account the checkouts (and their subscriptions) bought in the
  // browser that holds this claim and not yet bound to an account.
  task<void> bind_claim(const std::string& claim_hash, const std::string& user_id);

  // Telemetry.
  // Stores the event; false when an event with that id is already stored.
  task<bool> insert_event(const analytics_row& e);
  // Stores the events in one transaction; answers, for each, whether it was
  // new (false: its id was already stored).
  task<std::vector<bool>> insert_events(const std::vector<analytics_row>& events);
  task<void> insert_feedback(const feedback_row& f);

 private:
  database& db_;
  boost::asio::any_io_executor ex_;
  std::size_t pending_ = 0;
};

}  // namespace corvix::service::store

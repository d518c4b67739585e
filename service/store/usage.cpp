// Allowances: daily counters and the per-cycle counters of a subscription.
// A use is counted only while the counter is below its limit, in one UPDATE,
// so two requests can never both take the last use.
#include "store/repository.h"

namespace corvix::service::store {
namespace {

// The SQL for each plan counter; chosen from this fixed table, never built
// from input.
struct plan_sql {
  const char* consume;
  const char* release;
};
constexpr plan_sql plan_statements[] = {
    {"UPDATE plan_usage SET agent_used = agent_used + 1 WHERE subscription_id = ? AND cycle_start = ? AND agent_used < ?",
     "UPDATE plan_usage SET agent_used = agent_used - 1 WHERE subscription_id = ? AND cycle_start = ? AND agent_used > 0"},
    {"UPDATE plan_usage SET code_used = code_used + 1 WHERE subscription_id = ? AND cycle_start = ? AND code_used < ?",
     "UPDATE plan_usage SET code_used = code_used - 1 WHERE subscription_id = ? AND cycle_start = ? AND code_used > 0"},
    {"UPDATE plan_usage SET swarm_used = swarm_used + 1 WHERE subscription_id = ? AND cycle_start = ? AND swarm_used < ?",
     "UPDATE plan_usage SET swarm_used = swarm_used - 1 WHERE subscription_id = ? AND cycle_start = ? AND swarm_used > 0"},
    {"UPDATE plan_usage SET database_used = database_used + 1 WHERE subscription_id = ? AND cycle_start = ? AND "
     "database_used < ?",
     "UPDATE plan_usage SET database_used = database_used - 1 WHERE subscription_id = ? AND cycle_start = ? AND "
     "database_used > 0"},
};

}  // namespace

std::optional<std::int64_t> repository::consume_daily(const std::string& scope, const std::string& subject,
                                                      const std::string& day, std::int64_t limit) {
  transaction tx(db_);
  db_.prepare("INSERT INTO daily_usage (scope, subject, day, used) VALUES (?, ?, ?, 0) ON CONFLICT DO NOTHING")
      .bind_all(scope, subject, day)
      .run();
  db_.prepare("UPDATE daily_usage SET used = used + 1 WHERE scope = ? AND subject = ? AND day = ? AND used < ?")
      .bind_all(scope, subject, day, limit)
      .run();
  if (db_.changes() != 1) return std::nullopt;
  auto used = std::int64_t{0};
  {
    auto st = db_.prepare("SELECT used FROM daily_usage WHERE scope = ? AND subject = ? AND day = ?");
    st.bind_all(scope, subject, day);
    if (st.step()) used = st.integer(0);
  }
  tx.commit();
  return limit - used;
}

void repository::release_daily(const std::string& scope, const std::string& subject, const std::string& day) {
  db_.prepare("UPDATE daily_usage SET used = used - 1 WHERE scope = ? AND subject = ? AND day = ? AND used > 0")
      .bind_all(scope, subject, day)
      .run();
}

void repository::add_daily(const std::string& scope, const std::string& subject, const std::string& day,
                           std::int64_t amount) {
  db_.prepare(
         "INSERT INTO daily_usage (scope, subject, day, used) VALUES (?, ?, ?, ?) "
         "ON CONFLICT (scope, subject, day) DO UPDATE SET used = used + excluded.used")
      .bind_all(scope, subject, day, amount)
      .run();
}

std::int64_t repository::daily_used(const std::string& scope, const std::string& subject, const std::string& day) {
  auto st = db_.prepare("SELECT used FROM daily_usage WHERE scope = ? AND subject = ? AND day = ?");
  st.bind_all(scope, subject, day);
  return st.step() ? st.integer(0) : 0;
}

void repository::create_subscription(const subscription_record& s) {
  db_.prepare(
         "INSERT INTO subscriptions (id, user_id, plan_id, billing, status, provider, checkout_id, period_start, "
         "period_end, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(s.id, s.user_id, s.plan_id, s.billing, s.status, s.provider, s.checkout_id, s.period_start, s.period_end,
                s.created_at)
      .run();
}

std::optional<subscription_record> repository::active_subscription(const std::string& user_id, std::int64_t now) {
  auto st = db_.prepare(
      "SELECT id, user_id, plan_id, billing, status, provider, checkout_id, period_start, period_end, created_at "
      "FROM subscriptions WHERE user_id = ? AND status = 'active' AND period_start <= ? AND period_end > ? "
      "ORDER BY period_end DESC, created_at DESC LIMIT 1");
  st.bind_all(user_id, now, now);
  if (!st.step()) return std::nullopt;
  return subscription_record{st.text(0),    st.opt_text(1), st.text(2),    st.text(3),    st.text(4),
                             st.text(5),    st.opt_text(6), st.integer(7), st.integer(8), st.integer(9)};
}

plan_usage repository::usage(const std::string& subscription_id, std::int64_t cycle_start) {
  auto st = db_.prepare(
      "SELECT agent_used, code_used, swarm_used, database_used FROM plan_usage WHERE subscription_id = ? AND "
      "cycle_start = ?");
  st.bind_all(subscription_id, cycle_start);
  if (!st.step()) return {};
  return plan_usage{st.integer(0), st.integer(1), st.integer(2), st.integer(3)};
}

std::optional<std::int64_t> repository::consume_plan(const std::string& subscription_id, std::int64_t cycle_start,
                                                     allowance_kind kind, std::int64_t limit) {
  transaction tx(db_);
  db_.prepare("INSERT INTO plan_usage (subscription_id, cycle_start) VALUES (?, ?) ON CONFLICT DO NOTHING")
      .bind_all(subscription_id, cycle_start)
      .run();
  db_.prepare(plan_statements[static_cast<int>(kind)].consume).bind_all(subscription_id, cycle_start, limit).run();
  if (db_.changes() != 1) return std::nullopt;
  auto taken = used(usage(subscription_id, cycle_start), kind);
  tx.commit();
  return limit - taken;
}

void repository::release_plan(const std::string& subscription_id, std::int64_t cycle_start, allowance_kind kind) {
  db_.prepare(plan_statements[static_cast<int>(kind)].release).bind_all(subscription_id, cycle_start).run();
}

}  // namespace corvix::service::store

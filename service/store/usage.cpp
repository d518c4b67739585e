// Allowances: daily counters and the per-cycle counters of a subscription.
// A use is counted only while the counter is below its limit, in one
// statement, so two requests (on one instance or on several) can never both
// take the last use.
#include "store/repository.h"

namespace corvix::service::store {
namespace {

// The SQL for each plan counter; chosen from this fixed table, never built
// from input.
struct plan_sql {
  // Returns a row only when the counter moved, so an empty result means the use was refused.
  const char* consume;
  const char* release;
};
// The index is the numeric value of allowance_kind, with no range check at the lookup. Kinds and
// entries must change together, or a use is charged to another counter.
constexpr plan_sql plan_statements[] = {
    {"UPDATE plan_usage SET agent_used = agent_used + 1 WHERE subscription_id = $1 AND cycle_start = $2 "
     "AND agent_used < $3 RETURNING agent_used",
     "UPDATE plan_usage SET agent_used = agent_used - 1 WHERE subscription_id = $1 AND cycle_start = $2 AND agent_used > 0"},
    {"UPDATE plan_usage SET code_used = code_used + 1 WHERE subscription_id = $1 AND cycle_start = $2 "
     "AND code_used < $3 RETURNING code_used",
     "UPDATE plan_usage SET code_used = code_used - 1 WHERE subscription_id = $1 AND cycle_start = $2 AND code_used > 0"},
    {"UPDATE plan_usage SET swarm_used = swarm_used + 1 WHERE subscription_id = $1 AND cycle_start = $2 "
     "AND swarm_used < $3 RETURNING swarm_used",
     "UPDATE plan_usage SET swarm_used = swarm_used - 1 WHERE subscription_id = $1 AND cycle_start = $2 AND swarm_used > 0"},
    {"UPDATE plan_usage SET database_used = database_used + 1 WHERE subscription_id = $1 AND cycle_start = $2 "
     "AND database_used < $3 RETURNING database_used",
     "UPDATE plan_usage SET database_used = database_used - 1 WHERE subscription_id = $1 AND cycle_start = $2 "
     "AND database_used > 0"},
};

// read_subscription reads these by position, from 0 for id to 9 for created_at, so both must keep
// one order.
constexpr const char* subscription_columns =
    "id, user_id, plan_id, billing, status, provider, checkout_id, period_start, period_end, created_at";

}  // namespace

subscription_record read_subscription(const sql_rows& r, std::size_t i) {
  return subscription_record{r.text(i, 0), r.opt_text(i, 1), r.text(i, 2),    r.text(i, 3),    r.text(i, 4),
                             r.text(i, 5), r.opt_text(i, 6), r.integer(i, 7), r.integer(i, 8), r.integer(i, 9)};
}

// The view points into a static string built on the first call, so it stays valid after the
// return.
std::string_view subscription_select() {
  static const std::string text = std::string("SELECT ") + subscription_columns + " FROM subscriptions";
  return text;
}

// Returns the uses left, where 0 is still a success, or nullopt when refused. With limit 3 the
// first use inserts 1 and returns 2, the third stores 3 and returns 0, and the fourth matches no
// row.
task<std::optional<std::int64_t>> repository::consume_daily(const std::string& scope, const std::string& subject,
                                                            const std::string& day, std::int64_t limit) {
  // The insert branch has no limit test, so without this line the first use of a day would be
  // granted even at limit 0.
  if (limit <= 0) co_return std::nullopt;
  // The first use of the day creates the counter at 1; later ones count up
  // while below the limit. A counter at its limit returns no row.
  auto r = co_await db_.query(
      "INSERT INTO daily_usage (scope, subject, day, used) VALUES ($1, $2, $3, 1) "
      "ON CONFLICT (scope, subject, day) DO UPDATE SET used = daily_usage.used + 1 WHERE daily_usage.used < $4 "
      "RETURNING used",
      values(scope, subject, day, limit));
  if (r.empty()) co_return std::nullopt;
  co_return limit - r.integer(0, 0);
}

// Gives back one use from consume_daily, and needs the day that use was counted on, even if the
// date has changed since. A missing row or a counter at 0 is left alone.
task<void> repository::release_daily(const std::string& scope, const std::string& subject, const std::string& day) {
  co_await db_.query("UPDATE daily_usage SET used = used - 1 WHERE scope = $1 AND subject = $2 AND day = $3 AND used > 0",
                     values(scope, subject, day));
}

// Adds with no ceiling. excluded.used is the amount the insert tried to store, so adding 40 to a
// counter at 100 gives 140.
task<void> repository::add_daily(const std::string& scope, const std::string& subject, const std::string& day,
                                 std::int64_t amount) {
  co_await db_.query(
      "INSERT INTO daily_usage (scope, subject, day, used) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT (scope, subject, day) DO UPDATE SET used = daily_usage.used + excluded.used",
      values(scope, subject, day, amount));
}

// The budget is compared with the total before this amount, so the last accepted amount may pass
// it. With budget 100 and 90 used, 30 is accepted and stores 120, and the next call is refused.
// The first amount of a day is inserted without that comparison.
task<bool> repository::take_daily_amount(const std::string& scope, const std::string& subject, const std::string& day,
                                         std::int64_t amount, std::int64_t budget) {
  if (budget <= 0) co_return false;
  auto r = co_await db_.query(
      "INSERT INTO daily_usage (scope, subject, day, used) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT (scope, subject, day) DO UPDATE SET used = daily_usage.used + excluded.used "
      "WHERE daily_usage.used < $5 RETURNING used",
      values(scope, subject, day, amount, budget));
  co_return !r.empty();
}

task<std::int64_t> repository::daily_used(const std::string& scope, const std::string& subject, const std::string& day) {
  auto r = co_await db_.query("SELECT used FROM daily_usage WHERE scope = $1 AND subject = $2 AND day = $3",
                              values(scope, subject, day));
  co_return r.empty() ? 0 : r.integer(0, 0);
}

task<void> repository::create_subscription(const subscription_record& s) {
  co_await db_.query(
      "INSERT INTO subscriptions (id, user_id, plan_id, billing, status, provider, checkout_id, period_start, "
      "period_end, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
      values(s.id, s.user_id, s.plan_id, s.billing, s.status, s.provider, s.checkout_id, s.period_start, s.period_end,
             s.created_at));
}

// The period is half open: a row no longer matches when now equals period_end, so back-to-back
// periods never both apply. If several overlap, the one ending last wins, then the newest.
task<std::optional<subscription_record>> repository::active_subscription(const std::string& user_id, std::int64_t now) {
  auto r = co_await db_.query(std::string(subscription_select()) +
                                  " WHERE user_id = $1 AND status = 'active' AND period_start <= $2 AND period_end > $2 "
                                  "ORDER BY period_end DESC, created_at DESC LIMIT 1",
                              values(user_id, now));
  if (r.empty()) co_return std::nullopt;
  co_return read_subscription(r, 0);
}

task<plan_usage> repository::usage(const std::string& subscription_id, std::int64_t cycle_start) {
  auto r = co_await db_.query(
      "SELECT agent_used, code_used, swarm_used, database_used FROM plan_usage WHERE subscription_id = $1 AND "
      "cycle_start = $2",
      values(subscription_id, cycle_start));
  // The row is created by the first consume_plan of a cycle, so a missing one just means nothing
  // was used yet.
  if (r.empty()) co_return plan_usage{};
  co_return plan_usage{r.integer(0, 0), r.integer(0, 1), r.integer(0, 2), r.integer(0, 3)};
}

// Needs no early test of the limit, unlike consume_daily, because even the first use goes through
// the UPDATE: at limit 0 it matches no row. With limit 10 and 3 used, it stores 4 and returns 6.
task<std::optional<std::int64_t>> repository::consume_plan(const std::string& subscription_id, std::int64_t cycle_start,
                                                           allowance_kind kind, std::int64_t limit) {
  // The UPDATE can only count on an existing row. DO NOTHING keeps the counters of a started cycle
  // and lets two first requests meet without an error.
  co_await db_.query("INSERT INTO plan_usage (subscription_id, cycle_start) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                     values(subscription_id, cycle_start));
  auto r = co_await db_.query(plan_statements[static_cast<int>(kind)].consume, values(subscription_id, cycle_start, limit));
  if (r.empty()) co_return std::nullopt;
  co_return limit - r.integer(0, 0);
}

task<void> repository::release_plan(const std::string& subscription_id, std::int64_t cycle_start, allowance_kind kind) {
  co_await db_.query(plan_statements[static_cast<int>(kind)].release, values(subscription_id, cycle_start));
}

}  // namespace corvix::service::store

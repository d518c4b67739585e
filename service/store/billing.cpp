// Checkouts and the subscriptions they activate.
#include "store/repository.h"

namespace corvix::service::store {

// In usage.cpp: the subscription columns, read in order.
subscription_record read_subscription(const sql_rows& r, std::size_t i);
std::string_view subscription_select();

namespace {
constexpr const char* checkout_columns = "id, provider, plan_id, billing, status, user_id, claim_hash, subscription_id, created_at";
checkout_record read_checkout(const sql_rows& r, std::size_t i) {
  return checkout_record{r.text(i, 0),     r.text(i, 1),     r.text(i, 2),     r.text(i, 3),   r.text(i, 4),
                         r.opt_text(i, 5), r.opt_text(i, 6), r.opt_text(i, 7), r.integer(i, 8)};
}
}  // namespace

task<void> repository::create_checkout(const checkout_record& c) {
  co_await db_.query(
      "INSERT INTO checkouts (id, provider, plan_id, billing, user_id, claim_hash, status, created_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      values(c.id, c.provider, c.plan_id, c.billing, c.user_id, c.claim_hash, c.status, c.created_at));
}

task<std::optional<checkout_record>> repository::find_checkout(const std::string& id) {
  auto r = co_await db_.query(std::string("SELECT ") + checkout_columns + " FROM checkouts WHERE id = $1", values(id));
  if (r.empty()) co_return std::nullopt;
  co_return read_checkout(r, 0);
}

task<std::vector<checkout_record>> repository::checkouts_by_claim(const std::string& claim_hash) {
  auto r = co_await db_.query(
      std::string("SELECT ") + checkout_columns + " FROM checkouts WHERE claim_hash = $1 ORDER BY created_at, id",
      values(claim_hash));
  std::vector<checkout_record> out;
  for (std::size_t i = 0; i < r.size(); ++i) out.push_back(read_checkout(r, i));
  co_return out;
}

task<result<subscription_record>> repository::activate_checkout(const std::string& checkout_id,
                                                                const subscription_record& fresh, std::int64_t now) {
  // The fresh subscription goes in first, unless one with its checkout id is
  // there: a second confirmation running at the same time (on another
  // instance) waits on the unique checkout id of subscriptions and then
  // inserts nothing. The checkout then takes it only while it has none; a
  // checkout that already has one keeps it, and the fresh row goes again.
  // Both confirmations answer the subscription that stays.
  bool known = false, won = false;
  co_await db_.transact([&](sql_session& s) -> task<void> {
    auto found = co_await s.query("SELECT id FROM checkouts WHERE id = $1", values(checkout_id));
    known = !found.empty();
    if (!known) co_return;
    auto inserted = co_await s.query(
        "INSERT INTO subscriptions (id, user_id, plan_id, billing, status, provider, checkout_id, period_start, "
        "period_end, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT DO NOTHING RETURNING id",
        values(fresh.id, fresh.user_id, fresh.plan_id, fresh.billing, fresh.status, fresh.provider, fresh.checkout_id,
               fresh.period_start, fresh.period_end, fresh.created_at));
    if (inserted.empty()) co_return;
    auto taken = co_await s.query(
        "UPDATE checkouts SET status = 'paid', subscription_id = $1, paid_at = $2 "
        "WHERE id = $3 AND subscription_id IS NULL RETURNING id",
        values(fresh.id, now, checkout_id));
    if (taken.empty()) {
      co_await s.query("DELETE FROM subscriptions WHERE id = $1", values(fresh.id));
      co_return;
    }
    won = true;
  });
  if (!known) co_return error{"activate_checkout: unknown checkout"};
  if (won) co_return fresh;
  auto paid = co_await db_.query(std::string(subscription_select()) +
                                     " WHERE id = (SELECT subscription_id FROM checkouts WHERE id = $1)",
                                 values(checkout_id));
  if (paid.empty()) co_return error{"activate_checkout: the paid checkout has no subscription"};
  co_return read_subscription(paid, 0);
}

task<void> repository::bind_claim(const std::string& claim_hash, const std::string& user_id) {
  co_await db_.transact([&](sql_session& s) -> task<void> {
    co_await s.query(
        "UPDATE subscriptions SET user_id = $1 WHERE user_id IS NULL AND id IN "
        "(SELECT subscription_id FROM checkouts WHERE claim_hash = $2 AND user_id IS NULL AND subscription_id IS NOT NULL)",
        values(user_id, claim_hash));
    co_await s.query("UPDATE checkouts SET user_id = $1 WHERE claim_hash = $2 AND user_id IS NULL", values(user_id, claim_hash));
  });
}

}  // namespace corvix::service::store

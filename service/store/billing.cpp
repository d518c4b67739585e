// Checkouts and the subscriptions they activate.
#include "store/repository.h"

namespace corvix::service::store {
namespace {
constexpr const char* checkout_columns = "id, provider, plan_id, billing, status, user_id, claim_hash, subscription_id, created_at";
checkout_record read_checkout(const statement& st) {
  return checkout_record{st.text(0),     st.text(1),     st.text(2),     st.text(3),   st.text(4),
                         st.opt_text(5), st.opt_text(6), st.opt_text(7), st.integer(8)};
}
std::optional<subscription_record> subscription_by_id(connection& db, const std::string& id) {
  auto st = db.prepare(
      "SELECT id, user_id, plan_id, billing, status, provider, checkout_id, period_start, period_end, created_at "
      "FROM subscriptions WHERE id = ?");
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  return subscription_record{st.text(0), st.opt_text(1), st.text(2),    st.text(3),    st.text(4),
                             st.text(5), st.opt_text(6), st.integer(7), st.integer(8), st.integer(9)};
}
}  // namespace

void repository::create_checkout(const checkout_record& c) {
  db_.prepare(
         "INSERT INTO checkouts (id, provider, plan_id, billing, user_id, claim_hash, status, created_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(c.id, c.provider, c.plan_id, c.billing, c.user_id, c.claim_hash, c.status, c.created_at)
      .run();
}

std::optional<checkout_record> repository::find_checkout(const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + checkout_columns + " FROM checkouts WHERE id = ?");
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  return read_checkout(st);
}

std::vector<checkout_record> repository::checkouts_by_claim(const std::string& claim_hash) {
  auto st = db_.prepare(std::string("SELECT ") + checkout_columns + " FROM checkouts WHERE claim_hash = ? ORDER BY created_at");
  st.bind_all(claim_hash);
  std::vector<checkout_record> out;
  while (st.step()) out.push_back(read_checkout(st));
  return out;
}

subscription_record repository::activate_checkout(const std::string& checkout_id, const subscription_record& fresh,
                                                  std::int64_t now) {
  transaction tx(db_);
  auto c = find_checkout(checkout_id);
  if (!c) throw store_error("activate_checkout: unknown checkout");
  if (c->status == "paid" && c->subscription_id) {
    auto existing = subscription_by_id(db_, *c->subscription_id);
    if (existing) return *existing;
  }
  create_subscription(fresh);
  db_.prepare("UPDATE checkouts SET status = 'paid', subscription_id = ?, paid_at = ? WHERE id = ?")
      .bind_all(fresh.id, now, checkout_id)
      .run();
  tx.commit();
  return fresh;
}

void repository::bind_claim(const std::string& claim_hash, const std::string& user_id) {
  transaction tx(db_);
  db_.prepare(
         "UPDATE subscriptions SET user_id = ? WHERE user_id IS NULL AND id IN "
         "(SELECT subscription_id FROM checkouts WHERE claim_hash = ? AND user_id IS NULL AND subscription_id IS NOT NULL)")
      .bind_all(user_id, claim_hash)
      .run();
  db_.prepare("UPDATE checkouts SET user_id = ? WHERE claim_hash = ? AND user_id IS NULL").bind_all(user_id, claim_hash).run();
  tx.commit();
}

}  // namespace corvix::service::store

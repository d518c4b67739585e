// Storage on a real SQLite database: migrations, single-use records, keys and
// allowances that never go past their limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/crypto.h"
#include "store/migrations.h"
#include "store/repository.h"

using namespace corvix::service;
using namespace corvix::service::store;

namespace {
class Store : public ::testing::Test {
 protected:
  repository repo{":memory:"};
  user_record user = repo.upsert_google_user({"sub-1", "a@example.com", "A", "", true}, 1000);
};
}  // namespace

TEST(Migrations, RunOnceAndRefuseANewerSchema) {
  connection db(":memory:");
  EXPECT_EQ(migrate(db), static_cast<int>(migrations().size()));
  EXPECT_EQ(migrate(db), static_cast<int>(migrations().size()));
  db.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (999, 0)");
  EXPECT_THROW(migrate(db), store_error);
}

TEST(Migrations, AFailingStepLeavesNothingBehind) {
  connection db(":memory:");
  const migration steps[] = {{1, "CREATE TABLE a (x INTEGER)"}, {2, "CREATE TABLE b (y INTEGER); CREATE TABLE b (y INTEGER)"}};
  EXPECT_THROW(migrate(db, steps), store_error);
  auto st = db.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = 'b'");
  st.step();
  EXPECT_EQ(st.integer(0), 0);
  auto v = db.prepare("SELECT MAX(version) FROM schema_migrations");
  v.step();
  EXPECT_EQ(v.integer(0), 1);
}

TEST_F(Store, GoogleUsersAreKeptBySubjectAndUpdated) {
  auto again = repo.upsert_google_user({"sub-1", "new@example.com", "New", "https://x/p.png", true}, 2000);
  EXPECT_EQ(again.id, user.id);
  EXPECT_EQ(again.email, "new@example.com");
  auto other = repo.upsert_google_user({"sub-2", "new@example.com", "B", "", false}, 2000);
  EXPECT_NE(other.id, user.id);
}

TEST_F(Store, SessionsExpireAndRevoke) {
  repo.create_session("h1", user.id, 0, 100);
  EXPECT_EQ(repo.session_user("h1", 50), user.id);
  EXPECT_EQ(repo.session_user("h1", 100), std::nullopt);
  repo.create_session("h2", user.id, 0, 1000);
  repo.revoke_session("h2", 10);
  EXPECT_EQ(repo.session_user("h2", 20), std::nullopt);
  EXPECT_EQ(repo.session_user("nope", 20), std::nullopt);
}

TEST_F(Store, SignInStatesAndDesktopCodesAreSingleUse) {
  repo.save_oauth_state("s", {"b", "v", "r", "/", "web", 500, ""}, 0);
  // A callback from another browser (another binding) leaves the state for
  // the browser that started the flow.
  EXPECT_FALSE(repo.take_oauth_state("s", "stranger", 100).has_value());
  EXPECT_TRUE(repo.take_oauth_state("s", "b", 100).has_value());
  EXPECT_FALSE(repo.take_oauth_state("s", "b", 100).has_value());
  repo.save_oauth_state("old", {"b", "v", "r", "/", "web", 500, ""}, 0);
  EXPECT_FALSE(repo.take_oauth_state("old", "b", 600).has_value());
  repo.save_oauth_state("desk", {"b", "v", "r", "/", "desktop", 500, "challenge"}, 0);
  EXPECT_EQ(repo.take_oauth_state("desk", "b", 100)->desktop_challenge, "challenge");

  repo.save_desktop_code("c", user.id, "/", "ch", 0, 500);
  // Another window's verifier, or none, neither redeems the code nor spends it.
  EXPECT_EQ(repo.redeem_desktop_code("c", "other", 100), std::nullopt);
  EXPECT_EQ(repo.redeem_desktop_code("c", "", 100), std::nullopt);
  EXPECT_EQ(repo.redeem_desktop_code("c", "ch", 100), user.id);
  EXPECT_EQ(repo.redeem_desktop_code("c", "ch", 101), std::nullopt);
  repo.save_desktop_code("late", user.id, "/", "ch", 0, 500);
  EXPECT_EQ(repo.redeem_desktop_code("late", "ch", 500), std::nullopt);
  // A code stored without a challenge (before codes were bound) never redeems.
  repo.save_desktop_code("unbound", user.id, "/", "", 0, 500);
  EXPECT_EQ(repo.redeem_desktop_code("unbound", "", 100), std::nullopt);
}

TEST_F(Store, PurgeDropsAnalyticsPastTheirRetention) {
  for (auto [id, at] : {std::pair{"old", 1'000}, std::pair{"new", 9'000}}) {
    analytics_row row;
    row.id = id;
    row.source = "tracker";
    row.event_type = "page";
    row.event_name = "page_view";
    row.metadata = "{}";
    row.received_at = at;
    ASSERT_TRUE(repo.insert_event(row));
  }
  repo.purge_expired(10'000, 5'000);
  auto st = repo.db().prepare("SELECT id FROM analytics_events");
  std::vector<std::string> left;
  while (st.step()) left.push_back(st.text(0));
  EXPECT_EQ(left, std::vector<std::string>{"new"});
}

TEST_F(Store, DailyAllowanceStopsAtItsLimitAndGivesBack) {
  EXPECT_EQ(repo.consume_daily("guest", "net", "2026-01-01", 2), 1);
  EXPECT_EQ(repo.consume_daily("guest", "net", "2026-01-01", 2), 0);
  EXPECT_EQ(repo.consume_daily("guest", "net", "2026-01-01", 2), std::nullopt);
  EXPECT_EQ(repo.daily_used("guest", "net", "2026-01-01"), 2);
  repo.release_daily("guest", "net", "2026-01-01");
  EXPECT_EQ(repo.consume_daily("guest", "net", "2026-01-01", 2), 0);
  EXPECT_EQ(repo.consume_daily("guest", "net", "2026-01-02", 2), 1);
  EXPECT_EQ(repo.consume_daily("guest", "none", "2026-01-01", 0), std::nullopt);
  // Releasing never goes below zero.
  repo.release_daily("guest", "fresh", "2026-01-01");
  EXPECT_EQ(repo.daily_used("guest", "fresh", "2026-01-01"), 0);
  // A budget adds whole amounts, with no limit of its own.
  repo.add_daily("analytics_bytes", "net", "2026-01-01", 700);
  repo.add_daily("analytics_bytes", "net", "2026-01-01", 500);
  EXPECT_EQ(repo.daily_used("analytics_bytes", "net", "2026-01-01"), 1200);
}

TEST_F(Store, PlanCountersAreSeparateAndBounded) {
  repo.create_subscription({"sub_a", user.id, "tavin", "monthly", "active", "dev", std::nullopt, 0, 10'000, 0});
  EXPECT_EQ(repo.active_subscription(user.id, 5000)->plan_id, "tavin");
  EXPECT_FALSE(repo.active_subscription(user.id, 10'000).has_value());
  EXPECT_EQ(repo.consume_plan("sub_a", 0, allowance_kind::code, 1), 0);
  EXPECT_EQ(repo.consume_plan("sub_a", 0, allowance_kind::code, 1), std::nullopt);
  EXPECT_EQ(repo.consume_plan("sub_a", 0, allowance_kind::agent, 5), 4);
  EXPECT_EQ(repo.consume_plan("sub_a", 100, allowance_kind::code, 1), 0) << "a new cycle starts afresh";
  auto u = repo.usage("sub_a", 0);
  EXPECT_EQ(u.code, 1);
  EXPECT_EQ(u.agent, 1);
  repo.release_plan("sub_a", 0, allowance_kind::agent);
  EXPECT_EQ(repo.usage("sub_a", 0).agent, 0);
}

TEST_F(Store, KeysAreFoundByHashOnlyWhileActive) {
  api_key_record k{"key_1", user.id, "n", "cvx_abcdefgh", "active", 5, std::nullopt, 1};
  repo.create_key(k, crypto::sha256_hex("secret"));
  EXPECT_EQ(repo.find_active_key_by_hash(crypto::sha256_hex("secret"))->id, "key_1");
  EXPECT_FALSE(repo.update_key("someone-else", "key_1", "x", std::nullopt));
  EXPECT_TRUE(repo.update_key(user.id, "key_1", "renamed", std::nullopt));
  EXPECT_EQ(repo.list_active_keys(user.id).at(0).daily_limit, std::nullopt);
  EXPECT_FALSE(repo.revoke_key("someone-else", "key_1", 5));
  EXPECT_TRUE(repo.revoke_key(user.id, "key_1", 5));
  EXPECT_FALSE(repo.revoke_key(user.id, "key_1", 6));
  EXPECT_FALSE(repo.find_active_key_by_hash(crypto::sha256_hex("secret")).has_value());
  EXPECT_TRUE(repo.list_active_keys(user.id).empty());
  EXPECT_THROW(repo.create_key(k, crypto::sha256_hex("secret")), constraint_error);
}

TEST_F(Store, EventsAreKeptOncePerId) {
  analytics_row e;
  e.id = "e1";
  e.source = "tracker";
  e.event_type = "page";
  e.event_name = "page_view";
  e.metadata = "{}";
  EXPECT_TRUE(repo.insert_event(e));
  EXPECT_FALSE(repo.insert_event(e));
}

TEST(Statements, ValuesAreBoundNeverSpliced) {
  connection db(":memory:");
  db.exec("CREATE TABLE t (v TEXT)");
  const std::string hostile = "x'); DROP TABLE t; --";
  db.prepare("INSERT INTO t (v) VALUES (?)").bind_all(hostile).run();
  auto st = db.prepare("SELECT v FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), hostile);
}

TEST(Transactions, RollBackUnlessCommitted) {
  connection db(":memory:");
  db.exec("CREATE TABLE t (v INTEGER)");
  {
    transaction tx(db);
    db.prepare("INSERT INTO t (v) VALUES (1)").run();
  }
  {
    transaction tx(db);
    db.prepare("INSERT INTO t (v) VALUES (2)").run();
    tx.commit();
  }
  auto st = db.prepare("SELECT group_concat(v) FROM t");
  st.step();
  EXPECT_EQ(st.text(0), "2");
}

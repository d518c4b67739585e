// Storage on both engines (SQLite in memory, PostgreSQL on the test cluster):
// migrations, single-use records, keys and allowances that never go past
// their limit, also when two instances (two connection pools on one
// database) ask at the same moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <boost/asio/local/stream_protocol.hpp>

#include "store/migrations.h"
#include "store_support.h"

using namespace corvix::service;
using namespace corvix::service::store;
using corvix::service::testing::run;
using corvix::service::testing::test_store;
namespace asio = boost::asio;

namespace {

std::string engine_name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// A tracker's page view with the id given, as a batch carries it.
analytics_row page_view(const std::string& id) {
  analytics_row e;
  e.id = id;
  e.source = "tracker";
  e.event_type = "page";
  e.event_name = "page_view";
  e.metadata = "{}";
  return e;
}

void skip_without_cluster(const std::string& engine) {
  if (engine == "postgres" && corvix::service::testing::test_cluster().empty())
    GTEST_SKIP() << "no PostgreSQL test cluster (CORVIX_TEST_POSTGRES)";
}

class Store : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    skip_without_cluster(GetParam());
    if (IsSkipped()) return;
    s = std::make_unique<test_store>(io, GetParam());
    ASSERT_TRUE(run(io, repo().migrate()).has_value());
    user = await(repo().upsert_google_user({"sub-1", "a@example.com", "A", "", true}, 1000));
  }
  repository& repo() { return *s->repo; }
  template <class T>
  T await(asio::awaitable<T> work) {
    return run(io, std::move(work));
  }
  void await(asio::awaitable<void> work) { run(io, std::move(work)); }

  asio::io_context io;
  std::unique_ptr<test_store> s;
  user_record user;
};

INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::Values("sqlite", "postgres"), engine_name);

TEST_P(Store, MigrationsRunOnceAndRefuseANewerSchema) {
  const int latest = migrations().back().version;
  EXPECT_EQ(await(repo().migrate()).value(), latest);
  await(s->db->query("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, 0)", values(latest + 1)));
  auto refused = await(repo().migrate());
  ASSERT_FALSE(refused.has_value()) << "a newer schema was accepted";
  EXPECT_NE(refused.error_value().message.find("newer than this program"), std::string::npos) << refused.error_value().message;
}

TEST_P(Store, AFailingMigrationStepLeavesNothingBehind) {
  const int latest = migrations().back().version;
  const migration steps[] = {
      {latest + 1, "CREATE TABLE extra_a (x INTEGER)", "CREATE TABLE extra_a (x INTEGER)"},
      {latest + 2, "CREATE TABLE extra_b (y INTEGER); CREATE TABLE extra_b (y INTEGER)",
       "CREATE TABLE extra_b (y INTEGER); CREATE TABLE extra_b (y INTEGER)"},
  };
  std::vector<migration> all(migrations().begin(), migrations().end());
  all.insert(all.end(), std::begin(steps), std::end(steps));
  EXPECT_THROW((void)await(s->db->migrate(all)), store_error);
  EXPECT_EQ(await(s->db->query("SELECT MAX(version) FROM schema_migrations", {})).integer(0, 0), latest + 1);
  // extra_b was never made: creating it works.
  EXPECT_NO_THROW(await(s->db->query("CREATE TABLE extra_b (y INTEGER)", {})));
}

TEST_P(Store, GoogleUsersAreKeptBySubjectAndUpdated) {
  auto again = await(repo().upsert_google_user({"sub-1", "new@example.com", "New", "https://x/p.png", true}, 2000));
  EXPECT_EQ(again.id, user.id);
  EXPECT_EQ(again.email, "new@example.com");
  EXPECT_EQ(again.created_at, 1000);
  EXPECT_TRUE(again.email_verified);
  auto other = await(repo().upsert_google_user({"sub-2", "New@Example.com", "B", "", false}, 3000));
  EXPECT_NE(other.id, user.id);
  EXPECT_EQ(await(repo().find_user_by_email("NEW@example.com")), user.id) << "the earliest account with the address";
  EXPECT_EQ(await(repo().find_user_by_email("none@example.com")), std::nullopt);
}

TEST_P(Store, SessionsExpireAndRevoke) {
  await(repo().create_session("h1", user.id, 0, 100));
  EXPECT_EQ(await(repo().session_user("h1", 50)), user.id);
  EXPECT_EQ(await(repo().session_user("h1", 100)), std::nullopt);
  await(repo().create_session("h2", user.id, 0, 1000));
  await(repo().revoke_session("h2", 10));
  EXPECT_EQ(await(repo().session_user("h2", 20)), std::nullopt);
  EXPECT_EQ(await(repo().session_user("nope", 20)), std::nullopt);
}

TEST_P(Store, SignInStatesAreSingleUseAndBoundToTheirBrowser) {
  await(repo().save_oauth_state("s", {"b", "v", "r", "/", "web", 500, "ch"}, 0));
  EXPECT_FALSE(await(repo().take_oauth_state("s", "other", 100)).has_value()) << "another browser's binding";
  auto taken = await(repo().take_oauth_state("s", "b", 100));
  ASSERT_TRUE(taken.has_value()) << "a wrong binding left the state in place";
  EXPECT_EQ(taken->code_verifier, "v");
  EXPECT_EQ(taken->desktop_challenge, "ch");
  EXPECT_FALSE(await(repo().take_oauth_state("s", "b", 100)).has_value());
  await(repo().save_oauth_state("old", {"b", "v", "r", "/", "web", 500, ""}, 0));
  EXPECT_FALSE(await(repo().take_oauth_state("old", "b", 600)).has_value());
}

TEST_P(Store, DesktopCodesAreSingleUseAndBoundToTheirChallenge) {
  const struct {
    const char* name;
    const char* saved_challenge;
    const char* sent_challenge;
    std::int64_t at;
    bool redeems;
  } rows[] = {
      {"the right challenge in time", "ch", "ch", 100, true},
      {"another challenge", "ch", "other", 100, false},
      {"no challenge", "", "", 100, false},
      {"too late", "ch", "ch", 500, false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string code = "code-" + std::to_string(++n);
    await(repo().save_desktop_code(code, user.id, "/", r.saved_challenge, 0, 500));
    EXPECT_EQ(await(repo().redeem_desktop_code(code, r.sent_challenge, r.at)).has_value(), r.redeems);
    EXPECT_FALSE(await(repo().redeem_desktop_code(code, r.saved_challenge, r.at)).has_value() && r.redeems)
        << "redeemed twice";
  }
}

TEST_P(Store, DailyAllowanceStopsAtItsLimitAndGivesBack) {
  EXPECT_EQ(await(repo().consume_daily("guest", "net", "2026-01-01", 2)), 1);
  EXPECT_EQ(await(repo().consume_daily("guest", "net", "2026-01-01", 2)), 0);
  EXPECT_EQ(await(repo().consume_daily("guest", "net", "2026-01-01", 2)), std::nullopt);
  EXPECT_EQ(await(repo().daily_used("guest", "net", "2026-01-01")), 2);
  await(repo().release_daily("guest", "net", "2026-01-01"));
  EXPECT_EQ(await(repo().consume_daily("guest", "net", "2026-01-01", 2)), 0);
  EXPECT_EQ(await(repo().consume_daily("guest", "net", "2026-01-02", 2)), 1);
  EXPECT_EQ(await(repo().consume_daily("guest", "none", "2026-01-01", 0)), std::nullopt);
  // Releasing never goes below zero.
  await(repo().release_daily("guest", "fresh", "2026-01-01"));
  EXPECT_EQ(await(repo().daily_used("guest", "fresh", "2026-01-01")), 0);
  await(repo().add_daily("bytes", "net", "2026-01-01", 700));
  await(repo().add_daily("bytes", "net", "2026-01-01", 300));
  EXPECT_EQ(await(repo().daily_used("bytes", "net", "2026-01-01")), 1000);
}

TEST_P(Store, PlanCountersAreSeparateAndBounded) {
  await(repo().create_subscription({"sub_a", user.id, "tavin", "monthly", "active", "dev", std::nullopt, 0, 10'000, 0}));
  EXPECT_EQ(await(repo().active_subscription(user.id, 5000))->plan_id, "tavin");
  EXPECT_FALSE(await(repo().active_subscription(user.id, 10'000)).has_value());
  EXPECT_EQ(await(repo().consume_plan("sub_a", 0, allowance_kind::code, 1)), 0);
  EXPECT_EQ(await(repo().consume_plan("sub_a", 0, allowance_kind::code, 1)), std::nullopt);
  EXPECT_EQ(await(repo().consume_plan("sub_a", 0, allowance_kind::agent, 5)), 4);
  EXPECT_EQ(await(repo().consume_plan("sub_a", 100, allowance_kind::code, 1)), 0) << "a new cycle starts afresh";
  auto u = await(repo().usage("sub_a", 0));
  EXPECT_EQ(u.code, 1);
  EXPECT_EQ(u.agent, 1);
  await(repo().release_plan("sub_a", 0, allowance_kind::agent));
  EXPECT_EQ(await(repo().usage("sub_a", 0)).agent, 0);
}

TEST_P(Store, KeysAreFoundByHashOnlyWhileActive) {
  api_key_record k{"key_1", user.id, "n", "cvx_abcdefgh", "active", 5, std::nullopt, 1};
  await(repo().create_key(k, crypto::sha256_hex("secret")));
  EXPECT_EQ(await(repo().count_active_keys(user.id)), 1);
  EXPECT_EQ(await(repo().find_active_key_by_hash(crypto::sha256_hex("secret")))->id, "key_1");
  EXPECT_FALSE(await(repo().update_key("someone-else", "key_1", "x", std::nullopt)));
  EXPECT_TRUE(await(repo().update_key(user.id, "key_1", "renamed", std::nullopt)));
  EXPECT_EQ(await(repo().list_active_keys(user.id)).at(0).daily_limit, std::nullopt);
  await(repo().touch_key("key_1", 7));
  EXPECT_EQ(await(repo().list_active_keys(user.id)).at(0).last_used_at, 7);
  EXPECT_FALSE(await(repo().revoke_key("someone-else", "key_1", 5)));
  EXPECT_TRUE(await(repo().revoke_key(user.id, "key_1", 5)));
  EXPECT_FALSE(await(repo().revoke_key(user.id, "key_1", 6)));
  EXPECT_FALSE(await(repo().find_active_key_by_hash(crypto::sha256_hex("secret"))).has_value());
  EXPECT_TRUE(await(repo().list_active_keys(user.id)).empty());
  EXPECT_THROW(await(repo().create_key(k, crypto::sha256_hex("secret"))), constraint_error);
}

TEST_P(Store, CheckoutsActivateOnceAndBindToTheBuyer) {
  checkout_record c{"chk_1", "polar", "tavin", "monthly", "open", std::nullopt, std::string("claim"), std::nullopt, 5};
  await(repo().create_checkout(c));
  subscription_record first{"sub_1", std::nullopt, "tavin", "monthly", "active", "polar", std::string("chk_1"), 0, 100, 0};
  subscription_record second = first;
  second.id = "sub_2";
  EXPECT_EQ(await(repo().activate_checkout("chk_1", first, 10)).value().id, "sub_1");
  EXPECT_EQ(await(repo().activate_checkout("chk_1", second, 11)).value().id, "sub_1") << "a second confirmation keeps the first";
  EXPECT_EQ(await(s->db->query("SELECT COUNT(*) FROM subscriptions", {})).integer(0, 0), 1);
  EXPECT_EQ(await(repo().find_checkout("chk_1"))->status, "paid");
  EXPECT_FALSE(await(repo().activate_checkout("nope", second, 12)).has_value()) << "an unknown checkout";

  await(repo().bind_claim("claim", user.id));
  EXPECT_EQ(await(repo().checkouts_by_claim("claim")).at(0).user_id, user.id);
  EXPECT_EQ(await(repo().active_subscription(user.id, 50))->id, "sub_1");
}

TEST_P(Store, EventsAreKeptOncePerIdAndBatchesWhole) {
  analytics_row e = page_view("e1");
  EXPECT_TRUE(await(repo().insert_event(e)));
  EXPECT_FALSE(await(repo().insert_event(e)));
  auto e2 = e;
  e2.id = "e2";
  EXPECT_EQ(await(repo().insert_events({e2, e, e2})), (std::vector<bool>{true, false, false}));
  await(repo().purge_expired(1000, 500, 500));
  EXPECT_EQ(await(s->db->query("SELECT COUNT(*) FROM analytics_events", {})).integer(0, 0), 0) << "past retention";
}

TEST_P(Store, RevokedKeysArePurgedAfterTheirRetention) {
  for (const char* id : {"key_old", "key_recent", "key_live"})
    await(repo().create_key({id, user.id, "n", "cvx_abcdefgh", "active", std::nullopt, std::nullopt, 1},
                            crypto::sha256_hex(id)));
  await(repo().revoke_key(user.id, "key_old", 100));
  await(repo().revoke_key(user.id, "key_recent", 900));
  await(repo().purge_expired(1000, 1'000'000, 500));
  auto left = await(s->db->query("SELECT id FROM api_keys ORDER BY id", {}));
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left.text(0, 0), "key_live");
  EXPECT_EQ(left.text(1, 0), "key_recent");
}

// A budget taken in amounts: counted only while below the budget, the amount
// that crosses it counted whole, nothing once it is reached.
TEST_P(Store, DailyBudgetIsTakenOnlyWhileBelowIt) {
  EXPECT_TRUE(await(repo().take_daily_amount("analytics_bytes", "net", "2026-03-01", 60, 100)));
  EXPECT_TRUE(await(repo().take_daily_amount("analytics_bytes", "net", "2026-03-01", 60, 100)));
  EXPECT_FALSE(await(repo().take_daily_amount("analytics_bytes", "net", "2026-03-01", 1, 100)));
  EXPECT_EQ(await(repo().daily_used("analytics_bytes", "net", "2026-03-01")), 120);
  EXPECT_TRUE(await(repo().take_daily_amount("analytics_bytes", "net", "2026-03-02", 500, 100)))
      << "a first amount larger than the budget is kept whole";
  EXPECT_FALSE(await(repo().take_daily_amount("analytics_bytes", "other", "2026-03-01", 1, 0)));
}

// Text holding U+0000: PostgreSQL would cut it, SQLite would keep it; both
// refuse it, and store nothing.
TEST_P(Store, TextWithNulIsRefusedByBothEngines) {
  const std::string nul("hello\0world", 11);
  EXPECT_THROW(await(repo().create_key({"key_nul", user.id, nul, "cvx_abcdefgh", "active", std::nullopt, std::nullopt, 1},
                                       crypto::sha256_hex("nul"))),
               text_with_nul);
  EXPECT_EQ(await(s->db->query("SELECT COUNT(*) FROM api_keys", {})).integer(0, 0), 0);
  EXPECT_THROW(await(s->db->transact([&](sql_session& tx) -> asio::awaitable<void> {
                 co_await tx.query("UPDATE users SET name = $1 WHERE id = $2", values(nul, user.id));
               })),
               text_with_nul);
  EXPECT_EQ(await(repo().find_user(user.id))->name, "A");
}

TEST_P(Store, ValuesAreBoundNeverSpliced) {
  const std::string hostile = "x'); DROP TABLE users; -- $1 ?2";
  auto u = await(repo().upsert_google_user({hostile, hostile, hostile, hostile, false}, 5));
  EXPECT_EQ(await(repo().find_user(u.id))->name, hostile);
  EXPECT_TRUE(await(repo().find_user(user.id)).has_value());
}

TEST_P(Store, ATransactionRollsBackWhenItsWorkThrows) {
  EXPECT_THROW(await(s->db->transact([&](sql_session& tx) -> asio::awaitable<void> {
                 co_await tx.query("INSERT INTO sessions (id_hash, user_id, created_at, expires_at) VALUES ('t', $1, 0, 9)",
                                   values(user.id));
                 throw store_error("stop");
               })),
               store_error);
  EXPECT_EQ(await(repo().session_user("t", 1)), std::nullopt);
  await(repo().create_session("after", user.id, 0, 9));
  EXPECT_EQ(await(repo().session_user("after", 1)), user.id) << "the connection works after a rollback";
}

// Two instances: two pools (or SQLite connections) on one database, asking
// at the same moment.
class TwoInstances : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    skip_without_cluster(GetParam());
    if (IsSkipped()) return;
    std::string location;
    if (GetParam() == "postgres") {
      scratch = std::make_unique<corvix::service::testing::scratch_database>(corvix::service::testing::test_cluster());
      location = scratch->url();
    } else {
      location = (std::filesystem::temp_directory_path() / ("corvix-two-" + crypto::random_hex(6) + ".db")).string();
      file = location;
    }
    a = std::make_unique<test_store>(io, GetParam(), location);
    b = std::make_unique<test_store>(io, GetParam(), location);
  }
  void TearDown() override {
    a.reset();
    b.reset();
    if (!file.empty())
      for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(file + tail);
  }
  asio::io_context io;
  std::unique_ptr<corvix::service::testing::scratch_database> scratch;
  std::string file;
  std::unique_ptr<test_store> a, b;
};

INSTANTIATE_TEST_SUITE_P(Engines, TwoInstances, ::testing::Values("sqlite", "postgres"), engine_name);

// Runs `count` copies of `make(i)` at once, spread over both instances;
// answers how many returned a value. `make` is a coroutine, so the values it
// passes on live until its call ends.
template <class Make>
int race(asio::io_context& io, int count, Make make) {
  int won = 0;
  for (int i = 0; i < count; ++i)
    asio::co_spawn(io, make(i), [&](std::exception_ptr e, auto got) {
      if (e) std::rethrow_exception(e);
      if (got) ++won;
    });
  io.restart();
  io.run();
  return won;
}

TEST_P(TwoInstances, StartTogetherAndApplyEachStepOnce) {
  int versions[2] = {};
  const auto migrate = [](repository& r) -> asio::awaitable<int> {
    auto version = co_await r.migrate();
    co_return version.value();
  };
  asio::co_spawn(io, migrate(*a->repo), [&](std::exception_ptr e, int v) {
    if (e) std::rethrow_exception(e);
    versions[0] = v;
  });
  asio::co_spawn(io, migrate(*b->repo), [&](std::exception_ptr e, int v) {
    if (e) std::rethrow_exception(e);
    versions[1] = v;
  });
  io.run();
  const int latest = migrations().back().version;
  EXPECT_EQ(versions[0], latest);
  EXPECT_EQ(versions[1], latest);
  auto rows = run(io, a->db->query("SELECT COUNT(*), COUNT(DISTINCT version) FROM schema_migrations", {}));
  EXPECT_EQ(rows.integer(0, 0), latest);
  EXPECT_EQ(rows.integer(0, 1), latest);
}

TEST_P(TwoInstances, CountersCodesAndConfirmationsStayExact) {
  ASSERT_TRUE(run(io, a->repo->migrate()).has_value());
  auto user = run(io, a->repo->upsert_google_user({"sub-x", "x@example.com", "X", "", true}, 0));
  auto& ra = *a->repo;
  auto& rb = *b->repo;
  auto pick = [&](int i) -> repository& { return i % 2 ? rb : ra; };

  // 20 requests for 7 uses of one allowance: exactly 7 are granted.
  using left = asio::awaitable<std::optional<std::int64_t>>;
  EXPECT_EQ(race(io, 20, [&](int i) -> left { co_return co_await pick(i).consume_daily("account", user.id, "2026-02-02", 7); }),
            7);
  EXPECT_EQ(run(io, ra.daily_used("account", user.id, "2026-02-02")), 7);

  run(io, ra.create_subscription({"sub_p", user.id, "tavin", "monthly", "active", "dev", std::nullopt, 0, 10'000, 0}));
  EXPECT_EQ(race(io, 12, [&](int i) -> left { co_return co_await pick(i).consume_plan("sub_p", 0, allowance_kind::agent, 5); }),
            5);

  // One code redeemed from both instances at once: one wins.
  run(io, ra.save_desktop_code("code", user.id, "/", "ch", 0, 1'000'000));
  using redeemed = asio::awaitable<std::optional<std::string>>;
  EXPECT_EQ(race(io, 6, [&](int i) -> redeemed { co_return co_await pick(i).redeem_desktop_code("code", "ch", 10); }), 1);

  // One checkout confirmed on both at once: one subscription, the same for all.
  run(io, ra.create_checkout({"chk_r", "polar", "tavin", "monthly", "open", user.id, std::nullopt, std::nullopt, 0}));
  std::set<std::string> answered;
  const auto activate = [](repository& r, subscription_record fresh) -> asio::awaitable<subscription_record> {
    auto active = co_await r.activate_checkout("chk_r", fresh, 5);
    co_return std::move(active).value();
  };
  for (int i = 0; i < 6; ++i) {
    subscription_record fresh{"sub_r" + std::to_string(i), user.id, "tavin", "monthly", "active", "polar",
                              std::string("chk_r"), 0, 10'000, 0};
    asio::co_spawn(io, activate(pick(i), fresh), [&](std::exception_ptr e, subscription_record s) {
      if (e) std::rethrow_exception(e);
      answered.insert(s.id);
    });
  }
  io.restart();
  io.run();
  EXPECT_EQ(answered.size(), 1u);
  EXPECT_EQ(run(io, ra.db().query("SELECT COUNT(*) FROM subscriptions WHERE checkout_id = 'chk_r'", {})).integer(0, 0), 1);

  // The same analytics event sent through both: stored once.
  analytics_row e = page_view("evt-same");
  EXPECT_EQ(race(io, 4, [&](int i) -> asio::awaitable<bool> { co_return co_await pick(i).insert_event(e); }), 1);
}

// Opening a connection that cannot be made says why (what the server or the
// system said, not the deadline's message, which is kept for silence), on
// one line, and never shows the password.
TEST(DatabaseAddress, RefusalsSayWhatHappened) {
  const auto cluster = corvix::service::testing::test_cluster();
  if (cluster.empty()) GTEST_SKIP() << "no PostgreSQL test cluster (CORVIX_TEST_POSTGRES)";
  // A role that must give its password (the cluster's pg_hba asks it of this role alone).
  corvix::service::testing::cluster_exec(cluster, R"(DO $$ BEGIN
      CREATE ROLE corvix_password LOGIN PASSWORD 'right-password';
    EXCEPTION WHEN duplicate_object THEN NULL; END $$)");
  // A socket that takes connections and never answers: the deadline speaks.
  auto silent = std::filesystem::temp_directory_path() / ("silent-pg-" + std::to_string(::getpid()));
  std::filesystem::create_directories(silent);
  asio::io_context io;
  asio::local::stream_protocol::acceptor listener(io, asio::local::stream_protocol::endpoint((silent / ".s.PGSQL.5432").string()));
  auto missing = std::filesystem::temp_directory_path() / ("no-pg-" + std::to_string(::getpid()));
  std::filesystem::create_directories(missing);

  const struct {
    const char* what;
    std::string url;
    const char* says;
  } rows[] = {
      {"password refused", "postgresql:///postgres?host=" + cluster + "&user=corvix_password&password=wrong-password",
       "password authentication failed for user \"corvix_password\""},
      {"database missing", corvix::service::testing::cluster_url(cluster, "no_such_database"),
       "database \"no_such_database\" does not exist"},
      {"role missing", "postgresql:///postgres?host=" + cluster + "&user=no_such_role", "role \"no_such_role\" does not exist"},
      {"nothing listening", "postgresql:///corvix?host=" + missing.string() + "&user=corvix", "No such file or directory"},
      {"no answer", "postgresql:///corvix?host=" + silent.string() + "&user=corvix", "no answer from the server within 800 ms"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    store::pg_options options;
    options.connect_timeout = std::chrono::milliseconds(800);
    store::pg_database db(io.get_executor(), r.url, options);
    std::string message;
    try {
      run(io, db.query("SELECT 1", {}));
    } catch (const store_error& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(r.says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(message.find("wrong-password"), std::string::npos) << message;
  }
  std::filesystem::remove_all(silent);
  std::filesystem::remove_all(missing);
}

// The server ends every connection of the pool (as a restart does): the next
// statements, reads and writes, and a transaction find fresh connections
// instead of failing on the dead ones.
TEST(PostgresPool, ConnectionsEndedByTheServerAreReplaced) {
  if (corvix::service::testing::test_cluster().empty()) GTEST_SKIP() << "no PostgreSQL test cluster (CORVIX_TEST_POSTGRES)";
  asio::io_context io;
  test_store st(io, "postgres");
  auto& db = *st.db;
  ASSERT_TRUE(run(io, st.repo->migrate()).has_value());
  auto user = run(io, st.repo->upsert_google_user({"sub-r", "r@example.com", "R", "", false}, 0));
  // Open several pooled connections at once, so that more than one is idle.
  int done = 0;
  for (int i = 0; i < 4; ++i)
    asio::co_spawn(io, db.query("SELECT pg_sleep(0.05)", {}), [&](std::exception_ptr e, sql_rows) {
      if (e) std::rethrow_exception(e);
      ++done;
    });
  io.restart();
  io.run();
  ASSERT_EQ(done, 4);

  // Waits until each backend is gone, as after a restart: its notice and the
  // end of its stream are then on the connection.
  const auto end_all = [&] {
    corvix::service::testing::cluster_exec(
        corvix::service::testing::test_cluster(),
        "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = '" + st.scratch->name() + "'");
  };
  end_all();
  EXPECT_EQ(run(io, db.query("SELECT COUNT(*) FROM users", {})).integer(0, 0), 1);
  end_all();
  EXPECT_TRUE(run(io, st.repo->consume_daily("account", user.id, "2026-04-01", 5)).has_value());
  end_all();
  run(io, db.transact([&](sql_session& tx) -> asio::awaitable<void> {
    co_await tx.query("UPDATE users SET name = 'renamed' WHERE id = $1", values(user.id));
  }));
  EXPECT_EQ(run(io, st.repo->find_user(user.id))->name, "renamed");
  EXPECT_EQ(run(io, st.repo->daily_used("account", user.id, "2026-04-01")), 1) << "the write ran once";
}

TEST(SqlText, OnlyReadsAreRepeatable) {
  const struct {
    const char* sql;
    bool repeatable;
  } rows[] = {
      {"SELECT used FROM daily_usage WHERE scope = $1", true},
      {"  select 1", true},
      {"SELECT id FROM checkouts WHERE id = $1 FOR UPDATE", false},
      {"SELECT pg_advisory_lock(1)", false},
      {"INSERT INTO daily_usage (scope) VALUES ($1)", false},
      {"UPDATE api_keys SET last_used_at = $1", false},
      {"DELETE FROM sessions WHERE expires_at <= $1", false},
      {"WITH x AS (DELETE FROM sessions RETURNING 1) SELECT * FROM x", false},
      {"SELECTED", false},
      {"", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.sql);
    EXPECT_EQ(repeatable_statement(r.sql), r.repeatable);
  }
}

TEST(DatabaseAddress, PasswordsNeverShow) {
  const struct {
    const char* url;
    const char* shown;
  } rows[] = {
      {"postgresql://corvix:s3cret@db.internal:5432/corvix", "postgresql://corvix:***@db.internal:5432/corvix"},
      {"postgresql://corvix@db/corvix?password=s3cret&sslmode=require", "postgresql://corvix@db/corvix?password=***&sslmode=require"},
      {"postgresql:///corvix?host=/run/postgresql", "postgresql:///corvix?host=/run/postgresql"},
      {"postgres://u:p%40ss@h/d", "postgres://u:***@h/d"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_EQ(redact_database_url(r.url), r.shown);
  }
}

TEST(SqlText, PlaceholdersBecomeSqlitesOutsideQuotes) {
  EXPECT_EQ(sqlite_placeholders("SELECT $1, '$2', \"$3\", $10"), "SELECT ?1, '$2', \"$3\", ?10");
}

}  // namespace

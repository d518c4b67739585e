// Allowances: which counters an answer takes, what is left, and the guard
// that gives back exactly the uses it took unless the answer delivered text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "api/allowance_guard.h"
#include "core/plans/allowance.h"
#include "store_support.h"

using namespace corvix::service;
using corvix::service::testing::run;

namespace {

TEST(Allowance, ChatCountersByMode) {
  using kinds = std::vector<allowance_kind>;
  const struct {
    std::string mode;
    kinds counters;
  } rows[] = {
      {"agent", {allowance_kind::agent}},
      {"code", {allowance_kind::code}},
      {"swarm", {allowance_kind::agent, allowance_kind::swarm}},
      {"", {allowance_kind::agent}},
      {"research", {allowance_kind::agent}},  // unknown modes behave as "agent"
      {"Code", {allowance_kind::agent}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    const auto counters = chat_counters(r.mode);
    EXPECT_EQ(kinds(counters.begin(), counters.end()), r.counters);
  }
}

TEST(Allowance, RemainingPerCounterNeverBelowZero) {
  const plan_allowance plan{.agent_credits = 10, .swarm_uses = 2, .code_credits = 5, .database_calls = 0};
  const plan_usage usage{.agent = 3, .code = 7, .swarm = 2, .database = 1};
  const struct {
    allowance_kind kind;
    std::int64_t left;
  } rows[] = {
      {allowance_kind::agent, 7},
      {allowance_kind::code, 0},  // more used than granted: nothing left, not a debt
      {allowance_kind::swarm, 0},
      {allowance_kind::database, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(counter_label(r.kind)));
    EXPECT_EQ(remaining(plan, usage, r.kind), r.left);
  }
}

TEST(Allowance, StoredScopeNamesStayPut) {
  // Counts already stored are found by these names.
  EXPECT_EQ(scope_name(daily_scope::guest), "guest");
  EXPECT_EQ(scope_name(daily_scope::account), "account");
  EXPECT_EQ(scope_name(daily_scope::api_key), "api_key");
}

// Each row on a fresh database: one guest network, one API key and one
// subscription, each counter with room for two uses. "before" are uses spent
// by earlier answers; then one guard's takes; "after" is what stays spent.
constexpr const char* day = "2026-01-01";
constexpr std::int64_t cycle = 0;
constexpr std::int64_t limit = 2;

// The store and the loop its calls run on (a guard gives back in the background).
struct fixture {
  boost::asio::io_context io;
  store::sqlite_database db{":memory:"};
  store::repository repo{db, io.get_executor()};
  fixture() { EXPECT_TRUE(run(io, repo.migrate()).has_value()); }
};

using step = void (*)(fixture&, allowance_guard&);
void take_guest(fixture& f, allowance_guard& g) { (void)run(f.io, g.take_daily(daily_scope::guest, "net", day, limit)); }
void take_key(fixture& f, allowance_guard& g) { (void)run(f.io, g.take_daily(daily_scope::api_key, "key", day, limit)); }
void take_agent(fixture& f, allowance_guard& g) { (void)run(f.io, g.take_plan("sub", cycle, allowance_kind::agent, limit)); }
void take_swarm(fixture& f, allowance_guard& g) { (void)run(f.io, g.take_plan("sub", cycle, allowance_kind::swarm, limit)); }

struct spent {
  std::int64_t guest = 0, key = 0, agent = 0, swarm = 0;
  friend bool operator==(const spent&, const spent&) = default;
  friend std::ostream& operator<<(std::ostream& out, const spent& s) {
    return out << "{guest " << s.guest << ", key " << s.key << ", agent " << s.agent << ", swarm " << s.swarm << "}";
  }
};

// What is spent once every background give-back has run.
spent spent_in(fixture& f) {
  f.io.restart();
  f.io.run();
  const auto plan = run(f.io, f.repo.usage("sub", cycle));
  return {run(f.io, f.repo.daily_used("guest", "net", day)), run(f.io, f.repo.daily_used("api_key", "key", day)), plan.agent,
          plan.swarm};
}

// A database with the subscription the plan counters belong to.
void add_subscription(fixture& f) {
  const auto user = run(f.io, f.repo.upsert_google_user({"sub-1", "a@example.com", "A", "", true}, 0));
  run(f.io, f.repo.create_subscription({"sub", user.id, "tavin", "monthly", "active", "dev", std::nullopt, 0, 10'000, 0}));
}

void spend(fixture& f, const spent& uses) {
  allowance_guard earlier(f.repo);
  for (int i = 0; i < uses.guest; ++i) take_guest(f, earlier);
  for (int i = 0; i < uses.key; ++i) take_key(f, earlier);
  for (int i = 0; i < uses.agent; ++i) take_agent(f, earlier);
  for (int i = 0; i < uses.swarm; ++i) take_swarm(f, earlier);
  earlier.keep();
}

TEST(AllowanceGuard, GivesBackExactlyWhatItTookUnlessKept) {
  const struct {
    std::string name;
    spent before;
    std::vector<step> steps;
    bool keep;
    spent after;
  } rows[] = {
      {"a kept guest message stays spent", {}, {take_guest}, true, {.guest = 1}},
      {"a guest message without text goes back", {}, {take_guest}, false, {}},
      {"a key's cap and a plan credit go back together", {}, {take_key, take_agent}, false, {}},
      {"a key's cap and a plan credit stay spent together", {}, {take_key, take_agent}, true, {.key = 1, .agent = 1}},
      {"a credit taken before a used-up swarm counter goes back", {.swarm = 2}, {take_agent, take_swarm}, false,
       {.swarm = 2}},
      {"a used-up key cap takes nothing, so gives nothing back", {.key = 2}, {take_key, take_agent}, false, {.key = 2}},
      {"uses spent by other answers are never given back", {.guest = 1, .agent = 1}, {take_guest, take_agent}, false,
       {.guest = 1, .agent = 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fixture f;
    add_subscription(f);
    spend(f, r.before);
    {
      allowance_guard guard(f.repo);
      for (const step s : r.steps) s(f, guard);
      if (r.keep) guard.keep();
    }
    EXPECT_EQ(spent_in(f), r.after);
  }
}

TEST(AllowanceGuard, GivingBackTwiceGivesBackOnce) {
  fixture f;
  spend(f, {.guest = 1});
  allowance_guard guard(f.repo);
  ASSERT_EQ(run(f.io, guard.take_daily(daily_scope::guest, "net", day, limit)), 0);
  guard.give_back();
  guard.give_back();
  EXPECT_EQ(spent_in(f), spent{.guest = 1});
}

}  // namespace

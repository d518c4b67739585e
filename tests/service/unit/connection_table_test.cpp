// The connection caps: who is shed when a cap is reached, and who is refused.
#include <gtest/gtest.h>

#include <vector>

#include "net/connection_table.h"
#include "net/log.h"

using namespace corvix::service::net;
using namespace std::chrono_literals;

namespace {

// Admits connections and records which were shed, by the order they came.
struct rig {
  explicit rig(connection_table::caps caps) : table(caps) {}
  connection_table table;
  std::vector<std::shared_ptr<tracked_connection>> open;
  std::vector<int> shed;
  connection_table::clock::time_point t0{};

  // Admits connection number `open.size()`, idle since `at`; false when refused.
  bool connect(const std::string& network, std::chrono::seconds at, bool idle = true) {
    auto c = table.admit(network, t0 + at);
    if (!c) return false;
    const int n = static_cast<int>(open.size());
    c->on_shed([this, n] { shed.push_back(n); });
    c->set_idle(false, t0 + at);
    if (idle) c->set_idle(true, t0 + at);
    open.push_back(std::move(c));
    return true;
  }
};

}  // namespace

TEST(ConnectionTable, ANetworkAtItsCapShedsItsOwnOldestIdleConnection) {
  rig r({10, 3});
  ASSERT_TRUE(r.connect("a", 1s));
  ASSERT_TRUE(r.connect("b", 2s));  // older than every later one of "a"
  ASSERT_TRUE(r.connect("a", 3s));
  ASSERT_TRUE(r.connect("a", 4s));
  ASSERT_TRUE(r.connect("a", 5s));
  EXPECT_EQ(r.shed, std::vector<int>{0}) << "the oldest of a, not b";
  EXPECT_EQ(r.table.from("a"), 3u);
  EXPECT_EQ(r.table.from("b"), 1u);
  EXPECT_TRUE(r.open[0]->shed());
}

TEST(ConnectionTable, BusyConnectionsAreNeverShedAndTheNewcomerIsRefused) {
  rig r({10, 2});
  ASSERT_TRUE(r.connect("a", 1s, false));
  ASSERT_TRUE(r.connect("a", 2s, false));
  EXPECT_FALSE(r.connect("a", 3s));
  EXPECT_TRUE(r.shed.empty());
  EXPECT_TRUE(r.connect("b", 3s)) << "another network still gets in";
  // Once one of them waits for its next request, it makes room.
  r.open[1]->set_idle(true, r.t0 + 4s);
  EXPECT_TRUE(r.connect("a", 5s));
  EXPECT_EQ(r.shed, std::vector<int>{1});
}

TEST(ConnectionTable, TheTotalCapShedsTheLongestIdleOfAll) {
  rig r({3, 10});
  ASSERT_TRUE(r.connect("a", 5s));
  ASSERT_TRUE(r.connect("b", 1s));
  ASSERT_TRUE(r.connect("c", 3s));
  ASSERT_TRUE(r.connect("d", 6s));
  EXPECT_EQ(r.shed, std::vector<int>{1});
  EXPECT_EQ(r.table.size(), 3u);
  // Idle time counts from the end of the last request, not from the accept.
  r.open[0]->set_idle(false, r.t0 + 7s);
  r.open[0]->set_idle(true, r.t0 + 8s);
  ASSERT_TRUE(r.connect("e", 9s));
  EXPECT_EQ(r.shed, (std::vector<int>{1, 2}));
}

// Connections that sent a head and then stall in their body held every slot
// of their network: they must make room too, but only after idle ones, and
// the longest stalled first.
TEST(ConnectionTable, AStalledBodyIsShedWhenNothingIsIdle) {
  using phase = tracked_connection::phase;
  rig r({10, 3});
  ASSERT_TRUE(r.connect("a", 1s, false));
  ASSERT_TRUE(r.connect("a", 2s, false));
  ASSERT_TRUE(r.connect("a", 3s, false));
  r.open[0]->set_phase(phase::waiting_body, r.t0 + 4s);
  r.open[1]->set_phase(phase::waiting_body, r.t0 + 3s);
  ASSERT_TRUE(r.connect("a", 5s, false)) << "a stalled body makes room";
  EXPECT_EQ(r.shed, std::vector<int>{1}) << "the one waiting longest";

  // An idle connection goes before an older stalled body.
  r.open[2]->set_idle(true, r.t0 + 6s);
  ASSERT_TRUE(r.connect("a", 7s, false));
  EXPECT_EQ(r.shed, (std::vector<int>{1, 2}));

  // Bytes that arrive end the wait: a body in progress is busy again.
  r.open[0]->set_phase(phase::busy, r.t0 + 8s);
  EXPECT_FALSE(r.connect("a", 9s));
}

TEST(ConnectionTable, EndedConnectionsLeaveAndSheddingAllEmptiesIt) {
  rig r({10, 10});
  ASSERT_TRUE(r.connect("a", 1s));
  ASSERT_TRUE(r.connect("a", 2s, false));
  r.open[0].reset();
  EXPECT_EQ(r.table.from("a"), 1u);
  EXPECT_TRUE(r.table.shed_oldest_idle() == false) << "the one left is busy";
  r.table.shed_all();
  EXPECT_EQ(r.table.size(), 0u);
  EXPECT_EQ(r.table.from("a"), 0u);
  EXPECT_EQ(r.shed, std::vector<int>{1});
}

TEST(ThrottledLog, OneLinePerIntervalThenTheCountLeftOut) {
  throttled_log log(10s);
  const throttled_log::clock::time_point t0{};
  EXPECT_EQ(log.line("accept failed", t0), "accept failed");
  EXPECT_EQ(log.line("accept failed", t0 + 1s), "");
  EXPECT_EQ(log.line("accept failed", t0 + 9s), "");
  EXPECT_EQ(log.line("accept failed", t0 + 10s), "accept failed (2 more like it left out)");
  EXPECT_EQ(log.line("accept failed", t0 + 30s), "accept failed");
}

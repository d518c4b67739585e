// Spreading requests over several model servers: least in flight first,
// caps, rests that grow and end with one probe, and the server list setting.
#include <gtest/gtest.h>

#include "core/models/server_pool.h"

using namespace corvix::service;
using namespace std::chrono_literals;

namespace {
// An hour past the clock's zero, so that a default time_point, which stands for no rest, lies well
// before it.
const auto t0 = server_pool::clock::time_point{} + 1h;

// The first rest lasts 2 seconds and the longest 60.
server_pool three(std::size_t cap = 2) { return server_pool({"http://a", "http://b", "http://c"}, cap, 2s, 60s); }
}  // namespace

TEST(ServerPool, SpreadsOverTheLeastBusyAndStopsAtTheCaps) {
  auto pool = three(2);
  std::vector<std::size_t> order;
  for (int i = 0; i < 6; ++i) order.push_back(*pool.acquire(t0));
  // Among equally busy servers the lowest index is taken, which gives 0, 1, 2 and then the same
  // round again until each holds two.
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 0, 1, 2}));
  EXPECT_FALSE(pool.acquire(t0).has_value()) << "every server at its cap";
  auto why = pool.why_none(t0);
  EXPECT_FALSE(why.all_resting);
  EXPECT_EQ(why.retry_after, 1s);
  pool.release(1, true, t0);
  EXPECT_EQ(pool.acquire(t0), 1u) << "the freed place is taken";
}

// Per-server caps of 1,000 would let requests open more sockets than the
// process may hold; the total cap stops them all together, across servers.
TEST(ServerPool, TheTotalCapHoldsAcrossServers) {
  auto pool = three(1000);
  // The servers could take 3,000 requests between them, so only the total of 4 can be what stops
  // the fifth.
  pool.cap_total(4);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.acquire(t0).has_value());
  EXPECT_FALSE(pool.acquire(t0).has_value());
  EXPECT_EQ(pool.in_flight(), 4u);
  EXPECT_FALSE(pool.why_none(t0).all_resting) << "busy, not resting: 503 with a short Retry-After";
  pool.release(0, false, t0);  // a failure frees its place too
  EXPECT_EQ(pool.in_flight(), 3u);
  // Server 0 rests after its failure, but the place it gave back counts for the whole pool, so
  // another server can take the request.
  EXPECT_TRUE(pool.acquire(t0).has_value());
  EXPECT_FALSE(pool.acquire(t0).has_value());
}

TEST(ServerPool, AFailedServerRestsThenTakesOneProbe) {
  auto pool = three();
  ASSERT_EQ(pool.acquire(t0), 0u);
  pool.release(0, false, t0);
  EXPECT_EQ(pool.servers()[0].resting_until, t0 + 2s);
  // Each request is released at once, so servers 1 and 2 are idle again on every turn and only the
  // rest keeps server 0 out.
  for (int i = 0; i < 4; ++i) {
    auto got = pool.acquire(t0 + 1s);
    ASSERT_TRUE(got.has_value());
    EXPECT_NE(*got, 0u) << "a resting server gets nothing";
    pool.release(*got, true, t0 + 1s);
  }
  // Its rest over, the server is probed by one request at a time.
  auto probe_at = t0 + 2s;
  // A rest ends at resting_until itself, not after it. All three servers are idle then, and the
  // lowest index gets the request.
  auto probe = pool.acquire(probe_at);
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(*probe, 0u);
  pool.release(*probe, false, probe_at);
  EXPECT_EQ(pool.servers()[0].resting_until, probe_at + 4s) << "a failed probe rests it longer";
  probe = pool.acquire(probe_at + 4s, 1);
  ASSERT_TRUE(probe.has_value());
  pool.release(*probe, true, probe_at + 4s);
  EXPECT_EQ(pool.servers()[*probe].failures_in_a_row, 0);
}

TEST(ServerPool, RestsGrowUpToTheLongest) {
  server_pool pool({"http://a", "http://b"}, 4, 2s, 60s);
  auto now = t0;
  std::vector<server_pool::clock::duration> rests;
  for (int i = 0; i < 7; ++i) {
    // The second argument names a server to avoid. With server 1 ruled out, each turn has to go to
    // server 0.
    auto got = pool.acquire(now, 1);
    ASSERT_EQ(got, 0u);
    pool.release(*got, false, now);
    rests.push_back(pool.servers()[0].resting_until - now);
    // Time moves on to the end of the rest, otherwise the next acquire would find no server.
    now = pool.servers()[0].resting_until;
  }
  // Each failure in a row doubles the rest: 2, 4, 8, 16, 32. The next would be 64 and is held at
  // 60.
  EXPECT_EQ(rests, (std::vector<server_pool::clock::duration>{2s, 4s, 8s, 16s, 32s, 60s, 60s}));
}

TEST(ServerPool, AvoidsTheServerThatJustFailedAndSaysWhenAllRest) {
  server_pool pool({"http://a", "http://b"}, 4, 2s, 60s);
  ASSERT_EQ(pool.acquire(t0), 0u);
  pool.release(0, false, t0);
  EXPECT_EQ(pool.acquire(t0, 1), std::nullopt) << "the other server is the one to avoid, the first rests";
  ASSERT_EQ(pool.acquire(t0), 1u);
  pool.release(1, false, t0 + 500ms);
  auto why = pool.why_none(t0 + 500ms);
  EXPECT_TRUE(why.all_resting);
  // Server 0 rests until t0 + 2 s and server 1 until t0 + 2.5 s. The earlier end counts, and
  // rounding down would send clients back too soon.
  EXPECT_EQ(why.retry_after, 2s) << "the first rest ends 1.5 s on, rounded up";
}

// With no other server to turn to, a rest would only refuse requests, so failures are not even
// counted for a lone server.
TEST(ServerPool, ALoneServerNeverRests) {
  server_pool pool({"http://a"}, 4, 2s, 60s);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pool.acquire(t0), 0u);
    pool.release(0, false, t0);
  }
  EXPECT_EQ(pool.servers()[0].resting_until, server_pool::clock::time_point{});
  EXPECT_EQ(pool.servers()[0].failures_in_a_row, 0);
  EXPECT_EQ(pool.acquire(t0), 0u);
  EXPECT_EQ(pool.acquire(t0), 0u) << "no probe limit either";
}

TEST(ServerPool, ListSetting) {
  const struct {
    const char* text;
    std::vector<std::string> urls;
    bool ok;
  } rows[] = {
      {"https://a/v1", {"https://a/v1"}, true},
      {" http://a:8000/v1/ , https://b/v1,,", {"http://a:8000/v1", "https://b/v1"}, true},
      {"", {}, true},
      {"http://a, ftp://b", {}, false},
      {"a.example/v1", {}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    auto got = parse_server_list(r.text);
    EXPECT_EQ(got.error.empty(), r.ok) << got.error;
    EXPECT_EQ(got.urls, r.urls);
  }
}

// The bytes of request bodies held at once across connections.
#include <gtest/gtest.h>

#include <optional>

#include "net/body_budget.h"

using corvix::service::net::body_budget;

TEST(BodyBudget, HoldsGrowWithinTheCapAndGiveBackWhatTheyTook) {
  body_budget budget(100);
  // An optional holder lets the test end this hold midway with reset().
  std::optional<body_budget::hold> a(std::in_place, budget);
  body_budget::hold b(budget);
  EXPECT_TRUE(a->grow_to(60));
  EXPECT_TRUE(a->grow_to(40)) << "never shrinks below what it took";
  EXPECT_EQ(budget.held(), 60u);
  // The first hold has 60 of the 100, so 41 more would make 101. The refusal must leave the total
  // alone, or the grow to 40 below would fail.
  EXPECT_FALSE(b.grow_to(41)) << "past the cap";
  EXPECT_EQ(b.taken(), 0u) << "a refused grow takes nothing";
  EXPECT_TRUE(b.grow_to(40));
  EXPECT_EQ(budget.held(), 100u);
  EXPECT_FALSE(b.grow_to(41));
  a.reset();
  EXPECT_EQ(budget.held(), 40u) << "an ended hold gives back all it took";
  EXPECT_TRUE(b.grow_to(100));
  // With 100 held, adding the largest size_t would wrap round to 99 and look as if it fitted.
  EXPECT_FALSE(b.grow_to(static_cast<std::size_t>(-1))) << "no overflow past the cap";
  b.release();
  EXPECT_EQ(budget.held(), 0u) << "a released hold gives back at once";
}

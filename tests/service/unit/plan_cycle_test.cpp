// Allowance cycles: monthly from the start day, clamped in short months.
#include <gtest/gtest.h>

#include <chrono>

#include "core/plans/plan_cycle.h"
#include "core/requests/http_rules.h"

using namespace corvix::service;

namespace {
// Gives a UTC date and hour as milliseconds since 1970, the unit that add_months and cycle_start
// work in.
std::int64_t at(int y, unsigned m, unsigned d, int hour = 0) {
  using namespace std::chrono;
  // The variable day hides the chrono type of that name from its own declaration on, so the type
  // is written out in full.
  sys_days day = year_month_day{year{y}, month{m}, std::chrono::day{d}};
  return duration_cast<milliseconds>((day + hours(hour)).time_since_epoch()).count();
}
}  // namespace

// The day of the month is clamped only in the target month: 31 January plus two months is 31
// March, not 28 March by way of February. The hour is kept.
TEST(PlanCycle, AddMonths) {
  struct row {
    std::int64_t start;
    int months;
    std::int64_t expected;
  } rows[] = {
      {at(2026, 1, 15, 9), 1, at(2026, 2, 15, 9)},
      {at(2026, 1, 31), 1, at(2026, 2, 28)},
      {at(2028, 1, 31), 1, at(2028, 2, 29)},
      {at(2026, 1, 31), 2, at(2026, 3, 31)},
      {at(2026, 11, 30), 3, at(2027, 2, 28)},
      {at(2026, 5, 10), 12, at(2027, 5, 10)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(iso_time(r.start) + " +" + std::to_string(r.months));
    EXPECT_EQ(add_months(r.start, r.months), r.expected);
  }
}

// A cycle turns at the hour of the start, here 12:00. On 31 March at 11:00 the cycle of 28
// February still runs, and at 12:00 the next begins. A time before the start gives the start
// itself.
TEST(PlanCycle, CycleStart) {
  const auto start = at(2026, 1, 31, 12);
  EXPECT_EQ(cycle_start(start, start - 1000), start);
  EXPECT_EQ(cycle_start(start, start), start);
  EXPECT_EQ(cycle_start(start, at(2026, 2, 27)), start);
  EXPECT_EQ(cycle_start(start, at(2026, 2, 28, 12)), at(2026, 2, 28, 12));
  EXPECT_EQ(cycle_start(start, at(2026, 3, 31, 11)), at(2026, 2, 28, 12));
  EXPECT_EQ(cycle_start(start, at(2026, 3, 31, 12)), at(2026, 3, 31, 12));
  EXPECT_EQ(cycle_start(start, at(2026, 12, 31, 13)), at(2026, 12, 31, 12));
}

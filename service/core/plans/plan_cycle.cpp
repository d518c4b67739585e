/*
 * Does calendar arithmetic on UTC millisecond timestamps to find where an allowance cycle begins.
 */
#include "core/plans/plan_cycle.h"

#include <chrono>

namespace corvix::service {

std::int64_t add_months(std::int64_t start_ms, int months) {
  using namespace std::chrono;
  sys_time<milliseconds> t{milliseconds(start_ms)};
  // Rounds down even before 1970, so the time of day is never negative.
  auto day = floor<days>(t);
  auto time_of_day = t - day;
  year_month_day ymd{day};
  year_month ym = year_month{ymd.year(), ymd.month()} + std::chrono::months(months);
  auto last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
  // January 31 plus one month gives February 28, or 29 in a leap year.
  auto d = ymd.day() > last ? last : ymd.day();
  sys_days target = year_month_day{ym.year(), ym.month(), d};
  return duration_cast<milliseconds>((target + time_of_day).time_since_epoch()).count();
}

std::int64_t cycle_start(std::int64_t period_start_ms, std::int64_t now_ms) {
  if (now_ms <= period_start_ms) return period_start_ms;
  // Months elapsed, estimated from the average month and corrected either way.
  int k = static_cast<int>((now_ms - period_start_ms) / (2'629'746'000LL));
  while (k > 0 && add_months(period_start_ms, k) > now_ms) --k;
  while (add_months(period_start_ms, k + 1) <= now_ms) ++k;
  // Counted from the original start, not from the previous cycle, so a 31st clamped in February is
  // the 31st again in March.
  return add_months(period_start_ms, k);
}

}  // namespace corvix::service

// Allowance cycles. A plan's allowance resets every month from the day its
// period started, for monthly and annual billing alike; a start on the 31st
// resets on the last day of shorter months.
#pragma once

#include <cstdint>

namespace corvix::service {

// `start` moved forward by `months` calendar months (UTC), keeping the time of
// day; the day is clamped to the target month's length.
[[nodiscard]] std::int64_t add_months(std::int64_t start_ms, int months);

// The start of the cycle that contains `now` (never before `period_start`).
[[nodiscard]] std::int64_t cycle_start(std::int64_t period_start_ms, std::int64_t now_ms);

}  // namespace corvix::service

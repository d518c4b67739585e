#include "api/allowance_guard.h"

#include <exception>

#include "net/log.h"

namespace corvix::service {

std::optional<std::int64_t> allowance_guard::take_daily(daily_scope scope, const std::string& subject,
                                                        const std::string& day, std::int64_t limit) {
  auto left = repo_.consume_daily(std::string(scope_name(scope)), subject, day, limit);
  if (left) taken_.emplace_back(daily_use{scope, subject, day});
  return left;
}

std::optional<std::int64_t> allowance_guard::take_plan(const std::string& subscription, std::int64_t cycle_start,
                                                       allowance_kind kind, std::int64_t limit) {
  auto left = repo_.consume_plan(subscription, cycle_start, kind, limit);
  if (left) taken_.emplace_back(plan_use{subscription, cycle_start, kind});
  return left;
}

void allowance_guard::give_back() noexcept {
  if (kept_) return;
  // Each use goes back on its own, so one failure does not keep the others.
  for (const auto& use : taken_) {
    try {
      if (const auto* daily = std::get_if<daily_use>(&use)) {
        repo_.release_daily(std::string(scope_name(daily->scope)), daily->subject, daily->day);
      } else {
        const auto& plan = std::get<plan_use>(use);
        repo_.release_plan(plan.subscription, plan.cycle_start, plan.kind);
      }
    } catch (const std::exception& e) {
      net::log_line(std::string("giving back an allowance use failed: ") + e.what());
    } catch (...) {
      net::log_line("giving back an allowance use failed");
    }
  }
  taken_.clear();
}

}  // namespace corvix::service

/*
 * Counts uses against daily and plan limits through the repository and remembers each successful
 * take, so that exactly those can be released later. Both take methods add to one list, and
 * give_back hands that list to a background coroutine that releases its entries one by one.
 */
#include "api/allowance_guard.h"

#include <exception>

#include "net/log.h"

namespace corvix::service {

boost::asio::awaitable<std::optional<std::int64_t>> allowance_guard::take_daily(daily_scope scope,
                                                                                const std::string& subject,
                                                                                const std::string& day,
                                                                                std::int64_t limit) {
  auto left = co_await repo_.consume_daily(std::string(scope_name(scope)), subject, day, limit);
  // This tests for a value, not for a nonzero one: taking the last use leaves 0 and is still
  // recorded. A refused take is not, since its release would return a use never taken.
  if (left) taken_.emplace_back(daily_use{scope, subject, day});
  co_return left;
}

boost::asio::awaitable<std::optional<std::int64_t>> allowance_guard::take_plan(const std::string& subscription,
                                                                               std::int64_t cycle_start,
                                                                               allowance_kind kind, std::int64_t limit) {
  auto left = co_await repo_.consume_plan(subscription, cycle_start, kind, limit);
  if (left) taken_.emplace_back(plan_use{subscription, cycle_start, kind});
  co_return left;
}

namespace {
// Each use goes back on its own, so one failure does not keep the others.
boost::asio::awaitable<void> give_back_all(store::repository& repo, std::vector<std::variant<allowance_guard::daily_use, allowance_guard::plan_use>> uses) {
  for (const auto& use : uses) {
    try {
      if (const auto* daily = std::get_if<allowance_guard::daily_use>(&use)) {
        co_await repo.release_daily(std::string(scope_name(daily->scope)), daily->subject, daily->day);
      } else {
        const auto& plan = std::get<allowance_guard::plan_use>(use);
        co_await repo.release_plan(plan.subscription, plan.cycle_start, plan.kind);
      }
    } catch (const std::exception& e) {
      net::log_line(std::string("giving back an allowance use failed: ") + e.what());
    }
  }
}
}  // namespace

void allowance_guard::give_back() noexcept {
  if (kept_ || taken_.empty()) return;
  try {
    // The list moves into the coroutine's own parameter because the guard may be gone before the
    // work runs. The repository is held by reference and must outlive it.
    repo_.in_background(give_back_all(repo_, std::move(taken_)));
  } catch (const std::exception& e) {
    net::log_line(std::string("giving back an allowance use failed: ") + e.what());
  }
  // A second call, such as the destructor's after an explicit one, finds nothing to release.
  taken_.clear();
}

}  // namespace corvix::service

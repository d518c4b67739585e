// The uses one answer takes from the caller's allowances, and giving them
// back. A take counts one use only while its counter is below the limit (in
// one statement, so two requests never both take the last use). Unless the
// guard is kept, every use it took goes back when it is destroyed: a request
// refused after a first take, a model that fails to start, and an answer
// that ends without any text cost nothing. The giving back runs as the
// store's background work (a destructor cannot wait for the database).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/plans/allowance.h"
#include "store/repository.h"

namespace corvix::service {

class allowance_guard {
 public:
  explicit allowance_guard(store::repository& repo) : repo_(repo) {}
  ~allowance_guard() { give_back(); }
  allowance_guard(const allowance_guard&) = delete;
  allowance_guard& operator=(const allowance_guard&) = delete;

  // One use of a daily allowance: the uses left after it, or std::nullopt
  // (nothing taken) when it was used up.
  [[nodiscard]] boost::asio::awaitable<std::optional<std::int64_t>> take_daily(daily_scope scope, const std::string& subject,
                                                       const std::string& day, std::int64_t limit);
  // One use of a plan counter in the cycle starting at `cycle_start`: the
  // uses left after it, or std::nullopt (nothing taken) when it was used up.
  [[nodiscard]] boost::asio::awaitable<std::optional<std::int64_t>> take_plan(const std::string& subscription, std::int64_t cycle_start,
                                                      allowance_kind kind, std::int64_t limit);

  // The answer delivered text: the uses taken stay spent.
  void keep() noexcept { kept_ = true; }
  // Gives back every use taken so far, unless kept, in the background; a
  // failure of the store is logged, never thrown (this runs in destructors).
  void give_back() noexcept;

  struct daily_use {
    daily_scope scope;
    std::string subject, day;
  };
  struct plan_use {
    std::string subscription;
    std::int64_t cycle_start;
    allowance_kind kind;
  };

 private:
  store::repository& repo_;
  std::vector<std::variant<daily_use, plan_use>> taken_;
  bool kept_ = false;
};

}  // namespace corvix::service

// Allowances: what an answer costs the caller and what is left. Daily
// allowances count messages per UTC day (a guest's per network, an account's
// without a plan per account, an API key's optional cap per key); a plan's
// counters count per allowance cycle of its subscription. Taking and giving
// back happen in api/allowance_guard.h; this unit only decides.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/plans/catalog.h"

namespace corvix::service {

// analytics_bytes is no allowance of messages but a budget: the bytes of
// analytics events stored per network and day; key_creations counts the API
// keys an account created that day.
enum class daily_scope { guest, account, api_key, analytics_bytes, key_creations };

// The name a daily allowance is stored under. Stored data: a name never
// changes, or every count of that scope would start again from zero.
[[nodiscard]] std::string_view scope_name(daily_scope scope);

// The counters of one allowance cycle of a subscription.
enum class allowance_kind { agent, code, swarm, database };
struct plan_usage {
  std::int64_t agent = 0, code = 0, swarm = 0, database = 0;
};

// What the plan grants of a counter per cycle, and how much of it is used.
[[nodiscard]] std::int64_t granted(const plan_allowance& plan, allowance_kind kind);
[[nodiscard]] std::int64_t used(const plan_usage& usage, allowance_kind kind);
// What is left of a counter; never below zero (a plan that grants less than
// was already used this cycle has nothing left, not a debt).
[[nodiscard]] std::int64_t remaining(const plan_allowance& plan, const plan_usage& usage, allowance_kind kind);

// How a counter is named when it is used up: "This period's <label> are used up."
[[nodiscard]] std::string_view counter_label(allowance_kind kind);

// The plan counters one chat answer in `mode` takes, in the order they are
// taken: Code credits for "code", Agent credits for every other mode, and a
// Swarm use besides for "swarm".
[[nodiscard]] std::span<const allowance_kind> chat_counters(std::string_view mode);

}  // namespace corvix::service

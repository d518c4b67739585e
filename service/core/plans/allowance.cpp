/*
 * Answers questions about allowances from constant tables, with no state of its own. One table
 * ties each plan counter to its grant, its use and its label, so the lookups by kind share a
 * single row search; another maps chat modes to the counters they take.
 */
#include "core/plans/allowance.h"

#include <algorithm>
#include <array>

namespace corvix::service {
namespace {

// Each counter once: its grant in the plan, its use in the cycle, its name.
struct counter_row {
  allowance_kind kind;
  // Pointers to members let one row pick the right field from whichever plan and usage are passed
  // in.
  int plan_allowance::*grant;
  std::int64_t plan_usage::*use;
  std::string_view label;
};
constexpr std::array<counter_row, 4> counter_rows{{
    {allowance_kind::agent, &plan_allowance::agent_credits, &plan_usage::agent, "Agent credits"},
    {allowance_kind::code, &plan_allowance::code_credits, &plan_usage::code, "corvix Code credits"},
    {allowance_kind::swarm, &plan_allowance::swarm_uses, &plan_usage::swarm, "Swarm uses"},
    {allowance_kind::database, &plan_allowance::database_calls, &plan_usage::database, "database calls"},
}};

// The result of the search is dereferenced unchecked, so every allowance_kind needs a row: add the
// row together with the enumerator.
const counter_row& row_of(allowance_kind kind) {
  return *std::ranges::find(counter_rows, kind, &counter_row::kind);
}

// Indexed by the enumerator's value, so the order must match daily_scope.
constexpr std::array<std::string_view, 5> scope_names{"guest", "account", "api_key", "analytics_bytes", "key_creations"};

// Modes with counters of their own; every other mode takes Agent credits.
constexpr allowance_kind agent_credit[] = {allowance_kind::agent};
constexpr allowance_kind code_credit[] = {allowance_kind::code};
constexpr allowance_kind agent_credit_and_swarm_use[] = {allowance_kind::agent, allowance_kind::swarm};
struct mode_row {
  std::string_view mode;
  // Points at the constant arrays above, which live as long as the program, so chat_counters() can
  // hand the span out.
  std::span<const allowance_kind> counters;
};
constexpr std::array<mode_row, 2> mode_rows{{
    {"code", code_credit},
    {"swarm", agent_credit_and_swarm_use},
}};

}  // namespace

std::string_view scope_name(daily_scope scope) { return scope_names[static_cast<std::size_t>(scope)]; }

std::int64_t granted(const plan_allowance& plan, allowance_kind kind) { return plan.*row_of(kind).grant; }

std::int64_t used(const plan_usage& usage, allowance_kind kind) { return usage.*row_of(kind).use; }

std::int64_t remaining(const plan_allowance& plan, const plan_usage& usage, allowance_kind kind) {
  // A grant of 100 with 130 used gives 0, not -30.
  return std::max<std::int64_t>(0, granted(plan, kind) - used(usage, kind));
}

std::string_view counter_label(allowance_kind kind) { return row_of(kind).label; }

std::span<const allowance_kind> chat_counters(std::string_view mode) {
  const auto* found = std::ranges::find(mode_rows, mode, &mode_row::mode);
  return found != mode_rows.end() ? found->counters : std::span<const allowance_kind>(agent_credit);
}

}  // namespace corvix::service

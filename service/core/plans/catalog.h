// The product tables the service needs, read from the catalog files embedded at
// build time (catalog/models.json and catalog/plans.json): the four model ids,
// the reasoning, speed and mode ids, and the plans with their allowances.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvix::service {

struct model_info {
  std::string id, label, detail;
};

struct mode_info {
  std::string id, label;
};

// What a plan grants per allowance cycle (a month; annual billing gives the
// same monthly allowance).
struct plan_allowance {
  int agent_credits = 0;
  int swarm_uses = 0;
  int code_credits = 0;
  int database_calls = 0;
};

struct plan_price {
  double price = 0;  // per month
  double due = 0;    // charged at checkout
};

struct plan_info {
  std::string id, label;
  plan_price monthly, annual;
  plan_allowance allowance;
  bool account_only = false;  // the test-access plan
};

struct catalog {
  std::vector<model_info> models;
  std::vector<std::string> thinking_ids;
  std::string default_thinking;
  std::vector<std::string> speed_ids;
  std::string default_speed;
  std::vector<mode_info> modes;
  std::vector<plan_info> plans;  // display order, then the test-access plan

  [[nodiscard]] const model_info* find_model(std::string_view id) const;
  [[nodiscard]] const mode_info* find_mode(std::string_view id) const;
  [[nodiscard]] const plan_info* find_plan(std::string_view id) const;
  [[nodiscard]] bool has_thinking(std::string_view id) const;
  [[nodiscard]] bool has_speed(std::string_view id) const;
};

// Parses the two catalog texts; throws std::runtime_error when they do not have
// the expected shape (they are part of the build, so this is a build fault).
[[nodiscard]] catalog parse_catalog(std::string_view models_json, std::string_view plans_json);

// The catalog compiled into the program.
[[nodiscard]] const catalog& built_in_catalog();

// "25×" -> 25; the plan table writes corvix Code credits as a multiple.
[[nodiscard]] std::optional<int> parse_multiple(std::string_view text);

}  // namespace corvix::service

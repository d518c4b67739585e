/*
 * Turns the two embedded JSON texts into one catalog and looks entries up in it by id. Parsing
 * either gives a full catalog or throws; the test plan comes last because it copies the allowance
 * of a plan already read. The built-in catalog is parsed on first use and shared from then on.
 */
#include "core/plans/catalog.h"

#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace corvix::service {
namespace embedded {
// Constants at namespace scope are local to their file by default; extern makes these names refer
// to definitions elsewhere.
extern const std::string_view models_json;
extern const std::string_view plans_json;
}  // namespace embedded

namespace {
using nlohmann::json;

// A number written as 5.0 is refused too, since the JSON library reads it as a float.
int whole(const json& j, const char* key) {
  if (!j.contains(key) || !j.at(key).is_number_integer()) throw std::runtime_error(std::string("plan member ") + key + " must be a whole number");
  return j.at(key).get<int>();
}

plan_price price(const json& j) { return plan_price{j.at("price").get<double>(), j.at("due").get<double>()}; }
}  // namespace

// The sign must follow the digits directly and end the text: "5×" gives 5, while "5", "5 x" and
// "-5x" give nothing, as does a number too large for int.
std::optional<int> parse_multiple(std::string_view text) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || p == text.data() || v < 0) return std::nullopt;
  std::string_view rest(p, text.data() + text.size() - p);
  if (rest != "\xC3\x97" && rest != "x") return std::nullopt;  // "×" in UTF-8, or a plain x
  return v;
}

// The pointer leads into the catalog's own vector: it holds only while that catalog lives and its
// list is not changed. The other two find methods work alike.
const model_info* catalog::find_model(std::string_view id) const {
  for (const auto& m : models)
    if (m.id == id) return &m;
  return nullptr;
}

const mode_info* catalog::find_mode(std::string_view id) const {
  for (const auto& m : modes)
    if (m.id == id) return &m;
  return nullptr;
}

const plan_info* catalog::find_plan(std::string_view id) const {
  for (const auto& p : plans)
    if (p.id == id) return &p;
  return nullptr;
}

bool catalog::has_thinking(std::string_view id) const {
  for (const auto& t : thinking_ids)
    if (t == id) return true;
  return false;
}

bool catalog::has_speed(std::string_view id) const {
  for (const auto& t : speed_ids)
    if (t == id) return true;
  return false;
}

catalog parse_catalog(std::string_view models_text, std::string_view plans_text) {
  catalog c;
  try {
    auto m = json::parse(models_text);
    for (const auto& e : m.at("models")) c.models.push_back({e.at("id"), e.at("label"), e.at("detail")});
    for (const auto& e : m.at("thinking").at("options")) c.thinking_ids.push_back(e.at("id"));
    c.default_thinking = m.at("thinking").at("default");
    for (const auto& e : m.at("speed").at("options")) c.speed_ids.push_back(e.at("id"));
    c.default_speed = m.at("speed").at("default");
    for (const auto& e : m.at("modes")) c.modes.push_back({e.at("id"), e.at("label")});

    auto p = json::parse(plans_text);
    const int code_unit = whole(p, "codeCreditUnit");
    for (const auto& e : p.at("plans")) {
      plan_info plan;
      plan.id = e.at("id");
      plan.label = e.at("label");
      plan.monthly = price(e.at("monthly"));
      plan.annual = price(e.at("annual"));
      const auto& b = e.at("benefits");
      auto multiple = parse_multiple(b.at("codeCredits").get<std::string>());
      if (!multiple) throw std::runtime_error("codeCredits must read like \"5×\"");
      // Filled by position, so the order must follow the fields of plan_allowance. The multiple
      // becomes credits here: "5×" with a unit of 100 would give 500.
      plan.allowance = {whole(b, "agentCredits"), whole(b, "swarmUses"), *multiple * code_unit, whole(b, "databaseCalls")};
      c.plans.push_back(std::move(plan));
    }
    const auto& t = p.at("testPlan");
    plan_info test;
    test.id = t.at("id");
    test.label = t.at("label");
    test.monthly = {t.at("price").get<double>(), t.at("price").get<double>()};
    test.annual = test.monthly;
    test.account_only = true;
    std::string grants = t.at("grantsPlanOf");
    const plan_info* base = c.find_plan(grants);
    if (!base) throw std::runtime_error("testPlan.grantsPlanOf names no plan");
    // Copied before the push_back below, which may move the plans and leave `base` dangling.
    test.allowance = base->allowance;
    c.plans.push_back(std::move(test));
  } catch (const json::exception& e) {
    // The library's exceptions don't derive from std::runtime_error, so they are converted to keep
    // the promised type.
    throw std::runtime_error(std::string("catalog: ") + e.what());
  }
  if (c.models.empty()) throw std::runtime_error("catalog: no models");
  return c;
}

const catalog& built_in_catalog() {
  // Initialized once, even when several threads call first; the reference stays valid until the
  // program ends.
  static const catalog c = parse_catalog(embedded::models_json, embedded::plans_json);
  return c;
}

}  // namespace corvix::service

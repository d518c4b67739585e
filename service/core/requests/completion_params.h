// The parameters of a public chat completions call, checked by the rules of
// the Open API guide: temperature and top_p only 1, penalties clamped to
// -2..2, one stop string or up to four, n choices, max_tokens or
// max_completion_tokens as the cap, unknown fields ignored.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plans/catalog.h"

namespace corvix::service {

struct completion_params {
  std::string model;
  nlohmann::json messages;  // checked messages, passed on as they came
  std::string prompt;       // the last user message's text
  std::size_t earlier_messages = 0;
  std::size_t prompt_chars = 0;
  bool stream = false;
  bool include_usage = false;
  int n = 1;
  std::optional<long long> max_tokens;
  std::vector<std::string> stop;
  std::optional<double> presence_penalty, frequency_penalty;
  std::string user;
};

// A parameter error in the chat completions error shape.
struct param_error {
  std::string message;
  std::string param;  // empty when no single parameter is at fault
  std::string code = "invalid_parameter";
};

inline constexpr int max_choices = 8;

[[nodiscard]] std::variant<completion_params, param_error> parse_completion(const nlohmann::json& body, const catalog& cat);

// Token counts as a model server reports them and as we pass them on. A count
// is never negative and never above the largest integer a JSON reader keeps
// exactly (2^53 - 1), whatever the server sent, so a sum of two never wraps.
inline constexpr long long max_token_count = 9'007'199'254'740'991LL;
// A server's count read as one: a whole number or a float, clamped to
// 0..max_token_count; anything else (absent, text, NaN) 0.
[[nodiscard]] long long token_count(const nlohmann::json* value);
// a + b, stopping at max_token_count.
[[nodiscard]] long long add_token_counts(long long a, long long b);

}  // namespace corvix::service

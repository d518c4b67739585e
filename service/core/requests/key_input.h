// The body of an API key's creation or change, checked member by member:
// `name` 1 to 80 characters after white space is collapsed; `dailyLimit`
// absent, null or 0 for no cap of its own, else a whole number from 1 to a
// million.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <corvix/result.h>

namespace corvix::service {

inline constexpr std::int64_t max_key_daily_limit = 1'000'000;

struct key_input {
  std::string name;
  std::optional<std::int64_t> daily_limit;
};

[[nodiscard]] result<key_input> read_key_input(const nlohmann::json& body);

}  // namespace corvix::service

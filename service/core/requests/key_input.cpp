#include "core/requests/key_input.h"

#include <cmath>

#include "core/requests/http_rules.h"

namespace corvix::service {

result<key_input> read_key_input(const nlohmann::json& body) {
  if (!body.is_object()) return error{"The request body must be a JSON object."};
  key_input in;
  auto name = body.find("name");
  if (name == body.end() || !name->is_string()) return error{"Give the key a name."};
  in.name = clean_text(name->get_ref<const std::string&>(), 200);
  if (in.name.empty()) return error{"Give the key a name."};
  // Count characters, not bytes.
  std::size_t chars = 0;
  for (unsigned char c : in.name) chars += (c & 0xC0) != 0x80;
  if (chars > 80) return error{"The key name is too long."};
  if (auto lim = body.find("dailyLimit"); lim != body.end() && !lim->is_null()) {
    if (!lim->is_number()) return error{"The daily cap must be a whole number."};
    // The range is checked on the double before any conversion: converting a
    // double beyond the integer's range is undefined.
    const double d = lim->get<double>();
    if (!(d >= 0 && d <= static_cast<double>(max_key_daily_limit)) || d != std::floor(d))
      return error{"The daily cap must be a whole number from 1 to 1000000."};
    if (d >= 1) in.daily_limit = static_cast<std::int64_t>(d);
  }
  return in;
}

}  // namespace corvix::service

// The one JSON reader for everything the service takes from outside: request
// bodies and the answers of upstreams (model server, Google, payment
// providers, Turnstile). A first pass with nlohmann's SAX reader counts the
// nesting depth and the number of values and stops at the first one over its
// limit, before any document is built; only text that passed becomes a
// document. Deep nesting would otherwise reach the library's recursive copy
// and dump (a stack overflow), and many small values cost far more memory as
// a document than as text.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include <corvix/result.h>

namespace corvix::service {

struct json_limits {
  std::size_t max_depth = 64;       // arrays and objects inside one another
  std::size_t max_values = 10'000;  // every value: members' values and array items included
  // Text (a member name or a string) holding U+0000 is refused: such text
  // cannot be stored whole in every engine, and no form or API field needs it.
  bool refuse_nul = true;
};

// The refusals, for people; they never echo the text.
inline constexpr std::string_view json_not_valid = "The request body is not valid JSON.";
inline constexpr std::string_view json_too_deep = "The request body nests too deeply.";
inline constexpr std::string_view json_too_many_values = "The request body holds too many values.";
inline constexpr std::string_view json_has_nul = "The request body holds a NUL character (U+0000), which is not accepted.";

// The document of `text`, or the refusal.
[[nodiscard]] result<nlohmann::json> parse_bounded_json(std::string_view text, const json_limits& limits = {});

}  // namespace corvix::service

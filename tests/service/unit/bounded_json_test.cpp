// The bounded JSON reader: what it refuses, with which message, and that a
// refusal comes before any document is built (a nesting far past the limit
// would overflow the stack in the library's recursive dump).
#include <gtest/gtest.h>

#include <string>

#include "core/requests/bounded_json.h"

using namespace corvix::service;

namespace {
// Depth counts the brackets open at once: 3 gives [[[]]], which is also three values.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
// The innermost member holds the number 0, so depth 2 gives {"a":{"a":0}}: two levels of nesting
// but three values.
std::string nested_objects(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
  s += "0";
  s += std::string(depth, '}');
  return s;
}
// The surrounding array is a value too, so n scalar items make n + 1 values. The limit rows below
// rely on that extra one.
std::string array_of(std::size_t n, const std::string& item) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + item;
  return s + "]";
}
}  // namespace

TEST(BoundedJson, RefusesWithTheReason) {
  // Four levels and ten values. Each row should break one rule first: five nested arrays are only
  // five values, so they fail on depth alone, while ten zeros in an array are eleven values at
  // depth one and fail on the count.
  const json_limits small{4, 10};
  struct row {
    const char* why;
    std::string text;
    std::string_view message;
  } rows[] = {
      {"empty", "", json_not_valid},
      {"not JSON", "{nope", json_not_valid},
      {"trailing text", "{} {}", json_not_valid},
      {"arrays one deeper than allowed", nested_arrays(5), json_too_deep},
      {"objects one deeper than allowed", nested_objects(5), json_too_deep},
      {"sixty thousand arrays deep", nested_arrays(60'000), json_too_deep},
      {"one value too many", array_of(10, "0"), json_too_many_values},
      {"empty objects count as values", array_of(10, "{}"), json_too_many_values},
      {"member values count", "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"h\":8,\"i\":9,\"j\":10}",
       json_too_many_values},
      // U+0000 cannot be stored whole by every engine: refused in any text.
      {"NUL in a string", R"({"name":"nul\u0000name"})", json_has_nul},
      {"NUL alone", R"("\u0000")", json_has_nul},
      {"NUL in a member name", R"({"a\u0000b":1})", json_has_nul},
      {"NUL deep inside", R"([[{"m":["ok","x\u0000"]}]])", json_has_nul},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    auto got = parse_bounded_json(r.text, small);
    // Stops the test here on a wrongly accepted text, since the next line reads an error that
    // would not exist.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error_value().message, r.message);
  }
}

TEST(BoundedJson, AcceptsUpToTheLimits) {
  const json_limits small{4, 10};
  struct row {
    const char* why;
    std::string text;
  } rows[] = {
      {"arrays as deep as allowed", nested_arrays(4)},
      {"objects as deep as allowed", nested_objects(4)},
      {"as many values as allowed", array_of(9, "0")},
      {"long strings are one value each", array_of(3, "\"" + std::string(100'000, 'x') + "\"")},
      {"a scalar alone", "\"text\""},
      {"escapes other than NUL", R"(["\u0001\u001f\t", "\\u0000 as text"])"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    auto got = parse_bounded_json(r.text, small);
    ASSERT_TRUE(got.has_value()) << got.error_value().message;
    // Compares with the library's own unrestricted parse, so the limits must not change what is
    // read. Dumping is fine here because the rows nest four levels at most.
    EXPECT_EQ(got->dump(), nlohmann::json::parse(r.text).dump());
  }
}

TEST(BoundedJson, DefaultsAllowEverydayDocumentsAndStopDeepOnes) {
  EXPECT_TRUE(parse_bounded_json(nested_arrays(64)).has_value());
  EXPECT_FALSE(parse_bounded_json(nested_arrays(65)).has_value());
  // 9,999 items and their array make 10,000 values, the default limit; one more item is refused.
  EXPECT_TRUE(parse_bounded_json(array_of(9'999, "1")).has_value());
  EXPECT_FALSE(parse_bounded_json(array_of(10'000, "1")).has_value());
}

TEST(BoundedJson, NulIsPassedWhereAskedFor) {
  // Only the NUL rule is switched off; the depth and value limits keep their defaults.
  auto got = parse_bounded_json(R"({"content":"a\u0000b"})", json_limits{.refuse_nul = false});
  ASSERT_TRUE(got.has_value());
  // The length 3 is given because a string built from the bare literal would end at the NUL and
  // hold just "a".
  EXPECT_EQ((*got)["content"].get<std::string>(), std::string("a\0b", 3));
}

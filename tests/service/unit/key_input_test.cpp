// The body of an API key's creation or change. Daily caps given as numbers far
// beyond any integer are refused before any conversion (converting such a
// double to an integer is undefined).
#include <gtest/gtest.h>

#include "core/requests/key_input.h"

using namespace corvix::service;
using nlohmann::json;

// An accepted body may still carry no cap: an absent limit and a zero both give std::nullopt with
// ok set. The largest cap is a million, and 25.0 passes because it has no fraction. The largest
// unsigned value would turn into -1 if it were read as a signed integer, so it has to be refused
// while it is still unsigned.
TEST(KeyInput, DailyCaps) {
  struct row {
    const char* why;
    json limit;
    std::optional<std::int64_t> cap;  // with `ok`
    bool ok;
  } rows[] = {
      {"absent", nullptr, std::nullopt, true},
      {"zero means none of its own", 0, std::nullopt, true},
      {"one", 1, 1, true},
      {"a million", 1'000'000, 1'000'000, true},
      {"a whole number written as a double", 25.0, 25, true},
      {"past a million", 1'000'001, std::nullopt, false},
      {"negative", -1, std::nullopt, false},
      {"a fraction", 2.5, std::nullopt, false},
      {"past every integer", 1e300, std::nullopt, false},
      {"just past the largest integer", 9.3e18, std::nullopt, false},
      {"far below zero", -1e300, std::nullopt, false},
      {"an unsigned past the signed range", json(18'446'744'073'709'551'615ULL), std::nullopt, false},
      {"text", "10", std::nullopt, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    json body = {{"name", "ci"}};
    // A null limit in a row stands for a body without the field; it is not sent as a JSON null.
    if (!r.limit.is_null()) body["dailyLimit"] = r.limit;
    auto got = read_key_input(body);
    ASSERT_EQ(got.has_value(), r.ok);
    if (r.ok) {
      EXPECT_EQ(got->daily_limit, r.cap);
    }
  }
}

// Runs of blanks shrink to one and the ends are trimmed before the name is judged, so a name of
// blanks alone is refused. Eighty characters are the most that pass, and a number is not turned
// into text.
TEST(KeyInput, Names) {
  struct row {
    json name;
    std::string expected;  // empty: refused
  } rows[] = {
      {"  deploy   bot ", "deploy bot"},
      {std::string(80, 'k'), std::string(80, 'k')},
      {std::string(81, 'k'), ""},
      {"   ", ""},
      {5, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name.dump());
    auto got = read_key_input(json{{"name", r.name}});
    if (r.expected.empty()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->name, r.expected);
    }
  }
  // A body that is valid JSON but no object is refused rather than searched for a name.
  EXPECT_FALSE(read_key_input(json::array()).has_value());
}

// Public chat completion parameters by the rules of the Open API guide.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "core/requests/completion_params.h"

using namespace corvix::service;
using nlohmann::json;

namespace {
// Lays the members of `over` on top of a valid call. Each one replaces the whole value, so a row
// with its own messages loses the default "hi", and a null is stored as null instead of removing
// the member.
json call(json over = json::object()) {
  json j = {{"model", "ruva-v5"}, {"messages", json::array({{{"role", "user"}, {"content", "hi"}}})}};
  for (auto it = over.begin(); it != over.end(); ++it) j[it.key()] = it.value();
  return j;
}
}  // namespace

TEST(CompletionParams, Errors) {
  const auto& cat = built_in_catalog();
  // Each row spoils one member and names the parameter the error must point to. Some values are
  // refused for their size and others for their type: n fails at 0, at 9 and at 1.5, and "true" as
  // a string is not a boolean for stream. Temperature 0.7 is refused while the next test passes 1.
  struct row {
    json over;
    const char* param;
  } rows[] = {
      {{{"model", "gpt-4o"}}, "model"},
      {{{"model", nullptr}}, "model"},
      {{{"messages", json::array()}}, "messages"},
      {{{"messages", json::array({{{"role", "wizard"}, {"content", "x"}}})}}, "messages"},
      {{{"messages", json::array({{{"role", "assistant"}, {"content", "x"}}})}}, "messages"},
      {{{"messages", json::array({{{"role", "user"}, {"content", json::array({{{"type", "video"}}})}}})}}, "messages"},
      {{{"temperature", 0.7}}, "temperature"},
      {{{"temperature", "1"}}, "temperature"},
      {{{"top_p", 0.9}}, "top_p"},
      {{{"presence_penalty", "x"}}, "presence_penalty"},
      {{{"stop", json::array({"a", "b", "c", "d", "e"})}}, "stop"},
      {{{"stop", json::array({1})}}, "stop"},
      {{{"stop", 5}}, "stop"},
      {{{"n", 0}}, "n"},
      {{{"n", 9}}, "n"},
      {{{"n", 1.5}}, "n"},
      {{{"max_tokens", 0}}, "max_tokens"},
      {{{"max_completion_tokens", "10"}}, "max_completion_tokens"},
      {{{"user", std::string(300, 'u')}}, "user"},
      {{{"stream", "true"}}, "stream"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.over.dump());
    auto got = parse_completion(call(r.over), cat);
    // Must stop the test on a mismatch, because std::get on the other alternative throws.
    ASSERT_TRUE(std::holds_alternative<param_error>(got));
    EXPECT_EQ(std::get<param_error>(got).param, r.param);
  }
}

TEST(CompletionParams, AcceptedValues) {
  const auto& cat = built_in_catalog();
  // One call gathers many accepted forms. The single stop string becomes a list of one, and
  // logit_bias is let through. The user content comes in parts, a text and an image address, and
  // only the text ends up in the prompt.
  auto got = parse_completion(call({{"temperature", 1},
                                    {"top_p", 1.0},
                                    {"presence_penalty", 7},
                                    {"frequency_penalty", -3.5},
                                    {"stop", "END"},
                                    {"n", 3},
                                    {"max_tokens", 50},
                                    {"max_completion_tokens", 20},
                                    {"stream", true},
                                    {"stream_options", {{"include_usage", true}}},
                                    {"logit_bias", {{"1", 2}}},
                                    {"messages", json::array({{{"role", "system"}, {"content", "be brief"}},
                                                              {{"role", "user"}, {"content", json::array({{{"type", "text"}, {"text", "part one"}}, {{"type", "image_url"}, {"image_url", {{"url", "data:x"}}}}})}}})}}),
                              cat);
  ASSERT_TRUE(std::holds_alternative<completion_params>(got));
  const auto& p = std::get<completion_params>(got);
  // Penalties with numbers out of range are pulled to the nearest bound, 7 to 2.0 here and -3.5 to
  // -2.0 below, while a penalty that is not a number is an error.
  EXPECT_EQ(p.presence_penalty, 2.0);
  EXPECT_EQ(p.frequency_penalty, -2.0);
  EXPECT_EQ(p.stop, std::vector<std::string>{"END"});
  EXPECT_EQ(p.n, 3);
  // Both token limits were sent, 50 and 20, and the one field that holds them must end up with 20.
  EXPECT_EQ(p.max_tokens, 20);
  EXPECT_TRUE(p.stream);
  EXPECT_TRUE(p.include_usage);
  EXPECT_EQ(p.prompt, "part one");
  // The system message is the one counted here; the user message that supplies the prompt is not.
  EXPECT_EQ(p.earlier_messages, 1u);
}

// A model server's usage numbers are outside input: read as counts they are
// never negative, never past what a JSON reader keeps exactly, and their sum
// never wraps.
TEST(TokenCounts, ServerNumbersAreClampedAndSumsSaturate) {
  // Covers the number forms JSON can hold: signed, unsigned and floating. The largest unsigned
  // value has to be treated as large; read as signed it would be -1 and come out as 0. Fractions
  // are cut, 7.9 to 7. A string of digits is not converted and counts as 0, as null does.
  struct row {
    json value;
    long long count;
  } rows[] = {
      {json(12), 12},
      {json(0), 0},
      {json(-2), 0},
      {json(std::numeric_limits<long long>::min()), 0},
      {json(std::numeric_limits<long long>::max()), max_token_count},
      {json(std::numeric_limits<std::uint64_t>::max()), max_token_count},
      {json::parse("1e300"), max_token_count},
      {json::parse("-1e300"), 0},
      {json(7.9), 7},
      {json("12"), 0},
      {json(nullptr), 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value.dump());
    EXPECT_EQ(token_count(&r.value), r.count);
  }
  // A null pointer is valid input and counts as 0, so a caller can pass on a field it did not
  // find.
  EXPECT_EQ(token_count(nullptr), 0);

  EXPECT_EQ(add_token_counts(5, 7), 12);
  // The sum stops at the maximum instead of passing it, and a negative sum, -2 in the last check,
  // becomes 0.
  EXPECT_EQ(add_token_counts(max_token_count, max_token_count), max_token_count);
  EXPECT_EQ(add_token_counts(max_token_count, 1), max_token_count);
  EXPECT_EQ(add_token_counts(-1, -1), 0);
}

// The chat request body: what is refused, and what an accepted body becomes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/plans/catalog.h"
#include "core/requests/chat_request.h"

using namespace corvix::service;
using nlohmann::json;

namespace {
// The smallest body the rows build on: known model, a mode and one user message. The rows made
// from it change one member, so a refusal can be traced to that member. json::array keeps the
// outer list an array, as nlohmann could otherwise read nested braces as an object.
json base() {
  return json{{"model", "ruva-v5"}, {"mode", "agent"}, {"messages", json::array({{{"role", "user"}, {"content", "hi"}}})}};
}
// Takes the body by value and returns the changed copy, so rows do not affect one another. An
// existing key is replaced whole, and a new one is added.
json with(json j, const std::string& key, json value) {
  j[key] = std::move(value);
  return j;
}
}  // namespace

TEST(ChatRequest, RefusedBodies) {
  const auto& cat = built_in_catalog();
  // Limits are lowered so the rows can pass them with little data: four messages against three, 11
  // characters against 10, two attachments against one. Limits not set here keep their defaults.
  chat_limits small;
  small.max_messages = 3;
  small.max_message_chars = 10;
  small.max_attachments = 1;
  struct row {
    const char* why;
    json body;
  } rows[] = {
      {"not an object", json::array()},
      {"no messages", json::object()},
      {"messages not an array", with(base(), "messages", "hi")},
      {"a message that is not an object", with(base(), "messages", json::array({1}))},
      {"a message without content", with(base(), "messages", json::array({{{"role", "user"}}}))},
      {"content not a string", with(base(), "messages", json::array({{{"role", "user"}, {"content", 1}}}))},
      {"a system role", with(base(), "messages", json::array({{{"role", "system"}, {"content", "x"}}}))},
      {"no user message", with(base(), "messages", json::array({{{"role", "assistant"}, {"content", "x"}}}))},
      {"too many messages", with(base(), "messages", json::array({{{"role", "user"}, {"content", "a"}}, {{"role", "user"}, {"content", "a"}}, {{"role", "user"}, {"content", "a"}}, {{"role", "user"}, {"content", "a"}}}))},
      {"a message too long", with(base(), "messages", json::array({{{"role", "user"}, {"content", std::string(11, 'a')}}}))},
      {"unknown model", with(base(), "model", "gpt-x")},
      {"model not a string", with(base(), "model", 5)},
      {"mode not a string", with(base(), "mode", true)},
      {"stream not a boolean", with(base(), "stream", "yes")},
      {"sources not an object", with(base(), "sources", json::array())},
      {"a source not a boolean", with(base(), "sources", {{"web", 1}})},
      {"attachments not an array", with(base(), "attachments", "x")},
      {"too many attachments", with(base(), "attachments", json::array({json::object(), json::object()}))},
      {"an attachment that is not an object", with(base(), "attachments", json::array({"x"}))},
      {"a negative size", with(base(), "attachments", json::array({{{"size", -1}}}))},
      {"an image address that is not data", with(base(), "attachments", json::array({{{"dataUrl", "https://x"}}}))},
      {"a turnstile token of the wrong type", with(base(), "turnstileToken", 5)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    auto got = parse_chat_request(r.body, cat, "ruva-v5", small);
    EXPECT_FALSE(got.has_value());
    // The error may be read only when there is one. The expectation above does not stop the test,
    // so without this check a wrongly accepted body would be asked for an error it does not hold.
    if (!got.has_value()) {
      EXPECT_FALSE(got.error_value().message.empty());
    }
  }
}

TEST(ChatRequest, AcceptedBodyKeepsWhatWasSentAndFillsDefaults) {
  const auto& cat = built_in_catalog();
  json body = base();
  // Names outside the catalog are kept as sent for mode and thinking, whereas an unknown model is
  // refused in the rows above. Code that uses these fields later has to cope with unknown values.
  body["mode"] = "unknown-mode";
  body["thinking"] = "weird";
  body["sources"] = {{"web", true}};
  // Puts an assistant message last, so that prompt() has to pass over it and still return the
  // user's "hi".
  body["messages"].push_back({{"role", "assistant"}, {"content", "answer"}});
  // The second attachment has a kind the parser does not keep: "archive" comes out as "file". It
  // also has no text, which is accepted.
  body["attachments"] = json::array({{{"name", "a.txt"}, {"kind", "text"}, {"size", 3}, {"text", "abc"}},
                                     {{"name", "b.bin"}, {"kind", "archive"}, {"size", 9}}});
  body["extra"] = "ignored";
  // Without a model in the body, the parser takes the one given as its third argument. That
  // argument differs from the model base() sends, so the check below can tell the two apart.
  body.erase("model");
  auto r = parse_chat_request(body, cat, "ruva-v4.6");
  ASSERT_TRUE(r.has_value()) << r.error_value().message;
  EXPECT_EQ(r->model, "ruva-v4.6");
  EXPECT_EQ(r->mode, "unknown-mode");
  EXPECT_EQ(r->thinking, "weird");
  // Speed was not sent, so this is the default; stream below is likewise true without being sent.
  EXPECT_EQ(r->speed, "balanced");
  EXPECT_TRUE(r->source_web);
  EXPECT_TRUE(r->stream);
  EXPECT_EQ(r->prompt(), "hi");
  ASSERT_EQ(r->attachments.size(), 2u);
  EXPECT_EQ(r->attachments[1].kind, "file");
}

TEST(ChatRequest, AttachmentsShareOneBudget) {
  const auto& cat = built_in_catalog();
  chat_limits small;
  // The budget counts the whole data address, prefix included, together with attached text.
  // "data:12345" is 10 characters and just fits, and one more digit is refused. Across two
  // attachments, 6 + 6 = 12 is refused although each fits alone, while 5 + 5 = 10 passes.
  small.max_attachment_bytes = 10;
  const auto with_attachments = [](json atts) { return with(base(), "attachments", std::move(atts)); };
  struct row {
    const char* why;
    json attachments;
    bool ok;
  } rows[] = {
      {"an image as large as the budget", json::array({{{"kind", "image"}, {"dataUrl", "data:12345"}}}), true},
      {"an image past the budget", json::array({{{"kind", "image"}, {"dataUrl", "data:123456"}}}), false},
      {"two that pass it together",
       json::array({{{"kind", "image"}, {"dataUrl", "data:1"}}, {{"kind", "text"}, {"text", "123456"}}}), false},
      {"two within it", json::array({{{"kind", "image"}, {"dataUrl", "data:"}}, {{"kind", "text"}, {"text", "12345"}}}),
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(parse_chat_request(with_attachments(r.attachments), cat, "ruva-v5", small).has_value(), r.ok);
  }
}

TEST(ChatRequest, ReportedSizesBeyondAnyFileAreClamped) {
  const auto& cat = built_in_catalog();
  // Fractions are cut, so 2.9 becomes 2, and large values stop at 2^53, up to which a double holds
  // every whole number exactly. Converting 1e300 straight to a 64-bit integer would be undefined,
  // and the largest unsigned value would turn into -1. Negative sizes are refused instead, as the
  // first test shows.
  struct row {
    json size;
    std::int64_t expected;
  } rows[] = {
      {3, 3},
      {2.9, 2},
      {1e300, 9'007'199'254'740'992},
      {json(18'446'744'073'709'551'615ULL), 9'007'199'254'740'992},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size.dump());
    // Uses the default limits: the reported size is only a number here, so a huge one does not
    // count against the attachment budget.
    auto got = parse_chat_request(with(base(), "attachments", json::array({{{"size", r.size}}})), cat, "ruva-v5");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->attachments[0].size, r.expected);
  }
}

/*
 * Checks the command that opens a web address outside the shell, from its JSON arguments to the
 * address the opener receives. A fake opener stands in for the system and records what it is
 * given, so a row can show both the answer and whether anything was opened. Refusals are compared
 * by their full text, because that text is the answer the caller gets.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <corvix/shell/open_external.h>

namespace {

using namespace corvix::shell;
using corvix::error;
using corvix::ok;
using corvix::result;
using nlohmann::json;

class fake_opener final : public url_opener {
 public:
  result<void> open(const std::string& address) override {
    // Recorded before the failure is considered, so a failing open still counts as an attempt.
    opened.push_back(address);
    if (failure) return error{*failure};
    return ok();
  }
  std::vector<std::string> opened;
  // Empty means opening succeeds; a value becomes the error message.
  std::optional<std::string> failure;
};

TEST(OpenExternal, ChecksThenOpensTheNormalisedAddress) {
  struct row {
    json arguments;
    std::string expected;  // the address opened, or the error answered
    bool opens;
  };
  const std::string missing = "invalid args `url` for command `open_external`: missing required key url";
  // The message shows which check stopped a row: "mailto:" parses but is not http or https, while
  // "/pricing/" has no scheme and does not parse at all. Keys compare exactly, so "URL" counts as
  // missing, and extra keys are ignored. The inner braces around a single string make a JSON
  // array, not a string.
  const row rows[] = {
      {{{"url", "https://example.com/a b"}}, "https://example.com/a%20b", true},
      {{{"url", "HTTPS://Example.COM"}}, "https://example.com/", true},
      {{{"url", "http://example.com/?q=\"; rm -rf ~ #"}}, "http://example.com/?q=%22;%20rm%20-rf%20~%20#", true},
      {{{"url", "https://accounts.example/o/oauth2?x=1"}, {"extra", 1}}, "https://accounts.example/o/oauth2?x=1", true},
      {{{"url", "mailto:someone@example.com"}}, "Only web URLs can be opened externally.", false},
      {{{"url", "file:///etc/passwd"}}, "Only web URLs can be opened externally.", false},
      {{{"url", "javascript:alert(1)"}}, "Only web URLs can be opened externally.", false},
      {{{"url", "corvix://billing/success"}}, "Only web URLs can be opened externally.", false},
      {{{"url", "/pricing/"}}, "Invalid URL.", false},
      {{{"url", ""}}, "Invalid URL.", false},
      {{{"url", "https://exa mple.com/"}}, "Invalid URL.", false},
      {json::object(), missing, false},
      {{{"URL", "https://example.com/"}}, missing, false},
      {{{"url", 5}}, "invalid args `url` for command `open_external`: expected a string, got a number", false},
      {{{"url", nullptr}}, "invalid args `url` for command `open_external`: expected a string, got null", false},
      {{{"url", {"https://example.com/"}}},
       "invalid args `url` for command `open_external`: expected a string, got an array", false},
      {json::array({"https://example.com/"}),
       "invalid args `url` for command `open_external`: expected an object of arguments, got an array", false},
      {json(), "invalid args `url` for command `open_external`: expected an object of arguments, got null", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.arguments.dump());
    // A new opener for each row, so the list holds only that row's address.
    fake_opener opener;
    auto outcome = open_external(r.arguments, opener);
    if (r.opens) {
      EXPECT_TRUE(outcome.has_value());
      // Comparing the whole list also proves that the address was opened once, in its normalised
      // form.
      EXPECT_EQ(opener.opened, std::vector<std::string>{r.expected});
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error_value().message, r.expected);
      // A refused address must not reach the opener, whatever the error says.
      EXPECT_TRUE(opener.opened.empty());
    }
  }
}

TEST(OpenExternal, OpenerFailureIsAnswered) {
  fake_opener opener;
  opener.failure = "No such file or directory (os error 2)";
  auto outcome = open_external(json{{"url", "https://example.com/"}}, opener);
  ASSERT_FALSE(outcome.has_value());
  // The opener's message comes back unchanged, with no prefix added.
  EXPECT_EQ(outcome.error_value().message, "No such file or directory (os error 2)");
}

}  // namespace

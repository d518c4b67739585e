// Hostile input: inputs of megabytes built from the shapes that make naive
// parsers quadratic (repeated '@', "../", labels, escapes), NUL bytes and
// invalid UTF-8. Each must give the right answer; a parser that is quadratic
// on any shape would not finish within the test's time limit.
#include <corvix/url/url.h>
#include <gtest/gtest.h>

namespace corvix::url {
namespace {

constexpr int n = 1 << 20;  // repetitions: inputs of 1 to 7 MB

std::string repeat(std::string_view s, int count) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += s;
  return out;
}

struct long_case {
  const char* name;
  std::string input;
  std::string base;                      // empty: no base
  std::optional<std::string> expected;   // the href, or std::nullopt for failure
};

TEST(BadInput, LongInputsParseLinearlyAndCorrectly) {
  const std::string fffd_escaped = "%EF%BF%BD";
  std::string user = repeat("a%40", n - 1) + "a";
  const long_case cases[] = {
      {"many at-signs", "http://" + repeat("a@", n) + "host/", "", "http://" + user + "@host/"},
      {"many dot-dot segments", "http://host/" + repeat("../", n) + "x", "", "http://host/x"},
      {"many escaped dot-dot segments", "http://host/a/" + repeat("%2e%2E/", n), "", "http://host/"},
      {"many segments", "http://host/" + repeat("a/", n), "", "http://host/" + repeat("a/", n)},
      {"many labels", "http://" + repeat("A.", n) + "com/", "", "http://" + repeat("a.", n) + "com/"},
      {"long port", "http://host:" + repeat("0", n) + "80/", "", "http://host/"},
      {"long IPv4 number", "http://1.1.1." + repeat("0", n) + "1/", "", "http://1.1.1.1/"},
      {"too long IPv4 number", "http://" + repeat("9", n) + "/", "", std::nullopt},
      {"long IPv6", "http://[" + repeat("1:", n) + "]/", "", std::nullopt},
      {"unclosed IPv6", "http://[" + repeat("1", n), "", std::nullopt},
      {"long query", "http://host/?" + repeat("a=%FF&", n), "", "http://host/?" + repeat("a=%FF&", n)},
      {"long fragment", "http://host/#" + repeat(" ", n) + "x", "", "http://host/#" + repeat("%20", n) + "x"},
      {"long opaque path", "a:" + repeat("b ", n) + "c", "", "a:" + repeat("b ", n) + "c"},
      {"tabs and spaces around", repeat("\t", n) + "http://h/" + repeat("\n", n) + repeat(" ", n), "",
       "http://h/"},
      {"colons only", repeat(":", n), "", std::nullopt},
      {"scheme characters only", repeat("a", n), "", std::nullopt},
      {"relative segments", repeat("a/", n), "http://host/x/y", "http://host/x/" + repeat("a/", n)},
      {"invalid UTF-8 in the path", "http://host/" + repeat("\xFF", n), "",
       "http://host/" + repeat(fffd_escaped, n)},
      {"drive letter kept", "file:///C:/" + repeat("../", n), "", "file:///C:/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto u = c.base.empty() ? parse(c.input) : parse(c.input, c.base);
    if (!c.expected) {
      EXPECT_FALSE(u);
      continue;
    }
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->href() == *c.expected) << "href of " << u->href().size() << " bytes differs";
  }
}

TEST(BadInput, LongNonAsciiHosts) {
  // Many short labels go through IDNA and come out as Punycode.
  const auto many = parse("http://" + repeat("\xC3\xA9.", n / 4) + "com/");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->hostname(), repeat("xn--9ca.", n / 4) + "com");
  // One huge label: either refused or Punycode, but answered.
  const auto huge = parse("http://" + repeat("\xC3\xA9", n / 4) + "/");
  if (huge) {
    EXPECT_EQ(huge->hostname().rfind("xn--", 0), 0u);
  }
}

TEST(BadInput, LongFormEncodedQueries) {
  const auto pairs = parse_urlencoded(repeat("k=%FF%FE+&", n) + repeat("&", n));
  ASSERT_EQ(pairs.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(pairs.back().second, "\xEF\xBF\xBD\xEF\xBF\xBD ");
  EXPECT_EQ(serialize_urlencoded(pairs).size(), static_cast<std::size_t>(n) * 22 - 1);
  EXPECT_EQ(percent_decode(repeat("%", n)).size(), static_cast<std::size_t>(n));
  EXPECT_EQ(replace_invalid_utf8(repeat("\xF0\x90", n)).size(), static_cast<std::size_t>(n) * 3);
}

TEST(BadInput, NulBytes) {
  using namespace std::string_literals;
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"http://exa\0mple.com/"s, std::nullopt},                // forbidden in a host
      {"http://example.com/\0a?\0b#\0c"s, "http://example.com/%00a?%00b#%00c"},
      {"corvix://auth\0/callback"s, std::nullopt},
      {"\0\0http://h/\0\0"s, "http://h/"},                     // C0 controls at the ends are trimmed
      {"http://[::1\0]/"s, std::nullopt},
      {"http://1.2.3.\0/"s, std::nullopt},
      {"a:\0b"s, "a:%00b"},
  };
  for (const auto& [input, expected] : rows) {
    SCOPED_TRACE(::testing::PrintToString(input));
    const auto u = parse(input);
    ASSERT_EQ(u.has_value(), expected.has_value());
    if (u) {
      EXPECT_EQ(u->href(), *expected);
    }
  }
}

TEST(BadInput, InvalidUtf8IsReadAsReplacementCharacters) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"http://host/\xC3(?\xC3(#\xC3(", "http://host/%EF%BF%BD(?%EF%BF%BD(#%EF%BF%BD("},
      {"corvix:\xED\xA0\x80", "corvix:%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://\xFF/", std::nullopt},          // U+FFFD is not allowed in a domain
      {"http://%FF/", std::nullopt},           // nor when it comes from an escape
      {"corvix://\xFF/", "corvix://%EF%BF%BD/"},  // an opaque host escapes it
      {"\xFFhttp://h/", std::nullopt},         // no scheme
      {"http://u\xFF:p\xFF@h/", "http://u%EF%BF%BD:p%EF%BF%BD@h/"},
  };
  for (const auto& [input, expected] : rows) {
    SCOPED_TRACE(::testing::PrintToString(input));
    const auto u = parse(input);
    ASSERT_EQ(u.has_value(), expected.has_value());
    if (u) {
      EXPECT_EQ(u->href(), *expected);
    }
  }
}

}  // namespace
}  // namespace corvix::url

// Conformance: the web-platform-tests URL data, and our own rows in the same
// format, run through the library. Each test runs one file and names every
// row that fails.
#include <corvix/url/url.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <iostream>
#include <memory>
#include <set>

#include "test_data.h"

namespace corvix::url {
namespace {

using nlohmann::json;
using testing::load_json;
using testing::own_dir;
using testing::wpt_dir;

// Parses through an exactly sized heap copy of the input, so that a read
// past the end shows up under the sanitizers.
std::optional<url> parse_exact(const std::string& input, const url* base = nullptr) {
  auto copy = std::make_unique<char[]>(input.size() ? input.size() : 1);
  std::copy(input.begin(), input.end(), copy.get());
  return parse(std::string_view(copy.get(), input.size()), base);
}

std::string quoted(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

struct tally {
  int passed = 0;
  std::vector<std::string> skipped;
  std::vector<std::string> failures;

  void report(const std::string& name) {
    std::cout << "[ conformance ] " << name << ": " << passed << " passed, " << failures.size() << " failed, "
              << skipped.size() << " skipped\n";
    for (const auto& s : skipped) std::cout << "[ skipped     ] " << s << '\n';
    for (const auto& f : failures) ADD_FAILURE() << f;
  }
};

// The first code point of `s` that the ICU in use does not know (assigned in
// a later Unicode version), or U+0000 when it knows them all. IDNA refuses
// unassigned code points, so rows that need a newer Unicode cannot pass.
UChar32 first_unknown_code_point(const std::string& s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c > 0 && u_charType(c) == U_UNASSIGNED) return c;
  }
  return 0;
}

// Compares one parsed URL with the expected getter values of a row; returns
// what differs, or an empty string.
std::string compare_getters(const url& u, const json& row) {
  const std::pair<const char*, std::string> getters[] = {
      {"href", u.href()},         {"protocol", u.protocol()}, {"username", u.username},
      {"password", u.password},   {"host", u.host_port()},    {"hostname", u.hostname()},
      {"port", u.port_string()},  {"pathname", u.pathname()}, {"search", u.search()},
      {"hash", u.hash()},         {"origin", u.origin()},
  };
  std::string diff;
  for (const auto& [name, actual] : getters) {
    if (!row.contains(name)) continue;
    const auto expected = row[name].get<std::string>();
    if (actual != expected) diff += std::string(" ") + name + "=" + quoted(actual) + " want " + quoted(expected);
  }
  if (row.contains("searchParams")) {
    const auto actual = serialize_urlencoded(parse_urlencoded(u.query.value_or("")));
    const auto expected = row["searchParams"].get<std::string>();
    if (actual != expected) diff += " searchParams=" + quoted(actual) + " want " + quoted(expected);
  }
  return diff;
}

// Runs a file of the urltestdata format.
void run_url_test_file(const std::filesystem::path& file, const std::string& name) {
  const json data = load_json(file);
  if (data.is_null()) return;
  ASSERT_TRUE(data.is_array()) << file;
  tally t;
  // "relativeTo" rows parse against some base; a relative input with a
  // scheme of its own ("http:@/x") needs a base of that scheme.
  const std::vector<url> hierarchical_bases = {*parse("http://example.org/"), *parse("https://example.org/a/b"),
                                               *parse("file:///dir/file")};
  const auto opaque_base = parse("sc:opaque");
  auto parses_against_a_hierarchical_base = [&](const std::string& input) {
    for (const url& b : hierarchical_bases) {
      if (parse_exact(input, &b)) return true;
    }
    return false;
  };
  for (const json& row : data) {
    if (!row.is_object()) continue;  // a comment
    const auto input = row["input"].get<std::string>();
    const std::string where = name + " input " + quoted(input) +
                              (row["base"].is_null() ? "" : " base " + quoted(row["base"].get<std::string>()));
    std::optional<url> base;
    if (!row["base"].is_null()) {
      base = parse_exact(row["base"].get<std::string>());
      if (!base) {
        t.failures.push_back(where + ": the base does not parse");
        continue;
      }
    }
    const auto parsed = parse_exact(input, base ? &*base : nullptr);
    std::string diff;
    if (row.value("failure", false)) {
      if (parsed) diff = " parsed as " + quoted(parsed->href()) + ", want failure";
      // "relativeTo" says the input does parse against some base.
      const std::string relative_to = row.value("relativeTo", "");
      if (relative_to == "non-opaque-path-base" || relative_to == "any-base") {
        if (!parses_against_a_hierarchical_base(input)) diff += " fails against a hierarchical base";
      }
      if (relative_to == "any-base" && !parse_exact(input, &*opaque_base)) diff += " fails against an opaque base";
    } else if (!parsed) {
      diff = " failed, want " + quoted(row["href"].get<std::string>());
    } else {
      diff = compare_getters(*parsed, row);
      // The serialized URL reads back as the same URL.
      const auto again = parse(parsed->href());
      if (!again) {
        diff += " href does not parse again";
      } else if (again->href() != parsed->href()) {
        diff += " href reads back as " + quoted(again->href());
      }
    }
    if (diff.empty()) {
      ++t.passed;
    } else {
      t.failures.push_back(where + ":" + diff);
    }
  }
  t.report(name);
}

TEST(WptUrl, UrlTestData) { run_url_test_file(wpt_dir() / "urltestdata.json", "urltestdata.json"); }

TEST(WptUrl, UrlTestDataJavascriptOnly) {
  run_url_test_file(wpt_dir() / "urltestdata-javascript-only.json", "urltestdata-javascript-only.json");
}

TEST(WptUrl, ExtraUrlTestData) { run_url_test_file(own_dir() / "extra_urltestdata.json", "extra_urltestdata.json"); }

// The URL API's setters: set one attribute on a parsed URL, then read the
// getters named in "expected".
TEST(WptUrl, Setters) {
  const json data = load_json(wpt_dir() / "setters_tests.json");
  if (data.is_null()) return;
  ASSERT_TRUE(data.is_object());
  using setter = void (*)(url&, std::string_view);
  const std::pair<const char*, setter> setters[] = {
      {"protocol", [](url& u, std::string_view v) { u.set_protocol(v); }},
      {"username", [](url& u, std::string_view v) { u.set_username(v); }},
      {"password", [](url& u, std::string_view v) { u.set_password(v); }},
      {"host", [](url& u, std::string_view v) { u.set_host(v); }},
      {"hostname", [](url& u, std::string_view v) { u.set_hostname(v); }},
      {"port", [](url& u, std::string_view v) { u.set_port(v); }},
      {"pathname", [](url& u, std::string_view v) { u.set_pathname(v); }},
      {"search", [](url& u, std::string_view v) { u.set_search(v); }},
      {"hash", [](url& u, std::string_view v) { u.set_hash(v); }},
      {"href", [](url& u, std::string_view v) { (void)u.set_href(v); }},
  };
  tally t;
  for (const auto& [attribute, set] : setters) {
    if (!data.contains(attribute)) continue;
    for (const json& row : data[attribute]) {
      const auto href = row["href"].get<std::string>();
      const auto value = row["new_value"].get<std::string>();
      const std::string where =
          std::string("setters_tests.json ") + attribute + " on " + quoted(href) + " to " + quoted(value);
      auto u = parse_exact(href);
      if (!u) {
        t.failures.push_back(where + ": the URL does not parse");
        continue;
      }
      set(*u, value);
      const std::string diff = compare_getters(*u, row["expected"]);
      if (diff.empty()) {
        ++t.passed;
      } else {
        t.failures.push_back(where + ":" + diff);
      }
    }
  }
  t.report("setters_tests.json");
}

// Host parsing through the URL parser: the host of "https://INPUT/x".
void run_host_file(const std::filesystem::path& file, const std::string& name, bool with_setters = false) {
  const json data = load_json(file);
  if (data.is_null()) return;
  ASSERT_TRUE(data.is_array()) << file;
  tally t;
  for (const json& row : data) {
    if (!row.is_object()) continue;
    const auto input = row["input"].get<std::string>();
    if (input.empty()) {
      // "https:///x" reads the path as the host; the empty host cannot be
      // given through the URL parser.
      t.skipped.push_back(name + " input \"\": an empty host cannot reach the host parser through a URL");
      continue;
    }
    const auto parsed = parse_exact("https://" + input + "/x");
    std::string diff;
    if (row["output"].is_null()) {
      if (parsed) diff = " host " + quoted(parsed->host_port()) + ", want failure";
    } else {
      const auto expected = row["output"].get<std::string>();
      if (!parsed) {
        diff = " failed, want " + quoted(expected);
      } else if (parsed->host_port() != expected || parsed->hostname() != expected) {
        diff = " host " + quoted(parsed->host_port()) + ", want " + quoted(expected);
      }
    }
    if (with_setters) {
      // The host and hostname setters run the same host parser; a value
      // that fails leaves the host as it was.
      const std::string want = row["output"].is_null() ? "x" : row["output"].get<std::string>();
      for (const bool hostname : {false, true}) {
        auto u = *parse("https://x/x");
        hostname ? u.set_hostname(input) : u.set_host(input);
        if (u.hostname() != want) {
          diff += std::string(hostname ? " hostname setter gives " : " host setter gives ") + quoted(u.hostname());
        }
      }
    }
    if (diff.empty()) {
      ++t.passed;
    } else if (const UChar32 unknown = first_unknown_code_point(input)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(unknown));
      t.skipped.push_back(name + " input " + quoted(input) + ": " + hex + " is newer than the Unicode " +
                          U_UNICODE_VERSION + " of ICU " + U_ICU_VERSION + ";" + diff);
    } else {
      t.failures.push_back(name + " input " + quoted(input) + ":" + diff);
    }
  }
  t.report(name);
}

TEST(WptUrl, ToAscii) { run_host_file(wpt_dir() / "toascii.json", "toascii.json", true); }

TEST(WptUrl, IdnaTestV2) { run_host_file(wpt_dir() / "IdnaTestV2.json", "IdnaTestV2.json"); }

TEST(WptUrl, IdnaTestV2Removed) { run_host_file(wpt_dir() / "IdnaTestV2-removed.json", "IdnaTestV2-removed.json"); }

// The query of a URL is percent-encoded with the special-query set.
TEST(WptUrl, PercentEncoding) {
  const json data = load_json(wpt_dir() / "percent-encoding.json");
  if (data.is_null()) return;
  tally t;
  for (const json& row : data) {
    if (!row.is_object()) continue;
    const auto input = row["input"].get<std::string>();
    const auto expected = row["output"]["utf-8"].get<std::string>();
    const auto parsed = parse_exact("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!parsed) {
      t.failures.push_back("percent-encoding.json input " + quoted(input) + ": failed");
    } else if (parsed->search() != "?" + expected) {
      t.failures.push_back("percent-encoding.json input " + quoted(input) + ": search " + quoted(parsed->search()) +
                           ", want " + quoted("?" + expected));
    } else {
      ++t.passed;
    }
  }
  t.report("percent-encoding.json");
}

TEST(WptUrl, UrlencodedParser) {
  const json data = load_json(wpt_dir() / "urlencoded-parser-data.json");
  if (data.is_null()) return;
  tally t;
  for (const json& row : data) {
    const auto input = row["input"].get<std::string>();
    query_pairs expected;
    for (const json& pair : row["output"]) expected.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    const auto actual = parse_urlencoded(input);
    if (actual != expected) {
      json got = json::array();
      for (const auto& [n, v] : actual) got.push_back({n, v});
      t.failures.push_back("urlencoded-parser-data.json input " + quoted(input) + ": got " +
                           got.dump(-1, ' ', false, json::error_handler_t::replace));
    } else {
      ++t.passed;
    }
  }
  t.report("urlencoded-parser-data.json");
}

}  // namespace
}  // namespace corvix::url

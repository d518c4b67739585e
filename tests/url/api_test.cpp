// The library's own interface beyond what the conformance data reaches: the
// byte-level helpers, the parsed fields callers read, and the query setter.
#include <corvix/url/url.h>
#include <gtest/gtest.h>

namespace corvix::url {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
  struct row {
    std::string_view input;
    std::string expected;
  };
  const row rows[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xE2\x80\xA0\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x80\xA0\xF0\x9F\x98\x80"},  // é † 😀 stay
      {"a\xFF" "b", "a" + std::string(fffd) + "b"},                                     // never a lead byte
      {"\x80", std::string(fffd)},                                                   // lone continuation
      {"\xF0\x90\x80", std::string(fffd)},                      // truncated 4-byte: one subpart
      {"\xF0\x90\x80z", std::string(fffd) + "z"},               // the breaking byte is read again
      {"\xC0\xAF", repeat(fffd, 2)},                            // overlong lead is invalid itself
      {"\xE0\x80\x80", repeat(fffd, 3)},                        // overlong 3-byte
      {"\xED\xA0\x80", repeat(fffd, 3)},                        // UTF-16 surrogate
      {"\xF4\x90\x80\x80", repeat(fffd, 4)},                    // above U+10FFFF
      {"\xE2\x80", std::string(fffd)},                          // cut off at the end
      {std::string_view("\0\xC3", 2), std::string(1, '\0') + std::string(fffd)},  // NUL is valid
  };
  for (const auto& [input, expected] : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(input)));
    EXPECT_EQ(replace_invalid_utf8(input), expected);
    EXPECT_EQ(is_valid_utf8(input), input == expected);
  }
}

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"%41%62", "Ab"},     {"%4", "%4"},         {"%", "%"},        {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},       {"a+b", "a+b"},       {"%2f%2F", "//"},  {"%00", std::string_view("\0", 1)},
      {"%FF", "\xFF"},  // bytes: no UTF-8 repair here
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(percent_decode(input), expected) << input;
}

TEST(Urlencoded, SerializerEscapesAllButTheUnreservedFew) {
  const std::pair<query_pairs, std::string_view> rows[] = {
      {{}, ""},
      {{{"a", "b"}, {"a", "c"}}, "a=b&a=c"},
      {{{"flag", ""}}, "flag="},
      {{{"q", "a b/c"}}, "q=a+b%2Fc"},
      {{{"*-._", "~!'()"}}, "*-._=%7E%21%27%28%29"},
      {{{"return_to", "/chat?surface=desktop"}}, "return_to=%2Fchat%3Fsurface%3Ddesktop"},
      {{{"\xC3\xA9", "+&="}}, "%C3%A9=%2B%26%3D"},
      {{{"bad", "\xFF"}}, "bad=%EF%BF%BD"},
  };
  for (const auto& [pairs, expected] : rows) EXPECT_EQ(serialize_urlencoded(pairs), expected);
}

TEST(Urlencoded, ParserSplitsAtTheFirstEqualsAndSkipsEmptyPieces) {
  const query_pairs expected = {{"a", "b=c"}, {"flag", ""}, {"", "x"}, {"s p", "\xEF\xBF\xBD"}};
  EXPECT_EQ(parse_urlencoded("&&a=b=c&flag&=x&s+p=%FF&"), expected);
  EXPECT_TRUE(parse_urlencoded("").empty());
}

TEST(Parse, FillsHostKind) {
  const std::pair<std::string_view, host_kind> rows[] = {
      {"https://Example.COM/", host_kind::domain}, {"https://127.1/", host_kind::ipv4},
      {"https://[::1]/", host_kind::ipv6},         {"corvix://billing/x", host_kind::opaque},
      {"file:///etc/hosts", host_kind::empty},     {"file://localhost/etc", host_kind::empty},
      {"foo:///x", host_kind::empty},              {"mailto:someone", host_kind::none},
      {"corvix:billing", host_kind::none},
  };
  for (const auto& [input, kind] : rows) {
    const auto u = parse(input);
    ASSERT_TRUE(u) << input;
    EXPECT_EQ(u->host_type, kind) << input;
    EXPECT_EQ(u->host.has_value(), kind != host_kind::none) << input;
  }
}

TEST(Parse, FieldsOfAParsedAddress) {
  const auto u = parse("HTTPS://u:p@Example.com:8443/a/%7e/b?x=1#top");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "u");
  EXPECT_EQ(u->password, "p");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->path, (std::vector<std::string>{"a", "%7e", "b"}));
  EXPECT_FALSE(u->has_opaque_path);
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->fragment, "top");
  EXPECT_EQ(u->href_without_fragment(), "https://u:p@example.com:8443/a/%7e/b?x=1");
  EXPECT_TRUE(u->is_special());
  EXPECT_TRUE(u->has_credentials());

  const auto opaque = parse("corvix:billing/success?x");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->has_opaque_path);
  EXPECT_EQ(opaque->path, std::vector<std::string>{"billing/success"});
  EXPECT_FALSE(opaque->is_special());
}

TEST(Parse, DefaultPortIsDroppedAndAbsentPortsStayAbsent) {
  EXPECT_EQ(parse("https://example.com:443/")->port, std::nullopt);
  EXPECT_EQ(parse("https://example.com:00443/")->port, std::nullopt);
  EXPECT_EQ(parse("http://example.com:443/")->port, 443);
  EXPECT_EQ(parse("corvix://auth:443/")->port, 443);  // no default for other schemes
  EXPECT_EQ(parse("https://example.com:/")->port, std::nullopt);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("file"), std::nullopt);
}

TEST(Parse, AgainstATextBase) {
  EXPECT_EQ(parse("b?c", "https://example.com/a/x")->href(), "https://example.com/a/b?c");
  EXPECT_FALSE(parse("b", "not a base"));
  EXPECT_FALSE(parse("b", "corvix:opaque"));  // an opaque base resolves only fragments
  EXPECT_EQ(parse("#f", "corvix:opaque")->href(), "corvix:opaque#f");
  EXPECT_TRUE(can_parse("https://example.com"));
  EXPECT_FALSE(can_parse("https://exa mple.com"));
}

TEST(SetQuery, ReplacesRemovesAndKeepsTheAddressReadable) {
  auto u = *parse("https://example.com/chat?x=1&surface=web#top");
  u.set_query(serialize_urlencoded({{"x", "1"}, {"surface", "desktop"}}));
  EXPECT_EQ(u.href(), "https://example.com/chat?x=1&surface=desktop#top");
  u.set_query(std::nullopt);
  EXPECT_EQ(u.href(), "https://example.com/chat#top");
  u.set_query("");
  EXPECT_EQ(u.href(), "https://example.com/chat?#top");
  EXPECT_EQ(u.search(), "");
  // Text that is not fully encoded cannot smuggle a fragment or a space in;
  // escapes already there stay as they are.
  u.set_query("a=%20b c#d'");
  EXPECT_EQ(u.query, "a=%20b%20c%23d%27");
  EXPECT_EQ(parse(u.href())->query, u.query);
  u.set_fragment("x y");
  EXPECT_EQ(u.hash(), "#x%20y");
  u.set_fragment(std::nullopt);
  EXPECT_EQ(u.href(), "https://example.com/chat?a=%20b%20c%23d%27");
}

TEST(DomainToAscii, MapsAndRejects) {
  EXPECT_EQ(domain_to_ascii("Example.COM"), "example.com");
  EXPECT_EQ(domain_to_ascii("B\xC3\xBC" "cher.example"), "xn--bcher-kva.example");
  EXPECT_EQ(domain_to_ascii("xn--bcher-kva.example"), "xn--bcher-kva.example");
  EXPECT_EQ(domain_to_ascii("\xEF\xBC\xA1.example"), "a.example");  // fullwidth A
  EXPECT_FALSE(domain_to_ascii(""));
  EXPECT_FALSE(domain_to_ascii("a b"));
  EXPECT_FALSE(domain_to_ascii("a%b"));
  EXPECT_EQ(domain_to_ascii("XN--A"), "xn--a");  // ASCII is only lower-cased, Punycode unchecked
  EXPECT_FALSE(domain_to_ascii("xn--a.\xC3\xA9"));  // but checked once IDNA runs
  EXPECT_FALSE(domain_to_ascii("\xFF"));   // U+FFFD is not allowed in a domain
}

// Long domains go through IDNA in pieces; the bidi rule still spans them: a
// label that breaks it fails the domain only when some label, possibly in
// another piece, is right-to-left.
TEST(DomainToAscii, LongDomainsKeepTheBidiRuleAcrossPieces) {
  const std::string filler = repeat("\xC3\xA9.", 1000);  // 2000 bytes of "é" labels
  const std::string filler_ascii = repeat("xn--9ca.", 1000);
  const std::string alef = "\xD7\x90";  // U+05D0, right-to-left
  EXPECT_EQ(domain_to_ascii("1a." + filler + "com"), "1a." + filler_ascii + "com");
  EXPECT_EQ(domain_to_ascii(alef + "." + filler + "com"), "xn--4db." + filler_ascii + "com");
  EXPECT_FALSE(domain_to_ascii("1a." + filler + alef));
  EXPECT_FALSE(domain_to_ascii(alef + "." + filler + "1a"));
  EXPECT_EQ(domain_to_ascii(filler + filler + "."), filler_ascii + filler_ascii + ".");
  EXPECT_FALSE(domain_to_ascii(filler + "a\xE2\x80\x8D" + "." + filler));  // ZWJ out of context
}

TEST(PercentEncode, SetsDifferWhereTheyShould) {
  const std::string_view all = " \"#<>`'?^{}/:;=@[\\]|$%&+,!()~";
  EXPECT_EQ(percent_encode(all, encode_set::c0_control), all);
  EXPECT_EQ(percent_encode(all, encode_set::fragment), "%20%22#%3C%3E%60'?^{}/:;=@[\\]|$%&+,!()~");
  EXPECT_EQ(percent_encode(all, encode_set::query), "%20%22%23%3C%3E`'?^{}/:;=@[\\]|$%&+,!()~");
  EXPECT_EQ(percent_encode(all, encode_set::special_query), "%20%22%23%3C%3E`%27?^{}/:;=@[\\]|$%&+,!()~");
  EXPECT_EQ(percent_encode(all, encode_set::path), "%20%22%23%3C%3E%60'%3F%5E%7B%7D/:;=@[\\]|$%&+,!()~");
  EXPECT_EQ(percent_encode(all, encode_set::userinfo),
            "%20%22%23%3C%3E%60'%3F%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C$%&+,!()~");
  EXPECT_EQ(percent_encode(all, encode_set::component),
            "%20%22%23%3C%3E%60'%3F%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C!()~");
  EXPECT_EQ(percent_encode(all, encode_set::form_urlencoded, true),
            "+%22%23%3C%3E%60%27%3F%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C%21%28%29%7E");
  EXPECT_EQ(percent_encode("\x7F\xC3\xA9", encode_set::c0_control), "%7F%C3%A9");
}

}  // namespace
}  // namespace corvix::url

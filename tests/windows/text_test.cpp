// UTF-8 and UTF-16 at the Win32 boundary: valid text round-trips, invalid
// UTF-8 becomes U+FFFD, and an unpaired surrogate stays recognisably invalid.
#include <gtest/gtest.h>

#include <corvix/url/url.h>

#include "platform/win32/text.h"

namespace {

using corvix::shell::platform::win32::to_utf8;
using corvix::shell::platform::win32::to_wide;

TEST(Text, ValidTextRoundTrips) {
  const std::string rows[] = {
      "", "corvix://auth/callback?code=1&state=x", "C:\\Users\\Zoë\\Documents", "日本語|パス", "emoji \xF0\x9F\x98\x80 end",
  };
  for (const auto& text : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(to_utf8(to_wide(text)), text);
  }
  EXPECT_EQ(to_wide("\xF0\x9F\x98\x80"), (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
  struct row {
    std::string utf8;
    std::wstring wide;
  };
  const row rows[] = {
      {"a\xFF" "b", L"a\xFFFD" L"b"},
      {"\xE2\x82", L"\xFFFD"},          // truncated sequence: one replacement
      {"\xC0\xAF", L"\xFFFD\xFFFD"},    // overlong: each byte
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},  // an encoded surrogate is not UTF-8
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.utf8);
    EXPECT_EQ(to_wide(r.utf8), r.wide);
  }
}

TEST(Text, UnpairedSurrogatesStayInvalid) {
  struct row {
    std::wstring wide;
    std::wstring read_back;  // each lone surrogate's three bytes, replaced
  };
  const row rows[] = {
      {{wchar_t(0xD800)}, L"\xFFFD\xFFFD\xFFFD"},
      {{L'a', wchar_t(0xDC00), L'b'}, L"a\xFFFD\xFFFD\xFFFD" L"b"},
      {{wchar_t(0xDE00), wchar_t(0xD83D)}, L"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},
  };
  for (const auto& r : rows) {
    const std::string utf8 = to_utf8(r.wide);
    EXPECT_FALSE(corvix::url::is_valid_utf8(utf8));
    EXPECT_EQ(to_wide(utf8), r.read_back);
  }
}

}  // namespace

// Quoting for Windows command lines, checked against the system's own
// splitter: every argument must come back exactly as it went in.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/command_line.h"

namespace {

using namespace corvix::shell::platform::win32;

// Checks quoting in two ways: a table compares quote_argument with the exact expected text, and
// round trips pass the output of command_line through split, which asks CommandLineToArgvW to take
// it apart. The table pins down the minimal form, while the round trips prove that the form means
// the same thing to Windows. CommandLineToArgvW returns one block holding both pointers and
// strings, so split copies the strings before its single LocalFree.
std::vector<std::wstring> split(const std::wstring& line) {
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out(parts, parts + count);
  LocalFree(parts);
  return out;
}

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  struct row {
    std::wstring argument;
    std::wstring quoted;
  };
  // In the row with two backslashes before a quote, the two become four and a fifth escapes the
  // quote itself.
  const row rows[] = {
      {L"https://example.com/a%20b?x=1&y=2", L"https://example.com/a%20b?x=1&y=2"},
      {L"url.dll,FileProtocolHandler", L"url.dll,FileProtocolHandler"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\path with space\\", L"\"C:\\path with space\\\\\""},  // trailing backslashes doubled
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},                        // backslashes before a quote doubled
      {L"no\\quote\\needed", L"no\\quote\\needed"},               // backslashes alone stay
      {L"|&<>^%!", L"|&<>^%!"},                                   // no shell reads this line
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.argument.begin(), r.argument.end()));
    EXPECT_EQ(quote_argument(r.argument), r.quoted);
  }
}

TEST(CommandLine, TheSystemSplitsItBackUnchanged) {
  // The program path stays first because CommandLineToArgvW reads the first argument by simpler
  // rules, without backslash escapes.
  const std::vector<std::wstring> arguments = {
      L"C:\\Windows\\system32\\rundll32.exe",
      L"url.dll,FileProtocolHandler",
      L"https://example.com/?q=%22;%20rm%20-rf%20~%20#",
      L"",
      L"two words",
      L"ends with \\",
      L"\\\\server\\share\\\"quoted\"",
      L"日本語 \"mixed\" \\\\",
      L"\"",
      L"\\",
  };
  EXPECT_EQ(split(command_line(arguments)), arguments);
}

TEST(CommandLine, TheOpenerGetsExactlyTwoArguments) {
  const std::vector<std::wstring> launch = {L"C:\\Program Files\\x\\rundll32.exe", L"url.dll,FileProtocolHandler",
                                            L"https://example.com/a b\"c"};
  const auto parts = split(command_line(launch));
  // ASSERT stops the test here on a wrong count, before parts[2] could be read out of range.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], launch[0]);
  EXPECT_EQ(parts[2], launch[2]);
}

}  // namespace

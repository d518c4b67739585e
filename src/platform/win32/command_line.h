// Windows command lines: a process gets one string, which the program splits
// into arguments (CommandLineToArgvW and the C runtime share the rules). To
// pass arguments through unchanged, each is quoted by those rules. Pure, so
// the rules are tested as a table.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvix::shell::platform::win32 {

// One argument as it must appear in a command line: unchanged when it is not
// empty and holds no space, tab, newline, vertical tab or double quote;
// otherwise inside double quotes, where every double quote is escaped with a
// backslash and every run of backslashes that ends at a double quote (or at
// the closing quote) is doubled. Backslashes elsewhere stay as they are.
[[nodiscard]] std::wstring quote_argument(std::wstring_view argument);

// The arguments quoted and joined with one space. The first is the program:
// it is split by simpler rules (no backslash escapes), so it must not contain
// a double quote; it is quoted when it holds a space or tab.
[[nodiscard]] std::wstring command_line(std::span<const std::wstring> arguments);

}  // namespace corvix::shell::platform::win32

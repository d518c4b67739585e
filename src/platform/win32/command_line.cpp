/*
 * Builds one Windows command-line string from separate arguments. The joining function writes the
 * program path under its own simpler rule and passes each later argument through the quoting
 * function.
 */
#include "platform/win32/command_line.h"

namespace corvix::shell::platform::win32 {

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    // Backslashes are counted, not written, because their number in the output depends on what
    // follows. In a\"b one backslash precedes the quote, so 1 * 2 + 1 = 3 are written before it.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // The backslashes before a quote are doubled, and the quote escaped.
      out.append(backslashes * 2 + 1, L'\\');
      out.push_back(L'"');
    } else {
      out.append(backslashes, L'\\');
      out.push_back(c);
    }
    backslashes = 0;
  }
  // Backslashes before the closing quote are doubled too.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring command_line(std::span<const std::wstring> arguments) {
  std::wstring out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out.push_back(L' ');
    if (i == 0) {
      // An empty program path is quoted too, so the next argument cannot move into its place.
      const bool plain = !arguments[0].empty() && arguments[0].find_first_of(L" \t") == std::wstring::npos;
      out += plain ? arguments[0] : L"\"" + arguments[0] + L"\"";
    } else {
      out += quote_argument(arguments[i]);
    }
  }
  return out;
}

}  // namespace corvix::shell::platform::win32

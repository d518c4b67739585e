// UTF-8 and UTF-16 for the Win32 API. Pure functions (no Windows header), so
// their tests run anywhere; on Windows wchar_t holds UTF-16 code units.
#pragma once

#include <string>
#include <string_view>

namespace corvix::shell::platform::win32 {

// UTF-8 to UTF-16. Byte sequences that are not valid UTF-8 become U+FFFD,
// one for each maximal invalid subpart, as in the Encoding Standard.
[[nodiscard]] std::wstring to_wide(std::string_view utf8);

// UTF-16 to UTF-8. An unpaired surrogate is written as its own three-byte
// sequence (as WTF-8 does), which no UTF-8 validator accepts, so text that
// was not valid Unicode on the Windows side stays recognisably invalid.
[[nodiscard]] std::string to_utf8(std::wstring_view utf16);

}  // namespace corvix::shell::platform::win32

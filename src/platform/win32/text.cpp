/*
 * Converts text between UTF-8 and UTF-16 by way of whole code points. Towards UTF-16, invalid
 * input is repaired before decoding; towards UTF-8, surrogate pairs are joined and each code point
 * is then encoded by one shared helper.
 */
#include "platform/win32/text.h"

#include <cstdint>

#include <corvix/url/url.h>

namespace corvix::shell::platform::win32 {
namespace {

// The first byte carries the sequence length and the top bits, each later byte six more bits:
// U+20AC becomes E2 82 AC.
void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  // Repaired first, so the decoding below only ever sees valid UTF-8.
  const std::string text = url::replace_invalid_utf8(utf8);
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, and the bytes after it are read without a bounds
    // check; both rely on the repair above.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (c >= 0x10000) {
      // Beyond 16 bits the code point is split into a pair: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

std::string to_utf8(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[i]));
    // The bounds test comes first, so a high surrogate at the very end is not paired with a unit
    // past it.
    if (is_high_surrogate(unit) && i + 1 < utf16.size() &&
        is_low_surrogate(static_cast<std::uint16_t>(utf16[i + 1]))) {
      const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[++i]));
      put_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      put_utf8(out, unit);  // a lone surrogate keeps its (invalid) three bytes
    }
  }
  return out;
}

}  // namespace corvix::shell::platform::win32

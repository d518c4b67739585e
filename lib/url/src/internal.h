// Helpers shared by the parts of the URL library; not installed.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "corvix/url/url.h"

namespace corvix::url::detail {

// One byte per input byte, bit N set when the byte is in encode_set N. Bytes of
// 0x80 and above are always in every set: they are the UTF-8 bytes of code
// points above U+007E, and encoding them byte by byte is the same as UTF-8
// encoding the code point and then percent-encoding each byte.
constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> table{};
  auto add = [&table](std::string_view chars, encode_set from) {
    for (char c : chars) {
      table[static_cast<unsigned char>(c)] |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(from));
    }
  };
  const std::uint8_t all = 0xFF;
  for (unsigned c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7E) table[c] = all;
  }
  // The sets nest: c0_control < query < special_query, query < path <
  // userinfo < component < form_urlencoded; fragment branches off c0_control.
  auto add_from = [&](std::string_view chars, std::initializer_list<encode_set> sets) {
    for (encode_set s : sets) add(chars, s);
  };
  using enum encode_set;
  add_from(" \"<>`", {fragment});
  add_from(" \"#<>", {query, special_query, path, userinfo, component, form_urlencoded});
  add_from("'", {special_query});
  add_from("?^`{}", {path, userinfo, component, form_urlencoded});
  add_from("/:;=@[\\]|", {userinfo, component, form_urlencoded});
  add_from("$%&+,", {component, form_urlencoded});
  add_from("!'()~", {form_urlencoded});
  return table;
}

inline constexpr std::array<std::uint8_t, 256> encode_table = make_encode_table();

[[nodiscard]] inline bool in_encode_set(unsigned char c, encode_set set) {
  return (encode_table[c] >> static_cast<unsigned>(set)) & 1u;
}

// Appends "%XX" (upper-case hex) for one byte.
inline void append_escape(std::string& out, unsigned char c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 0xF];
}

// Appends `in` with every byte of `set` percent-encoded. `in` must be valid
// UTF-8 (the parser has repaired its input by then).
inline void append_encoded(std::string& out, std::string_view in, encode_set set, bool space_as_plus = false) {
  std::size_t run = 0;  // start of the pending run of bytes that stay as they are
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (!in_encode_set(c, set) && !(space_as_plus && c == ' ')) continue;
    out.append(in.data() + run, i - run);
    if (space_as_plus && c == ' ') {
      out += '+';
    } else {
      append_escape(out, c);
    }
    run = i + 1;
  }
  out.append(in.data() + run, in.size() - run);
}

[[nodiscard]] constexpr bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
[[nodiscard]] constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
[[nodiscard]] constexpr int hex_value(char c) {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
[[nodiscard]] constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// Appends the percent-decoded bytes of `in`.
void append_decoded(std::string& out, std::string_view in);

// Appends `bytes` with invalid UTF-8 replaced by U+FFFD.
void append_utf8_repaired(std::string& out, std::string_view bytes);

// The host parser. On success fills `host` with the serialized host and
// `kind` with what it is.
[[nodiscard]] bool parse_host(std::string_view input, bool is_opaque, std::string& host, host_kind& kind);

[[nodiscard]] bool is_special_scheme(std::string_view scheme);

}  // namespace corvix::url::detail

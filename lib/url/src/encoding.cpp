// Percent-encoding, percent-decoding and UTF-8 repair.
#include "internal.h"

namespace corvix::url {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the first ASCII run; most inputs are ASCII through and through,
// and a run of them needs no UTF-8 checking.
std::size_t ascii_prefix(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

// The UTF-8 decoder of the Encoding Standard. Calls emit(valid_run) for each
// run of well-formed bytes and emit_replacement() once per maximal invalid
// subpart. Returns whether any replacement happened.
template <typename Emit, typename Replace>
bool decode_utf8(std::string_view s, Emit emit, Replace emit_replacement) {
  bool replaced = false;
  std::size_t run = 0;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int need = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (b == 0xE0) lower = 0xA0;  // overlong
      if (b == 0xED) upper = 0x9F;  // surrogates
      need = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (b == 0xF0) lower = 0x90;  // overlong
      if (b == 0xF4) upper = 0x8F;  // above U+10FFFF
      need = 3;
    }
    std::size_t j = i + 1;
    bool ok = need > 0;
    for (int seen = 0; ok && seen < need; ++seen, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(s[j]);
      if (c < lower || c > upper) {
        ok = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (ok) {
      i = j;
      continue;
    }
    // The invalid subpart is s[i, j) (at least the lead byte); the byte that
    // broke the sequence, if any, starts over.
    emit(s.substr(run, i - run));
    emit_replacement();
    replaced = true;
    i = j;
    run = j;
  }
  emit(s.substr(run));
  return replaced;
}

}  // namespace

namespace detail {

void append_decoded(std::string& out, std::string_view in) {
  const std::size_t n = in.size();
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  for (std::size_t i = 0; i + 2 < n; ++i) {
    if (in[i] != '%' || !is_ascii_hex(in[i + 1]) || !is_ascii_hex(in[i + 2])) continue;
    out.append(in.data() + run, i - run);
    out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
    i += 2;
    run = i + 1;
  }
  out.append(in.data() + run, n - run);
}

void append_utf8_repaired(std::string& out, std::string_view bytes) {
  const std::size_t prefix = ascii_prefix(bytes);
  out.append(bytes.data(), prefix);
  decode_utf8(
      bytes.substr(prefix), [&out](std::string_view run) { out.append(run); },
      [&out] { out.append(replacement_character); });
}

}  // namespace detail

bool is_valid_utf8(std::string_view bytes) {
  const std::size_t prefix = ascii_prefix(bytes);
  if (prefix == bytes.size()) return true;
  return !decode_utf8(bytes.substr(prefix), [](std::string_view) {}, [] {});
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  detail::append_utf8_repaired(out, bytes);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  detail::append_decoded(out, input);
  return out;
}

std::string percent_encode(std::string_view input, encode_set set, bool space_as_plus) {
  std::string out;
  out.reserve(input.size());
  if (is_valid_utf8(input)) {
    detail::append_encoded(out, input, set, space_as_plus);
  } else {
    detail::append_encoded(out, replace_invalid_utf8(input), set, space_as_plus);
  }
  return out;
}

}  // namespace corvix::url

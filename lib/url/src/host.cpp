// The host parser: domains (through UTS #46), IPv4 in all its number forms,
// IPv6, opaque hosts of non-special URLs.
#include <unicode/uidna.h>

#include <array>
#include <memory>

#include "internal.h"

namespace corvix::url {
namespace {

using detail::is_ascii_digit;
using detail::is_ascii_hex;
using detail::hex_value;

// Characters no host may hold.
constexpr bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains may not hold these either: C0 controls, '%' and DEL on top of the
// forbidden host characters.
constexpr bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv4 ------------------------------------------------------------------

// Numbers above 2^32 - 1 never make a valid address, so parsing saturates
// there instead of overflowing on long digit strings.
constexpr std::uint64_t ipv4_number_cap = std::uint64_t{1} << 32;

// The IPv4 number parser: decimal, octal with a leading "0", hexadecimal after
// "0x"/"0X"; the empty string after a prefix is 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  unsigned radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : in) {
    unsigned digit = 0;
    if (radix == 16) {
      if (!is_ascii_hex(c)) return std::nullopt;
      digit = static_cast<unsigned>(hex_value(c));
    } else {
      if (!is_ascii_digit(c) || (radix == 8 && c > '7')) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
    }
    value = value * radix + digit;
    if (value > ipv4_number_cap) value = ipv4_number_cap;
  }
  return value;
}

// The ends-in-a-number checker: whether the last label (ignoring one empty
// final label) is a number, so the host must parse as IPv4.
bool ends_in_a_number(std::string_view in) {
  if (!in.empty() && in.back() == '.') {
    in.remove_suffix(1);
    if (in.empty()) return false;  // "." alone: one empty part
  }
  const std::size_t dot = in.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? in : in.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view in) {
  if (!in.empty() && in.back() == '.' && in.size() > 1) in.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = in.find('.', start);
    const std::string_view part = in.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return std::nullopt;
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

// ---- IPv6 ------------------------------------------------------------------

using ipv6_address = std::array<std::uint16_t, 8>;

std::optional<ipv6_address> parse_ipv6(std::string_view in) {
  ipv6_address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = in.size();
  auto at = [&](std::size_t i) -> char { return i < n ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (p < n) {
    if (piece_index == 8) return std::nullopt;
    if (in[p] == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && p < n && is_ascii_hex(in[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (p < n) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (in[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const int number = in[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;  // leading zero
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= n) return std::nullopt;
    } else if (p < n) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const ipv6_address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit || started || shift == 0) {
        out += hex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- Domains ---------------------------------------------------------------

// UTS #46 as the URL Standard profiles it: no hyphen checks, bidi and joiner
// checks on, no STD3 rules, nontransitional, no DNS length checks. ICU cannot
// switch hyphen and length checks off, so their error bits are ignored.
constexpr std::uint32_t ignored_idna_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                              UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                              UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

const UIDNA* uts46() {
  // A UIDNA is immutable once opened and safe to share between threads.
  static const std::unique_ptr<UIDNA, void (*)(UIDNA*)> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    if (U_FAILURE(status)) idna = nullptr;
    return std::unique_ptr<UIDNA, void (*)(UIDNA*)>(idna, [](UIDNA* p) {
      if (p) uidna_close(p);
    });
  }();
  return instance.get();
}

// The UTS #46 mapping table changed after Unicode 15.0, the version of the
// ICU that Debian 12 ships: these code points went from disallowed (or, for
// U+1E9E, from "ss") to being mapped to another code point or to nothing.
// Applying them before ICU gives the current mapping for them; everything
// else is left to ICU.
struct idna_remap {
  char32_t first, last;
  char32_t to;  // the image of `first` (ranges map in step); 0: removed
};
constexpr idna_remap newer_idna_mappings[] = {
    {0x04C0, 0x04C0, 0x04CF},    // CYRILLIC LETTER PALOCHKA
    {0x10A0, 0x10C5, 0x2D00},    // Georgian capitals to their small letters
    {0x10C7, 0x10C7, 0x2D27},
    {0x10CD, 0x10CD, 0x2D2D},
    {0x115F, 0x1160, 0},         // Hangul fillers
    {0x17B4, 0x17B5, 0},         // Khmer inherent vowels
    {0x180E, 0x180E, 0},         // MONGOLIAN VOWEL SEPARATOR
    {0x1E9E, 0x1E9E, 0x00DF},    // LATIN CAPITAL LETTER SHARP S
    {0x206A, 0x206F, 0},         // deprecated format characters
    {0x2132, 0x2132, 0x214E},    // TURNED CAPITAL F
    {0x2183, 0x2183, 0x2184},    // ROMAN NUMERAL REVERSED ONE HUNDRED
    {0x3164, 0x3164, 0},         // HANGUL FILLER
    {0xFFA0, 0xFFA0, 0},         // HALFWIDTH HANGUL FILLER
    {0x1D173, 0x1D17A, 0},       // musical symbol format characters
    {0x2F868, 0x2F868, 0x36FC},  // CJK compatibility ideographs
    {0x2F874, 0x2F874, 0x5F53},
    {0x2F91F, 0x2F91F, 0x243AB},
    {0x2F95F, 0x2F95F, 0x7AEE},
    {0x2F9BF, 0x2F9BF, 0x45D7},
};

const idna_remap* find_remap(char32_t cp) {
  for (const idna_remap& r : newer_idna_mappings) {
    if (cp >= r.first && cp <= r.last) return &r;
  }
  return nullptr;
}

// Decodes one code point of valid UTF-8 at `i` and advances `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++i;
  for (; extra > 0 && i < s.size(); --extra, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// `domain` (valid UTF-8) with the newer mappings applied; false when none
// applies and `out` is untouched.
bool apply_newer_idna_mappings(std::string_view domain, std::string& out) {
  bool changed = false;
  for (std::size_t i = 0; i < domain.size();) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(domain, i);
    const idna_remap* remap = cp < 0x4C0 ? nullptr : find_remap(cp);
    if (!remap) {
      if (changed) out.append(domain.substr(start, i - start));
      continue;
    }
    if (!changed) {
      out.assign(domain.substr(0, start));
      changed = true;
    }
    if (remap->to) append_utf8(out, remap->to + (cp - remap->first));
  }
  return changed;
}

// ICU's UTS #46 ToASCII over `name`. Fills `out` and returns the error
// bits, or nullopt when ICU could not run.
std::optional<std::uint32_t> run_uts46(std::string_view name, std::string& out) {
  const UIDNA* idna = uts46();
  if (!idna || name.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  const auto length = static_cast<int32_t>(name.size());
  out.resize(name.size() * 2 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t written = uidna_nameToASCII_UTF8(idna, name.data(), length, out.data(),
                                                   static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(written) + 1);
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return info.errors;
  }
  return std::nullopt;
}

// ICU rewrites its output in place label by label, which costs time
// quadratic in the number of labels. Longer domains are therefore cut at
// ASCII dots (always label separators) into pieces of about this size, each
// run through ICU on its own.
constexpr std::size_t idna_piece_bytes = 1024;

// ToASCII for a long domain, piece by piece. Labels are processed on their
// own by UTS #46, except for the bidi check, which applies to every label
// once any label of the domain is right-to-left. Two extra runs per piece
// recover that: with a left-to-right label that breaks the bidi rule
// appended ("1a"), a bidi error means the piece is right-to-left; with a
// valid right-to-left label appended (U+05D0), a bidi error means a label of
// the piece breaks the rule.
bool to_ascii_in_pieces(std::string_view domain, std::string& result) {
  bool any_rtl = false;
  bool any_bidi_violation = false;
  std::string out;
  std::string probe;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = domain.find('.', start);
    while (end != std::string_view::npos && end - start < idna_piece_bytes) end = domain.find('.', end + 1);
    if (end == std::string_view::npos) end = domain.size();
    const std::string_view piece = domain.substr(start, end - start);
    if (!piece.empty()) {
      const auto errors = run_uts46(piece, out);
      if (!errors || (*errors & ~ignored_idna_errors) != 0) return false;
      result += out;
      probe.assign(piece);
      probe += ".1a";
      const auto rtl = run_uts46(probe, out);
      if (!rtl) return false;
      any_rtl = any_rtl || (*rtl & UIDNA_ERROR_BIDI) != 0;
      probe.assign(piece);
      probe += ".\xD7\x90";  // U+05D0 HEBREW LETTER ALEF
      const auto violation = run_uts46(probe, out);
      if (!violation) return false;
      any_bidi_violation = any_bidi_violation || (*violation & UIDNA_ERROR_BIDI) != 0;
    }
    if (end == domain.size()) break;
    result += '.';
    start = end + 1;
  }
  return !(any_rtl && any_bidi_violation);
}

// Domain to ASCII with beStrict false. `domain` is valid UTF-8.
std::optional<std::string> to_ascii(std::string_view domain) {
  std::string result;
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    // An ASCII domain is only lower-cased: Punycode labels in it are taken
    // as they stand, not decoded and checked.
    result.reserve(domain.size());
    for (char c : domain) result += detail::ascii_lower(c);
  } else {
    std::string remapped;
    if (apply_newer_idna_mappings(domain, remapped)) domain = remapped;
    if (domain.size() <= idna_piece_bytes) {
      const auto errors = run_uts46(domain, result);
      if (!errors || (*errors & ~ignored_idna_errors) != 0) return std::nullopt;
    } else if (!to_ascii_in_pieces(domain, result)) {
      return std::nullopt;
    }
  }
  if (result.empty()) return std::nullopt;
  for (char c : result) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (domain.empty()) return std::nullopt;
  if (!is_valid_utf8(domain)) return to_ascii(replace_invalid_utf8(domain));
  return to_ascii(domain);
}

namespace detail {

bool parse_host(std::string_view input, bool is_opaque, std::string& host, host_kind& kind) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return false;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    host = serialize_ipv6(*address);
    kind = host_kind::ipv6;
    return true;
  }
  if (is_opaque) {
    for (char c : input) {
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return false;
    }
    host.clear();
    append_encoded(host, input, encode_set::c0_control);
    kind = input.empty() ? host_kind::empty : host_kind::opaque;
    return true;
  }
  // A percent-decoded domain may hold invalid UTF-8 again; it is read as U+FFFD.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    std::string bytes;
    bytes.reserve(input.size());
    append_decoded(bytes, input);
    if (is_valid_utf8(bytes)) {
      decoded = std::move(bytes);
    } else {
      append_utf8_repaired(decoded, bytes);
    }
    domain = decoded;
  }
  auto ascii = to_ascii(domain);
  if (!ascii) return false;
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return false;
    host = serialize_ipv4(*address);
    kind = host_kind::ipv4;
    return true;
  }
  host = std::move(*ascii);
  kind = host_kind::domain;
  return true;
}

}  // namespace detail
}  // namespace corvix::url

// The application/x-www-form-urlencoded parser and serializer.
#include "internal.h"

namespace corvix::url {
namespace {

// '+' becomes a space, then percent escapes are decoded and the bytes read
// as UTF-8 with replacement.
std::string decode_form_component(std::string_view in) {
  std::string bytes;
  bytes.reserve(in.size());
  const bool has_escape = in.find('%') != std::string_view::npos;
  if (in.find('+') == std::string_view::npos) {
    if (has_escape) {
      detail::append_decoded(bytes, in);
    } else {
      bytes.assign(in);
    }
  } else {
    // Plus signs are replaced before the escapes are decoded, so an escaped plus survives:
    // "a+b%2Bc" becomes "a b%2Bc" and then "a b+c". The other order would turn both into spaces.
    std::string spaced(in);
    for (char& c : spaced) {
      if (c == '+') c = ' ';
    }
    detail::append_decoded(bytes, spaced);
  }
  if (is_valid_utf8(bytes)) return bytes;
  return replace_invalid_utf8(bytes);
}

}  // namespace

// Cuts the input at each '&' and skips empty pieces, so "a=1&&b=2" gives two pairs and an empty
// input gives none.
query_pairs parse_urlencoded(std::string_view input) {
  query_pairs pairs;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    if (!piece.empty()) {
      // Only the first '=' splits: "a=b=c" gives "a" and "b=c". Without one, the whole piece is
      // the name and the value is empty.
      const std::size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      pairs.emplace_back(decode_form_component(name), decode_form_component(value));
    }
    start = end + 1;
  }
  return pairs;
}

std::string serialize_urlencoded(const query_pairs& pairs) {
  std::string out;
  auto append = [&out](const std::string& text) {
    if (is_valid_utf8(text)) {
      detail::append_encoded(out, text, encode_set::form_urlencoded, true);
    } else {
      detail::append_encoded(out, replace_invalid_utf8(text), encode_set::form_urlencoded, true);
    }
  };
  bool first = true;
  for (const auto& [name, value] : pairs) {
    if (!first) out += '&';
    first = false;
    append(name);
    // The '=' is written for an empty value too, so "a" parsed and serialized again comes back as
    // "a=".
    out += '=';
    append(value);
  }
  return out;
}

}  // namespace corvix::url

// The URL library: parsing and serialising addresses by the WHATWG URL
// Standard, the application/x-www-form-urlencoded parser and serializer, and
// percent-encoding helpers. Shared by the desktop shell and the service.
//
// Input is UTF-8. Bytes that are not valid UTF-8 are read as U+FFFD, the way a
// browser reads a string before parsing it. Nothing here throws on bad input:
// parsing answers std::nullopt, the helpers always return a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvix::url {

// What the host of a parsed URL is; `none` when the URL has no host at all
// ("mailto:x"), `empty` for the empty host ("file:///x").
enum class host_kind { none, domain, ipv4, ipv6, opaque, empty };

struct url {
  std::string scheme;                   // lower-case, no ':'
  std::string username, password;       // as stored (percent-encoded)
  std::optional<std::string> host;      // serialized host ("example.com", "1.2.3.4", "[::1]", opaque, or "")
  host_kind host_type = host_kind::none;
  std::optional<std::uint16_t> port;    // absent when default or not given
  bool has_opaque_path = false;
  std::vector<std::string> path;        // segments; an opaque path is one element
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  // One of "ftp", "file", "http", "https", "ws", "wss".
  [[nodiscard]] bool is_special() const;
  // True when the URL has a user name or a password.
  [[nodiscard]] bool has_credentials() const;

  // The URL serializer; href_without_fragment() is the same with the
  // fragment left out (for comparing addresses that differ only there).
  [[nodiscard]] std::string href() const;
  [[nodiscard]] std::string href_without_fragment() const;
  // ASCII serialization of the origin: "scheme://host[:port]" for http(s),
  // ws(s) and ftp, the origin of the inner URL for "blob:", "null" otherwise.
  [[nodiscard]] std::string origin() const;

  // The URL API's getters.
  [[nodiscard]] std::string protocol() const;   // "https:"
  [[nodiscard]] std::string host_port() const;  // "example.com:8443" (the `host` getter)
  [[nodiscard]] std::string hostname() const;   // "example.com", "" when there is no host
  [[nodiscard]] std::string port_string() const;  // "8443", "" when absent
  [[nodiscard]] std::string pathname() const;   // "/a/b", or the opaque path
  [[nodiscard]] std::string search() const;     // "?q" or "" when the query is absent or empty
  [[nodiscard]] std::string hash() const;       // "#f" or "" when the fragment is absent or empty

  // Replaces the query with text that is already percent-encoded (as
  // serialize_urlencoded() writes it); std::nullopt removes the query.
  void set_query(std::optional<std::string> already_encoded_query);
  // Replaces the fragment the same way; std::nullopt removes it.
  void set_fragment(std::optional<std::string> already_encoded_fragment);

  // The URL API's setters: each takes text as a page script would give it,
  // encodes it, and changes what the URL API's setter changes. Values that
  // setter ignores leave the URL as it is. set_href replaces the whole URL
  // and returns false (changing nothing) when the value is no valid URL.
  bool set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);      // host and port ("example.com:8443")
  void set_hostname(std::string_view value);  // host only
  void set_port(std::string_view value);      // "" removes the port
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);    // "" removes the query; a leading '?' is dropped
  void set_hash(std::string_view value);      // "" removes the fragment; a leading '#' is dropped

  friend bool operator==(const url&, const url&) = default;
};

// The basic URL parser. Parses `input` as an absolute URL, or relative to
// `base` when one is given; std::nullopt when it is no valid URL.
[[nodiscard]] std::optional<url> parse(std::string_view input, const url* base = nullptr);
// The same against a base given as text; std::nullopt also when the base
// itself does not parse.
[[nodiscard]] std::optional<url> parse(std::string_view input, std::string_view base);
// True when parse() would succeed.
[[nodiscard]] bool can_parse(std::string_view input, const url* base = nullptr);

// The default port of a special scheme ("http" -> 80), std::nullopt for other
// schemes and for "file".
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

using query_pairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded parser: pieces split on '&', empty pieces
// skipped, each split at its first '=', '+' read as a space, percent escapes
// decoded and invalid UTF-8 replaced by U+FFFD.
[[nodiscard]] query_pairs parse_urlencoded(std::string_view input);
// application/x-www-form-urlencoded serializer: pairs joined by '&', a space
// written as '+', every byte but ASCII alphanumerics and "*-._" percent-encoded
// with upper-case hex digits.
[[nodiscard]] std::string serialize_urlencoded(const query_pairs& pairs);

// Percent-decoding: "%XX" with two hex digits becomes that byte, everything
// else is kept. The result is bytes; no UTF-8 repair.
[[nodiscard]] std::string percent_decode(std::string_view input);
// UTF-8 decode with replacement: every maximal invalid subpart becomes U+FFFD
// (the decoder of the Encoding Standard), valid text is returned unchanged.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view bytes);
// True when `bytes` is well-formed UTF-8 (no surrogates, no overlongs).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The percent-encode sets of the URL Standard, each a superset of the one
// before it except `fragment`, `query` and `special_query`, which grow from
// `c0_control` along their own line.
enum class encode_set {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};
// UTF-8 percent-encodes every byte of `input` that is in `set` ("%XX",
// upper-case hex). With space_as_plus a space becomes '+' instead.
[[nodiscard]] std::string percent_encode(std::string_view input, encode_set set, bool space_as_plus = false);

// The host parser's "domain to ASCII" (UTS #46 as the URL Standard profiles
// it) followed by the checks of the host parser: the ASCII domain, or
// std::nullopt when it is not a valid domain.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace corvix::url

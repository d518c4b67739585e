// The basic URL parser: one pass over the input as a state machine. Each state
// reads one byte (or the end of input) and may step back to have the next
// state read the same byte again. Work per byte is constant, apart from the
// authority and host states, which each read their part of the input once
// more; the whole parse stays linear in the input length.
#include "internal.h"

namespace corvix::url {
namespace {

using detail::append_encoded;
using detail::ascii_lower;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;

enum class state {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

constexpr int eof = -1;

// Two characters: an ASCII letter, then ':' or '|' ("C:", "c|").
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// A drive letter followed by the end or by one of "/\?#".
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != b[i]) return false;
  }
  return true;
}

// "." or "%2e", in any case.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

// "..", ".%2e", "%2e." or "%2e%2e", in any case.
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.");
    case 6:
      return equals_ignoring_case(s, "%2e%2e");
    default:
      return false;
  }
}

void shorten_path(url& u) {
  // A file URL keeps its drive letter: "file:///C:/.." stays at "C:".
  if (u.scheme == "file" && u.path.size() == 1 && is_normalized_windows_drive_letter(u.path[0])) return;
  if (!u.path.empty()) u.path.pop_back();
}

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Invalid UTF-8 is read as U+FFFD; leading and trailing C0 controls and
// spaces are removed when `trim` (a whole address, not a setter's value),
// tabs and newlines anywhere. Returns a view into `in`, or into `storage`
// when something had to change.
std::string_view clean_input(std::string_view in, std::string& storage, bool trim = true) {
  if (!is_valid_utf8(in)) {
    storage = replace_invalid_utf8(in);
    in = storage;
  }
  if (trim) {
    while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) in.remove_prefix(1);
    while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.remove_suffix(1);
  }
  bool has_tab_or_newline = false;
  for (char c : in) has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(c);
  if (!has_tab_or_newline) return in;
  std::string cleaned;
  cleaned.reserve(in.size());
  for (char c : in) {
    if (!is_tab_or_newline(c)) cleaned += c;
  }
  storage = std::move(cleaned);
  return storage;
}

// Runs the state machine over `input` into `target`. Without an override it
// starts from scratch; with one (the URL setters) it starts in that state on
// an existing URL, changes only what that state covers, and stops where the
// state's part of the address ends. A setter keeps whatever was changed
// before a failure, as the URL API does.
class parser {
 public:
  parser(std::string_view input, const url* base, url& target, std::optional<state> override = std::nullopt)
      : in_(input), base_(base), u_(target), override_(override) {}

  // false on failure
  bool run();

 private:
  int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : eof; }
  bool set_host(std::string_view buffer);

  std::string_view in_;
  const url* base_;
  url& u_;
  std::optional<state> override_;
  bool special_ = false;
  std::size_t p_ = 0;
};

bool parser::set_host(std::string_view buffer) {
  std::string host;
  host_kind kind = host_kind::none;
  if (!detail::parse_host(buffer, !special_, host, kind)) return false;
  u_.host = std::move(host);
  u_.host_type = kind;
  return true;
}

bool parser::run() {
  const bool override = override_.has_value();
  state s = override_.value_or(state::scheme_start);
  special_ = detail::is_special_scheme(u_.scheme);
  std::string buffer;
  // The authority, host and file-host states collect a contiguous stretch of
  // the input; they keep where it starts instead of copying it.
  std::size_t mark = 0;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;

  // `p_` may step back past the start (the "decrease pointer by 1" of a state
  // that re-reads its character); unsigned wrap-around undoes itself at ++p_.
  for (p_ = 0;; ++p_) {
    const int c = at(p_);
    switch (s) {
      case state::scheme_start:
        if (c != eof && is_ascii_alpha(static_cast<char>(c))) {
          buffer += ascii_lower(static_cast<char>(c));
          s = state::scheme;
        } else if (!override) {
          s = state::no_scheme;
          --p_;
        } else {
          return false;
        }
        break;

      case state::scheme:
        if (c != eof && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '+' ||
                         c == '-' || c == '.')) {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          if (override) {
            // The protocol setter cannot turn a special URL into a
            // non-special one or back, nor make a file URL of one with
            // credentials or a port, nor change a file URL with an empty host.
            const bool to_special = detail::is_special_scheme(buffer);
            if (special_ != to_special) return true;
            if ((u_.has_credentials() || u_.port) && buffer == "file") return true;
            if (u_.scheme == "file" && u_.host_type == host_kind::empty) return true;
          }
          u_.scheme = std::move(buffer);
          buffer.clear();
          special_ = detail::is_special_scheme(u_.scheme);
          if (override) {
            if (u_.port && u_.port == default_port(u_.scheme)) u_.port.reset();
            return true;
          }
          if (u_.scheme == "file") {
            s = state::file;
          } else if (special_ && base_ && base_->scheme == u_.scheme) {
            s = state::special_relative_or_authority;
          } else if (special_) {
            s = state::special_authority_slashes;
          } else if (at(p_ + 1) == '/') {
            s = state::path_or_authority;
            ++p_;
          } else {
            u_.has_opaque_path = true;
            u_.path.emplace_back();
            s = state::opaque_path;
          }
        } else if (override) {
          return false;
        } else {
          // Not a scheme after all: read the input again without one.
          buffer.clear();
          s = state::no_scheme;
          p_ = static_cast<std::size_t>(-1);
        }
        break;

      case state::no_scheme:
        if (!base_ || (base_->has_opaque_path && c != '#')) return false;
        if (base_->has_opaque_path) {
          u_.scheme = base_->scheme;
          special_ = detail::is_special_scheme(u_.scheme);
          u_.path = base_->path;
          u_.has_opaque_path = true;
          u_.query = base_->query;
          u_.fragment.emplace();
          s = state::fragment;
        } else if (base_->scheme != "file") {
          s = state::relative;
          --p_;
        } else {
          s = state::file;
          --p_;
        }
        break;

      case state::special_relative_or_authority:
        if (c == '/' && at(p_ + 1) == '/') {
          s = state::special_authority_ignore_slashes;
          ++p_;
        } else {
          s = state::relative;
          --p_;
        }
        break;

      case state::path_or_authority:
        if (c == '/') {
          s = state::authority;
          mark = p_ + 1;
        } else {
          s = state::path;
          --p_;
        }
        break;

      case state::relative:
        u_.scheme = base_->scheme;
        special_ = detail::is_special_scheme(u_.scheme);
        if (c == '/' || (special_ && c == '\\')) {
          s = state::relative_slash;
        } else {
          u_.username = base_->username;
          u_.password = base_->password;
          u_.host = base_->host;
          u_.host_type = base_->host_type;
          u_.port = base_->port;
          u_.path = base_->path;
          u_.query = base_->query;
          if (c == '?') {
            u_.query.emplace();
            s = state::query;
          } else if (c == '#') {
            u_.fragment.emplace();
            s = state::fragment;
          } else if (c != eof) {
            u_.query.reset();
            shorten_path(u_);
            s = state::path;
            --p_;
          }
        }
        break;

      case state::relative_slash:
        if (special_ && (c == '/' || c == '\\')) {
          s = state::special_authority_ignore_slashes;
        } else if (c == '/') {
          s = state::authority;
          mark = p_ + 1;
        } else {
          u_.username = base_->username;
          u_.password = base_->password;
          u_.host = base_->host;
          u_.host_type = base_->host_type;
          u_.port = base_->port;
          s = state::path;
          --p_;
        }
        break;

      case state::special_authority_slashes:
        if (c == '/' && at(p_ + 1) == '/') {
          ++p_;
        } else {
          --p_;
        }
        s = state::special_authority_ignore_slashes;
        break;

      case state::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          s = state::authority;
          --p_;
          mark = p_ + 1;
        }
        break;

      case state::authority:
        if (c == '@') {
          // Everything before the last '@' is user information; earlier '@'s
          // belong to it, written as "%40".
          std::string_view credentials = in_.substr(mark, p_ - mark);
          if (at_sign_seen) (password_token_seen ? u_.password : u_.username) += "%40";
          at_sign_seen = true;
          if (!password_token_seen) {
            const std::size_t colon = credentials.find(':');
            append_encoded(u_.username, credentials.substr(0, colon), encode_set::userinfo);
            if (colon != std::string_view::npos) {
              password_token_seen = true;
              credentials.remove_prefix(colon + 1);
            } else {
              credentials = {};
            }
          }
          if (password_token_seen) append_encoded(u_.password, credentials, encode_set::userinfo);
          mark = p_ + 1;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
          if (at_sign_seen && p_ == mark) return false;
          // The host state reads the stretch after the last '@' again.
          p_ = mark - 1;
          s = state::host;
        }
        break;

      case state::host:
      case state::hostname:
        if (override && u_.scheme == "file") {
          s = state::file_host;
          --p_;
        } else if (c == ':' && !inside_brackets) {
          if (p_ == mark) return false;
          if (override_ == state::hostname) return true;  // the hostname setter takes no port
          if (!set_host(in_.substr(mark, p_ - mark))) return false;
          s = state::port;
          mark = p_ + 1;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
          if (special_ && p_ == mark) return false;
          // An empty host cannot replace one that has credentials or a port.
          if (override && p_ == mark && (u_.has_credentials() || u_.port)) return true;
          if (!set_host(in_.substr(mark, p_ - mark))) return false;
          if (override) return true;
          s = state::path_start;
          --p_;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
        }
        break;

      case state::port:
        if (c != eof && is_ascii_digit(static_cast<char>(c))) {
          // collected from `mark`
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\') || override) {
          if (p_ != mark) {
            std::uint32_t port = 0;
            for (char d : in_.substr(mark, p_ - mark)) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return false;
            }
            if (default_port(u_.scheme) == port) {
              u_.port.reset();
            } else {
              u_.port = static_cast<std::uint16_t>(port);
            }
          }
          if (override) return true;
          s = state::path_start;
          --p_;
        } else {
          return false;
        }
        break;

      case state::file:
        u_.scheme = "file";
        special_ = true;
        u_.host = std::string{};
        u_.host_type = host_kind::empty;
        if (c == '/' || c == '\\') {
          s = state::file_slash;
        } else if (base_ && base_->scheme == "file") {
          u_.host = base_->host;
          u_.host_type = base_->host_type;
          u_.path = base_->path;
          u_.query = base_->query;
          if (c == '?') {
            u_.query.emplace();
            s = state::query;
          } else if (c == '#') {
            u_.fragment.emplace();
            s = state::fragment;
          } else if (c != eof) {
            u_.query.reset();
            if (!starts_with_windows_drive_letter(in_.substr(p_))) {
              shorten_path(u_);
            } else {
              u_.path.clear();
            }
            s = state::path;
            --p_;
          }
        } else {
          s = state::path;
          --p_;
        }
        break;

      case state::file_slash:
        if (c == '/' || c == '\\') {
          s = state::file_host;
          mark = p_ + 1;
        } else {
          if (base_ && base_->scheme == "file") {
            u_.host = base_->host;
            u_.host_type = base_->host_type;
            if (!starts_with_windows_drive_letter(in_.substr(p_)) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
              u_.path.push_back(base_->path[0]);
            }
          }
          s = state::path;
          --p_;
        }
        break;

      case state::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const std::string_view collected = in_.substr(mark, p_ - mark);
          --p_;
          if (!override && is_windows_drive_letter(collected)) {
            // "file://C:/x": the drive letter is the first path segment, not
            // a host; the path state takes it over from the buffer.
            buffer.assign(collected);
            s = state::path;
          } else if (collected.empty()) {
            u_.host = std::string{};
            u_.host_type = host_kind::empty;
            if (override) return true;
            s = state::path_start;
          } else {
            if (!set_host(collected)) return false;
            if (u_.host == "localhost") {
              u_.host = std::string{};
              u_.host_type = host_kind::empty;
            }
            if (override) return true;
            s = state::path_start;
          }
        }
        break;

      case state::path_start:
        if (special_) {
          s = state::path;
          if (c != '/' && c != '\\') --p_;
        } else if (!override && c == '?') {
          u_.query.emplace();
          s = state::query;
        } else if (!override && c == '#') {
          u_.fragment.emplace();
          s = state::fragment;
        } else if (c != eof) {
          s = state::path;
          if (c != '/') --p_;
        } else if (override && !u_.host) {
          u_.path.emplace_back();
        }
        break;

      case state::path:
        if (c == eof || c == '/' || (special_ && c == '\\') || (!override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special_ && c == '\\');
          if (is_double_dot_segment(buffer)) {
            shorten_path(u_);
            if (!slash) u_.path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) u_.path.emplace_back();
          } else {
            if (u_.scheme == "file" && u_.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            u_.path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            u_.query.emplace();
            s = state::query;
          } else if (c == '#') {
            u_.fragment.emplace();
            s = state::fragment;
          } else if (c == eof) {
            return true;
          }
        } else {
          // Copy the run up to the next delimiter at once.
          std::size_t end = p_ + 1;
          while (end < in_.size()) {
            const char d = in_[end];
            if (d == '/' || (special_ && d == '\\') || (!override && (d == '?' || d == '#'))) break;
            ++end;
          }
          append_encoded(buffer, in_.substr(p_, end - p_), encode_set::path);
          p_ = end - 1;
        }
        break;

      case state::opaque_path:
        if (c == '?') {
          u_.query.emplace();
          s = state::query;
        } else if (c == '#') {
          u_.fragment.emplace();
          s = state::fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is escaped, so that
          // the serialized URL does not end its path in a space.
          const int next = at(p_ + 1);
          u_.path[0] += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != eof) {
          std::size_t end = p_ + 1;
          while (end < in_.size() && in_[end] != '?' && in_[end] != '#' && in_[end] != ' ') ++end;
          append_encoded(u_.path[0], in_.substr(p_, end - p_), encode_set::c0_control);
          p_ = end - 1;
        }
        break;

      case state::query: {
        if (c == eof) break;
        // The rest up to '#' is the query, encoded in one go.
        const std::size_t hash = override ? std::string_view::npos : in_.find('#', p_);
        const std::size_t end = hash == std::string_view::npos ? in_.size() : hash;
        append_encoded(*u_.query, in_.substr(p_, end - p_), special_ ? encode_set::special_query : encode_set::query);
        p_ = end - 1;
        if (hash != std::string_view::npos) {
          u_.fragment.emplace();
          s = state::fragment;
          p_ = end;
        }
        break;
      }

      case state::fragment:
        if (c != eof) {
          append_encoded(*u_.fragment, in_.substr(p_), encode_set::fragment);
          p_ = in_.size() - 1;
        }
        break;
    }
    // Done once a state has run with the pointer left on the end of input;
    // a state that stepped back lets the next state read the end again.
    if (p_ >= in_.size() && p_ != static_cast<std::size_t>(-1)) break;
  }
  return true;
}

}  // namespace

namespace detail {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

}  // namespace detail

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<url> parse(std::string_view input, const url* base) {
  std::string cleaned;
  input = clean_input(input, cleaned);
  url u;
  if (!parser(input, base, u).run()) return std::nullopt;
  return u;
}

std::optional<url> parse(std::string_view input, std::string_view base) {
  const auto parsed_base = parse(base);
  if (!parsed_base) return std::nullopt;
  return parse(input, &*parsed_base);
}

bool can_parse(std::string_view input, const url* base) { return parse(input, base).has_value(); }

// ---- The URL API's setters --------------------------------------------------

namespace {

// Runs the parser over a setter's value from `start` on `u`.
void run_setter(url& u, std::string_view value, state start) {
  std::string cleaned;
  value = clean_input(value, cleaned, false);
  (void)parser(value, nullptr, u, start).run();
}

// A URL without a host, with the empty host, or of the file scheme has no
// place for a user name, password or port.
bool cannot_have_credentials_or_port(const url& u) {
  return !u.host || u.host->empty() || u.scheme == "file";
}

}  // namespace

bool url::set_href(std::string_view value) {
  auto parsed = parse(value);
  if (!parsed) return false;
  *this = std::move(*parsed);
  return true;
}

void url::set_protocol(std::string_view value) {
  std::string with_colon(value);
  with_colon += ':';
  run_setter(*this, with_colon, state::scheme_start);
}

void url::set_username(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  username = percent_encode(value, encode_set::userinfo);
}

void url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  password = percent_encode(value, encode_set::userinfo);
}

void url::set_host(std::string_view value) {
  if (has_opaque_path) return;
  run_setter(*this, value, state::host);
}

void url::set_hostname(std::string_view value) {
  if (has_opaque_path) return;
  run_setter(*this, value, state::hostname);
}

void url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return;
  if (value.empty()) {
    port.reset();
    return;
  }
  run_setter(*this, value, state::port);
}

void url::set_pathname(std::string_view value) {
  if (has_opaque_path) return;
  path.clear();
  run_setter(*this, value, state::path_start);
}

void url::set_search(std::string_view value) {
  if (value.empty()) {
    query.reset();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  query.emplace();
  run_setter(*this, value, state::query);
}

void url::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment.reset();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  fragment.emplace();
  run_setter(*this, value, state::fragment);
}

}  // namespace corvix::url

// The URL serializer, the origin and the URL API's getters.
#include "internal.h"

namespace corvix::url {
namespace {

void append_path(std::string& out, const url& u) {
  if (u.has_opaque_path) {
    if (!u.path.empty()) out += u.path.front();
    return;
  }
  for (const std::string& segment : u.path) {
    out += '/';
    out += segment;
  }
}

void append_serialized(std::string& out, const url& u, bool with_fragment) {
  out += u.scheme;
  out += ':';
  if (u.host) {
    out += "//";
    if (u.has_credentials()) {
      out += u.username;
      if (!u.password.empty()) {
        out += ':';
        out += u.password;
      }
      out += '@';
    }
    out += *u.host;
    if (u.port) {
      out += ':';
      out += std::to_string(*u.port);
    }
  } else if (!u.has_opaque_path && u.path.size() > 1 && u.path.front().empty()) {
    // Without a host, a path starting "//" would read back as an authority;
    // "/." in front keeps it a path.
    out += "/.";
  }
  append_path(out, u);
  if (u.query) {
    out += '?';
    out += *u.query;
  }
  if (with_fragment && u.fragment) {
    out += '#';
    out += *u.fragment;
  }
}

}  // namespace

bool url::is_special() const { return detail::is_special_scheme(scheme); }

bool url::has_credentials() const { return !username.empty() || !password.empty(); }

std::string url::href() const {
  std::string out;
  out.reserve(64);
  append_serialized(out, *this, true);
  return out;
}

std::string url::href_without_fragment() const {
  std::string out;
  append_serialized(out, *this, false);
  return out;
}

std::string url::origin() const {
  if (scheme == "blob") {
    // The origin of the URL inside, when that is a web URL.
    std::string inner;
    append_path(inner, *this);
    const auto inner_url = parse(inner);
    if (inner_url && (inner_url->scheme == "http" || inner_url->scheme == "https")) return inner_url->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    std::string out = scheme;
    out += "://";
    out += host.value_or(std::string{});
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
    return out;
  }
  return "null";
}

std::string url::protocol() const { return scheme + ':'; }

std::string url::host_port() const {
  if (!host) return {};
  if (!port) return *host;
  return *host + ':' + std::to_string(*port);
}

std::string url::hostname() const { return host.value_or(std::string{}); }

std::string url::port_string() const { return port ? std::to_string(*port) : std::string{}; }

std::string url::pathname() const {
  std::string out;
  append_path(out, *this);
  return out;
}

std::string url::search() const {
  if (!query || query->empty()) return {};
  return '?' + *query;
}

std::string url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return '#' + *fragment;
}

// The text is run through the query (fragment) percent-encode set once more:
// that leaves well-encoded text as it is ('%' is not in the set) and escapes
// a stray '#', space or control byte that would otherwise change what the
// serialized URL reads back as.
void url::set_query(std::optional<std::string> already_encoded_query) {
  if (!already_encoded_query) {
    query.reset();
    return;
  }
  query = percent_encode(*already_encoded_query, is_special() ? encode_set::special_query : encode_set::query);
}

void url::set_fragment(std::optional<std::string> already_encoded_fragment) {
  if (!already_encoded_fragment) {
    fragment.reset();
    return;
  }
  fragment = percent_encode(*already_encoded_fragment, encode_set::fragment);
}

}  // namespace corvix::url

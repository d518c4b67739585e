/*
 * Chooses the main window's first address from the environment or the configured default. An
 * override must parse and pass the service test; otherwise the default steps in, and both routes
 * end in the same query rewrite.
 */
#include "corvix/shell/workspace_address.h"

#include <cstdlib>

#include <corvix/config/web_origin.h>

namespace corvix::shell {

const url::url& default_workspace_address() {
  // The configured constant always parses; it is built from the validated origin.
  static const url::url parsed = *url::parse(config::default_workspace_address);
  return parsed;
}

bool is_service_address(const url::url& address) {
  // Hosts are compared whole, so other subdomains fail; port and path play no part.
  return address.scheme == "https" && address.host_type == url::host_kind::domain &&
         address.host.has_value() &&
         (*address.host == config::apex_host || *address.host == config::www_host);
}

void with_desktop_surface(url::url& address) {
  url::query_pairs pairs = url::parse_urlencoded(address.query.value_or(""));
  // For example, a=1&surface=x&b=2 ends as a=1&b=2&surface=desktop.
  std::erase_if(pairs, [](const auto& pair) { return pair.first == "surface"; });
  pairs.emplace_back("surface", "desktop");
  address.set_query(url::serialize_urlencoded(pairs));
}

url::url resolve_workspace_address(std::optional<std::string> raw_value) {
  // Unset, or not valid text: the default's own text takes its place.
  std::string text = raw_value && url::is_valid_utf8(*raw_value)
                         ? std::move(*raw_value)
                         : std::string(config::default_workspace_address);
  std::optional<url::url> parsed = url::parse(text);
  // The default is copied here, so the rewrite below leaves the shared static object unchanged.
  url::url result = parsed && is_service_address(*parsed) ? std::move(*parsed) : default_workspace_address();
  with_desktop_surface(result);
  return result;
}

url::url resolve_workspace_address() {
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary.
  const char* value = std::getenv(std::string(workspace_address_variable).c_str());
  if (value == nullptr) return resolve_workspace_address(std::nullopt);
  return resolve_workspace_address(std::string(value));
}

}  // namespace corvix::shell

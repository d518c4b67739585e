// Which address the main window opens: the default workspace page of the
// service, or an override from the environment when it points at the service
// itself. Either way the query ends with exactly one surface=desktop pair,
// which tells the page it runs inside the desktop shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <corvix/url/url.h>

namespace corvix::shell {

// The one environment variable the shell reads.
inline constexpr std::string_view workspace_address_variable = "CORVIX_DESKTOP_URL";

// The default workspace address, parsed: https, the apex host (and the port of
// the configured origin, if it has one), path "/", query "surface=desktop".
[[nodiscard]] const url::url& default_workspace_address();

// True when `address` is an https address whose host is a domain equal to the
// service's apex host or its www host.
[[nodiscard]] bool is_service_address(const url::url& address);

// Pure form: `raw_value` is the variable's value, std::nullopt when it is unset
// or not valid text. A value that is not valid UTF-8 counts as unset too. An
// unusable or foreign override silently gives the default. Never fails.
[[nodiscard]] url::url resolve_workspace_address(std::optional<std::string> raw_value);

// Reads CORVIX_DESKTOP_URL from the process environment and resolves it.
[[nodiscard]] url::url resolve_workspace_address();

// Replaces every surface pair of the query (whatever its value) by one
// surface=desktop pair at the end, keeping the other pairs in their order.
void with_desktop_surface(url::url& address);

}  // namespace corvix::shell

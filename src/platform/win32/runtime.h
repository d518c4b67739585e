// The Evergreen WebView2 Runtime as an installer sees it: where users get it,
// and whether it is installed, read from the registry keys Microsoft
// documents for that check (the program itself asks the loader instead).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvix::shell::platform::win32 {

// Where users get the runtime (Microsoft's Evergreen WebView2 Runtime page).
inline constexpr std::string_view runtime_download_address =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The runtime's client key under EdgeUpdate; its value "pv" holds the
// installed version.
inline constexpr std::wstring_view runtime_client_key =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The installed runtime's version: the "pv" value of the per-machine key (in
// the registry's 32-bit view, as the runtime's updater writes it) or else of
// the per-user key. A value that is missing, empty or "0.0.0.0" means not
// installed, and gives nothing.
[[nodiscard]] std::optional<std::string> installed_runtime_version();

}  // namespace corvix::shell::platform::win32

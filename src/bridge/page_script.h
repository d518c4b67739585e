// The scripts the main window's web view runs in the top frame of every
// document before the page's own scripts: the desktop marker and the page
// side of the bridge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace corvix::shell::bridge {

// The desktop marker, exactly as the pages expect it (208 characters): a fixed
// global __CORVIX_DESKTOP__ (true, not writable, not deletable) and the root
// attributes data-surface="desktop" and data-desktop-app="corvix".
inline constexpr std::string_view desktop_marker =
    "\n  Object.defineProperty(window, \"__CORVIX_DESKTOP__\", { value: true, configurable: false });\n"
    "  document.documentElement.dataset.surface = \"desktop\";\n"
    "  document.documentElement.dataset.desktopApp = \"corvix\";\n";

// Name of the bridge's global object in pages.
inline constexpr std::string_view global_name = "__CORVIX_BRIDGE__";
// Name of the web view's message channel the bridge posts to.
inline constexpr std::string_view channel_name = "corvix";

// A fresh per-launch secret: 32 random bytes as 64 hexadecimal digits, from
// the system's secure random source. Throws std::system_error when there is none.
[[nodiscard]] std::string make_secret();

// The page side of the bridge for one launch. It defines the global object
// (not writable, not deletable) with core.invoke(command, args), a plain
// invoke alias, and event.listen/emit/emitTo; every message carries
// `secret`, which stays inside the script's closure. Only a top frame gets
// this script, so a frame's messages arrive without the secret.
// `transport` is the backend's script expression that gives the post
// function (platform::bridge_transport_script).
[[nodiscard]] std::string bridge_script(std::string_view secret, std::string_view transport);

// The script that hands an event to one page listener (the handler id the
// page registered): {event, id, payload} with JSON-escaped values.
[[nodiscard]] std::string event_delivery_script(std::uint64_t handler, std::string_view event,
                                                std::uint64_t listener, const nlohmann::json& payload);

}  // namespace corvix::shell::bridge

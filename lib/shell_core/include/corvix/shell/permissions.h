// The shell's permission set: which pages of the main window may call which
// bridge commands. Pages on the service's https origins (apex and www, at the
// configured port) may call the granted commands; every other page none.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvix::shell {

struct granted_command {
  std::string_view area;
  std::string_view name;
};

// Commands granted to the service's pages, by area. Only read-only queries of
// windows are granted (plus toggling maximise): nothing that closes, moves,
// resizes, shows, hides or focuses a window, and no scheme registration.
inline constexpr granted_command granted_commands[] = {
    // the shell's own command
    {"shell", "open_external"},
    // application information
    {"app", "app.version"},
    {"app", "app.identifier"},
    {"app", "app.toolkit_version"},
    {"app", "app.bundle_type"},
    {"app", "app.supports_multiple_windows"},
    {"app", "app.register_listener"},
    {"app", "app.remove_listener"},
    // events
    {"event", "event.emit"},
    {"event", "event.emit_to"},
    {"event", "event.listen"},
    {"event", "event.unlisten"},
    // images
    {"image", "image.from_bytes"},
    {"image", "image.from_path"},
    {"image", "image.new"},
    {"image", "image.rgba"},
    {"image", "image.size"},
    // menus
    {"menu", "menu.new"},
    {"menu", "menu.create_default"},
    {"menu", "menu.append"},
    {"menu", "menu.prepend"},
    {"menu", "menu.insert"},
    {"menu", "menu.remove"},
    {"menu", "menu.remove_at"},
    {"menu", "menu.items"},
    {"menu", "menu.get"},
    {"menu", "menu.text"},
    {"menu", "menu.set_text"},
    {"menu", "menu.is_enabled"},
    {"menu", "menu.set_enabled"},
    {"menu", "menu.is_checked"},
    {"menu", "menu.set_checked"},
    {"menu", "menu.set_icon"},
    {"menu", "menu.set_accelerator"},
    {"menu", "menu.set_as_app_menu"},
    {"menu", "menu.set_as_window_menu"},
    {"menu", "menu.set_as_help_menu"},
    {"menu", "menu.popup"},
    // paths
    {"path", "path.resolve_directory"},
    {"path", "path.resolve"},
    {"path", "path.normalize"},
    {"path", "path.join"},
    {"path", "path.dirname"},
    {"path", "path.extname"},
    {"path", "path.basename"},
    {"path", "path.is_absolute"},
    // resources
    {"resources", "resources.close"},
    // tray
    {"tray", "tray.find"},
    {"tray", "tray.remove"},
    {"tray", "tray.set_icon"},
    {"tray", "tray.set_menu"},
    {"tray", "tray.set_tooltip"},
    {"tray", "tray.set_title"},
    {"tray", "tray.set_visible"},
    {"tray", "tray.set_icon_as_template"},
    {"tray", "tray.set_show_menu_on_left_click"},
    {"tray", "tray.set_temp_dir_path"},
    // web views
    {"webview", "webview.list"},
    {"webview", "webview.position"},
    {"webview", "webview.size"},
    {"webview", "webview.toggle_devtools"},
    // windows: read-only queries and toggling maximise
    {"window", "window.list"},
    {"window", "window.inner_position"},
    {"window", "window.outer_position"},
    {"window", "window.inner_size"},
    {"window", "window.outer_size"},
    {"window", "window.scale_factor"},
    {"window", "window.current_monitor"},
    {"window", "window.primary_monitor"},
    {"window", "window.monitor_from_point"},
    {"window", "window.available_monitors"},
    {"window", "window.cursor_position"},
    {"window", "window.title"},
    {"window", "window.theme"},
    {"window", "window.is_visible"},
    {"window", "window.is_focused"},
    {"window", "window.is_enabled"},
    {"window", "window.is_maximized"},
    {"window", "window.is_minimized"},
    {"window", "window.is_fullscreen"},
    {"window", "window.is_decorated"},
    {"window", "window.is_resizable"},
    {"window", "window.is_maximizable"},
    {"window", "window.is_minimizable"},
    {"window", "window.is_closable"},
    {"window", "window.is_always_on_top"},
    {"window", "window.toggle_maximize"},
    // the deep-link facility
    {"deep_link", "deep_link.get_current"},
};

struct permission_set {
  std::string identifier;
  std::string description;
  // Labels of the windows the set applies to.
  std::vector<std::string> windows;
  // Remote page patterns: an origin alone, or an origin followed by "/*".
  std::vector<std::string> remote_patterns;
  std::span<const granted_command> granted;
};

// The one permission set: "corvix-desktop", for the main window, on the four
// patterns of the service's apex and www origins.
[[nodiscard]] const permission_set& shell_permission_set();

// True when the page at this address falls under one of the set's patterns.
// Addresses are compared after parsing: scheme, host and port must be those
// of a pattern's origin; user name, password, path, query and fragment do not
// matter for the "/*" patterns.
[[nodiscard]] bool page_in_scope(std::string_view page_address);

// True when the command is in the granted table.
[[nodiscard]] bool is_granted(std::string_view command);

// "Command X not allowed by ACL".
[[nodiscard]] std::string not_allowed_message(std::string_view command);

// The bridge's check before any command runs: std::nullopt when the page in
// the main window may call it, otherwise the refusal text.
[[nodiscard]] std::optional<std::string> check_command(std::string_view page_address,
                                                       std::string_view command);
// The same for a page in the window with this label.
[[nodiscard]] std::optional<std::string> check_command(std::string_view window_label,
                                                       std::string_view page_address,
                                                       std::string_view command);

}  // namespace corvix::shell

// The desktop shell's window toolkit, behind one interface: the application's
// event loop, the main window with its web view, the page bridge's transport,
// the local protocol and the screen queries the bridge offers to pages. The
// shell's logic (start-up, routing, the bridge) uses only this header, so a
// later backend touches only src/platform/<backend>/.
//
// Everything here runs on the thread that owns the toolkit (the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <corvix/result.h>
#include <corvix/shell/offline_page.h>
#include <corvix/shell/window.h>
#include <corvix/site/site_store.h>

namespace corvix::shell::platform {

// Pixel units: window options are logical pixels (scaled by the display's
// scale factor); everything read back from a window is physical pixels.
struct logical_size {
  int width = 0;
  int height = 0;
};

struct physical_position {
  int x = 0;
  int y = 0;
  friend bool operator==(const physical_position&, const physical_position&) = default;
};

struct physical_size {
  int width = 0;
  int height = 0;
  friend bool operator==(const physical_size&, const physical_size&) = default;
};

struct monitor {
  std::string name;
  physical_position position;
  physical_size size;
  double scale_factor = 1.0;
};

// Read-only state of a window, as the bridge's window queries report it.
struct window_state {
  std::string title;
  physical_position inner_position;
  physical_position outer_position;
  physical_size inner_size;
  physical_size outer_size;
  double scale_factor = 1.0;
  std::optional<std::string> theme;  // "light" or "dark"; absent when unknown
  bool visible = false;
  bool focused = false;
  bool enabled = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool always_on_top = false;
};

// Where the page of a window stands when a bridge message arrives. The bridge
// judges every call by the address the web view has committed: never by
// anything the page sends, and never while another navigation is pending (the
// page that asked may be on its way out).
struct page_state {
  std::string committed_address;  // empty until the first document commits
  bool navigation_pending = false;
  std::uint64_t document = 0;     // changes with every committed document
};

// The transport of the page bridge: a JSON message posted by a page, and the
// one JSON answer it gets back. The answer must be given exactly once.
using bridge_reply = std::function<void(const std::string& answer_json)>;
using bridge_receiver = std::function<void(const std::string& message_json, bridge_reply reply)>;

// The page side of the bridge's transport: a script expression, evaluated at
// document start, whose value is a function that posts one message object on
// the channel `channel` and returns a promise of the shell's JSON answer, or
// null when the page has no channel to the shell.
[[nodiscard]] std::string bridge_transport_script(std::string_view channel);

struct window_options {
  std::string label;
  std::string title;
  logical_size inner_size;
  logical_size min_inner_size;
  bool centred = true;
  std::string address;  // the first page, opened when the window is created
  // Scripts run in the top frame of every document the window loads, after the
  // global object exists and before any script of the page, in this order;
  // never in frames.
  std::vector<std::string> document_start_scripts;
  // Name of the page's message channel (window.webkit.messageHandlers.<name>
  // in WebKit) and who receives its messages.
  std::string bridge_channel;
  bridge_receiver bridge;
  // A top-level load that failed and left no page of its own: not one that a
  // newer load replaced, nor one the page stopped. Absent: the engine's own
  // error text stays.
  std::function<void(const std::string& address, load_failure why)> load_failed;
};

class app_window : public shell::window {
 public:
  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual window_state state() const = 0;
  [[nodiscard]] virtual std::optional<monitor> current_monitor() const = 0;
  // Maximises a window that is not maximised and restores one that is.
  virtual result<void> toggle_maximize() = 0;

  // The web view inside the window, relative to the window's inner area.
  [[nodiscard]] virtual physical_position web_view_position() const = 0;
  [[nodiscard]] virtual physical_size web_view_size() const = 0;
  [[nodiscard]] virtual page_state page() const = 0;
  // Runs a script in the top frame's current document; its result is dropped.
  virtual void run_script(std::string_view script) = 0;
  // Shows `html` in place of the page that failed to load from `address`.
  virtual void show_error_page(const std::string& html, const std::string& address) = 0;
};

// The user's base directories the bridge's path commands resolve.
enum class user_directory {
  home, data, config, cache, state, runtime, temp,
  desktop, document, download, audio, picture, video, public_share, templates,
};

// A response of the local protocol; std::nullopt from the handler is "not found".
struct scheme_response {
  std::string content_type;
  site::asset_bytes body;  // handed to the web view as it is, without a copy
  std::string source;  // what answered (the asset key), for diagnostics
};
using scheme_handler = std::function<std::optional<scheme_response>(std::string_view path)>;

class toolkit : public shell::window_lookup {
 public:
  // Starts the toolkit (opens the display). The error names what failed.
  virtual result<void> start() = 0;
  // The exit status of a launch whose start() failed: 1 unless the backend
  // tells its causes apart (the Windows backend's missing web view runtime).
  [[nodiscard]] virtual int start_failure_status() const { return 1; }
  // What pages may call the toolkit: its name and version ("WebKitGTK 2.50.6").
  [[nodiscard]] virtual std::string version() const = 0;

  // Registers a local protocol answered by `handler`, treated as secure by the
  // web views. Must be called before the first window exists.
  virtual void register_scheme(const std::string& scheme, scheme_handler handler) = 0;
  // Trusts exactly this certificate (PEM file) for this host, for development
  // against a service with a self-signed certificate.
  virtual result<void> trust_certificate_for_host(const std::string& pem_path, const std::string& host) = 0;

  virtual result<app_window*> create_window(window_options options) = 0;
  // window_lookup: the window with this label, or nullptr.
  app_window* find_window(std::string_view label) override = 0;
  [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;

  [[nodiscard]] virtual std::vector<monitor> monitors() const = 0;
  [[nodiscard]] virtual std::optional<monitor> primary_monitor() const = 0;
  [[nodiscard]] virtual std::optional<monitor> monitor_from_point(double x, double y) const = 0;
  [[nodiscard]] virtual std::optional<physical_position> cursor_position() const = 0;
  // The directory, or std::nullopt when the desktop defines none.
  [[nodiscard]] virtual std::optional<std::string> directory(user_directory which) const = 0;

  // Runs `ready` once the event loop runs, then the loop until the window
  // labelled `main_label` is closed (or `quit` is called).
  virtual void run(std::function<void()> ready) = 0;
  virtual void quit() = 0;
};

// The desktop's URL opener, started without blocking the event loop. The
// opener may run the browser in the foreground and end only when the browser
// does (xdg-open without a desktop environment), so the window must keep
// drawing and answering meanwhile.
// `ended` runs exactly once on the main thread: when the opener has ended
// (success only for exit status 0), or at once when it cannot start.
using opener_ended = std::function<void(result<void>)>;

class external_opener {
 public:
  virtual ~external_opener() = default;
  // Starts the opener with `address` as its only argument, never through a shell.
  virtual void launch(const std::string& address, opener_ended ended) = 0;
};

// The backend's opener (xdg-open found on PATH on Linux; rundll32 with
// url.dll,FileProtocolHandler on Windows), its end awaited on the event loop.
// Ends awaited when the opener is destroyed are dropped unanswered.
[[nodiscard]] std::unique_ptr<external_opener> make_external_opener();

struct toolkit_options {
  std::string main_window_label;  // closing this window ends the loop
  // Names the program to the desktop (window class, application id) and the
  // web view's profile folders; matches the installed desktop entry.
  std::string application_id;
  std::string application_name;  // the name users see
};

// Notes for developers (the toolkit's debug log; hidden unless enabled, with
// G_MESSAGES_DEBUG=all in the GTK backend).
void debug_note(std::string_view note);

// The backend of this build.
[[nodiscard]] std::unique_ptr<toolkit> make_toolkit(toolkit_options options);

}  // namespace corvix::shell::platform

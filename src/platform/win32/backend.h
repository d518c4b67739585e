// The Win32 + WebView2 backend of the platform layer. Each facility has its
// own file: toolkit.cpp (start, loop, screens, folders), loader.cpp (the
// WebView2 loader and runtime), window.cpp (the window and its web view),
// bridge_transport.cpp (page scripts and web messages), uri_scheme.cpp (the
// local protocol), single_instance.cpp, opener.cpp, process.cpp, notice.cpp.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/load_coalescer.h"
#include "platform/platform.h"
#include "platform/win32/com.h"
#include "platform/win32/webview2.h"

namespace corvix::shell::platform::win32 {

// Runs the thread's message loop until `done` holds, for the runtime's
// asynchronous set-up steps, which complete through window messages. False
// when `timeout_ms` passed first or the queue got WM_QUIT (which is posted
// again for the outer loop).
bool pump_messages_until(const std::function<bool()>& done, DWORD timeout_ms);

// A monitor in physical pixels, with its scale.
[[nodiscard]] monitor describe_monitor(HMONITOR handle, int index);

// The local protocols served to web views: scheme name -> handler.
using scheme_table = std::map<std::string, std::unique_ptr<scheme_handler>, std::less<>>;

class win32_window final : public app_window {
 public:
  // Creates the window (shown, centred) and its web view in `environment`,
  // waits until the web view and its document-start scripts are ready, then
  // starts loading options.address. `on_destroyed` runs once the window is
  // gone. Errors name what failed; the window is then already destroyed.
  static result<std::unique_ptr<win32_window>> create(webview2::ICoreWebView2Environment* environment,
                                                      const scheme_table& schemes, window_options options,
                                                      std::function<void()> on_destroyed);
  ~win32_window() override;
  win32_window(const win32_window&) = delete;
  win32_window& operator=(const win32_window&) = delete;

  // shell::window
  result<void> navigate(std::string_view address) override;
  result<void> show() override;
  result<void> set_focus() override;

  // app_window
  [[nodiscard]] const std::string& label() const override { return options_.label; }
  [[nodiscard]] window_state state() const override;
  [[nodiscard]] std::optional<monitor> current_monitor() const override;
  result<void> toggle_maximize() override;
  [[nodiscard]] physical_position web_view_position() const override { return {}; }
  [[nodiscard]] physical_size web_view_size() const override;
  [[nodiscard]] page_state page() const override { return page_; }
  void run_script(std::string_view script) override;
  void show_error_page(const std::string& html, const std::string& address) override;

  [[nodiscard]] bool destroyed() const noexcept { return hwnd_ == nullptr; }

 private:
  win32_window(window_options options, std::function<void()> on_destroyed)
      : options_(std::move(options)), on_destroyed_(std::move(on_destroyed)) {}

  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  result<void> create_native_window();
  result<void> attach_web_view(webview2::ICoreWebView2Environment* environment, const scheme_table& schemes);
  void subscribe_navigation_events();
  void resize_web_view();
  [[nodiscard]] UINT dpi() const;

  // Navigation state as the bridge needs it: a load asked for but not yet
  // started, the navigations started and not committed, the committed
  // address and a counter of committed documents.
  void on_navigation_starting(webview2::ICoreWebView2NavigationStartingEventArgs* args);
  void on_content_loading();
  void on_source_changed(webview2::ICoreWebView2SourceChangedEventArgs* args);
  void on_navigation_completed(webview2::ICoreWebView2NavigationCompletedEventArgs* args);
  void update_pending();
  // Starts the newest load asked for in this turn (see load_coalescer.h).
  void start_queued_load();

  window_options options_;
  std::function<void()> on_destroyed_;
  HWND hwnd_ = nullptr;
  com_ptr<webview2::ICoreWebView2Environment> environment_;
  com_ptr<webview2::ICoreWebView2Controller> controller_;
  com_ptr<webview2::ICoreWebView2> view_;
  page_state page_;
  bool load_requested_ = false;
  load_coalescer queued_;
  std::map<std::uint64_t, std::string> navigations_;  // started, not committed: id -> address
  std::string committed_source_;  // the web view's source at the last commit
};

// Connects the web view's message channel to `receiver` (top frame only) and
// answers each message on the same channel; see bridge_transport.cpp.
void connect_bridge(webview2::ICoreWebView2* view, bridge_receiver receiver,
                    std::function<page_state()> current_page);

// Answers requests under each local protocol's origin from its handler.
void serve_local_schemes(webview2::ICoreWebView2Environment* environment, webview2::ICoreWebView2* view,
                         const scheme_table& schemes);

// The origin under which a local protocol is served to WebView2, which lets
// a request filter answer http, https and file addresses only:
// https://<scheme>.localhost (a name that never resolves outside).
[[nodiscard]] std::string local_scheme_origin(std::string_view scheme);

// A script run at document start in the top frame only: WebView2 runs such
// scripts in every frame, so the script checks where it is first.
[[nodiscard]] std::string top_frame_only(std::string_view script);

}  // namespace corvix::shell::platform::win32

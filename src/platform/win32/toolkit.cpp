// The toolkit: COM on the main thread, the WebView2 runtime (through its
// loader), the message loop, the windows, and the screen and folder queries.
#include <shlobj.h>
#include <shellscalingapi.h>

#include "platform/test_events.h"
#include "platform/win32/backend.h"
#include "platform/win32/compat.h"
#include "platform/win32/loader.h"
#include "platform/win32/notice.h"
#include "platform/win32/text.h"
#include "platform/window_registry.h"

namespace corvix::shell::platform {
namespace win32 {
namespace {

// The folder of the running executable, without a trailing separator, or an empty string when the
// system cannot name the executable.
std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A truncated path is reported with a length equal to the buffer size, so only a smaller
    // length proves the path complete. Otherwise the buffer doubles (260, 520, 1040) and the call
    // is repeated.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The path of a known folder, or nothing when the lookup fails or gives an empty path. The system
// allocates the string, so it is converted before being released with CoTaskMemFree.
std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::string utf8 = SUCCEEDED(found) && path != nullptr ? to_utf8(path) : "";
  if (path != nullptr) CoTaskMemFree(path);
  if (utf8.empty()) return std::nullopt;
  return utf8;
}

// The temporary folder without its trailing separator, so "C:\Temp\" becomes "C:\Temp". Trimming
// stops at three characters, because "C:" without its separator would mean the drive's current
// folder and not its root.
std::optional<std::string> temp_folder() {
  std::wstring path(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  // A result larger than the buffer is the size needed, not a path that was written.
  if (length == 0 || length > path.size()) return std::nullopt;
  path.resize(length);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return to_utf8(path);
}

// Holds what the windows depend on: the COM apartment, the runtime's environment and the scheme
// handlers. start() must succeed before create_window() can, and run() then dispatches messages
// until quit() is called, which closing the main window also does.
class win32_toolkit final : public toolkit {
 public:
  explicit win32_toolkit(toolkit_options options) : options_(std::move(options)) {}

  // The order matters: the windows go before the environment they were created from, and that COM
  // reference is released before COM is shut down on this thread.
  ~win32_toolkit() override {
    windows_.clear();
    runtime_.environment.reset();
    if (com_started_) CoUninitialize();
  }

  result<void> start() override {
    // WebView2 needs a single-threaded apartment with a message loop. A thread already initialised
    // that way still counts as success and needs its own CoUninitialize; a failed call must not be
    // balanced, hence the flag.
    com_started_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const std::wstring folder = program_folder();
    // The web view's profile (cookies, local storage, cache), kept across
    // runs, in the user's local application data under the identifier.
    const auto local = known_folder(FOLDERID_LocalAppData);
    const std::wstring user_data = local ? to_wide(*local) + L"\\" + to_wide(options_.application_id) : L"";
    auto opened = open_runtime(folder, user_data);
    if (const auto* problem = std::get_if<start_problem>(&opened)) {
      // The status is kept for start_failure_status(), since the returned error carries only the
      // text.
      failure_status_ = exit_status(problem->cause);
      const std::string text = notice_text(*problem, to_utf8(folder));
      show_fatal_notice(options_.application_name, text);
      return error{text};
    }
    runtime_ = std::move(std::get<webview2_runtime>(opened));
    report_test_event("webview2-runtime", {{"version", runtime_.version}});
    return ok();
  }

  [[nodiscard]] int start_failure_status() const override { return failure_status_; }

  [[nodiscard]] std::string version() const override { return "WebView2 " + runtime_.version; }

  void register_scheme(const std::string& scheme, scheme_handler handler) override {
    // Registering a scheme again replaces and destroys its earlier handler.
    schemes_[scheme] = std::make_unique<scheme_handler>(std::move(handler));
  }

  result<void> trust_certificate_for_host(const std::string&, const std::string&) override {
    return error{"trusting a development certificate is not supported by the WebView2 backend"};
  }

  result<app_window*> create_window(window_options options) override {
    if (!runtime_.environment) return error{"the toolkit is not started"};
    // An unstarted toolkit or a label in use only returns an error; a window that fails to open
    // also shows the user a notice.
    if (auto free = windows_.check_label_free(options.label); !free) return free.error_value();
    // Copied because the options are moved into the window, while the close callback needs the
    // label later.
    const std::string label = options.label;
    auto created = win32_window::create(runtime_.environment.get(), schemes_, std::move(options),
                                        [this, label] { window_closed(label); });
    if (!created) {
      const std::string text = "corvix could not open its window: " + created.error_value().message;
      show_fatal_notice(options_.application_name, text);
      return created.error_value();
    }
    return static_cast<app_window*>(windows_.add(std::move(created.value())));
  }

  app_window* find_window(std::string_view label) override { return windows_.find(label); }

  [[nodiscard]] std::vector<std::string> window_labels() const override { return windows_.labels(); }

  [[nodiscard]] std::vector<monitor> monitors() const override {
    std::vector<HMONITOR> handles;
    // The callback is a plain function pointer and cannot capture, so the vector travels through
    // the LPARAM. Returning TRUE keeps the enumeration going.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR handle, HDC, LPRECT, LPARAM data) -> BOOL {
          reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(handle);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&handles));
    std::vector<monitor> all;
    for (std::size_t i = 0; i < handles.size(); ++i) all.push_back(describe_monitor(handles[i], static_cast<int>(i)));
    return all;
  }

  [[nodiscard]] std::optional<monitor> primary_monitor() const override {
    // The primary monitor's top-left corner is the origin of the virtual screen, so this point
    // lies on it.
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (primary == nullptr) return std::nullopt;
    return describe_monitor(primary, 0);
  }

  [[nodiscard]] std::optional<monitor> monitor_from_point(double x, double y) const override {
    // Fractions are cut off towards zero. A point outside the monitors gives nothing instead of
    // the nearest one.
    HMONITOR found = MonitorFromPoint(POINT{static_cast<LONG>(x), static_cast<LONG>(y)}, MONITOR_DEFAULTTONULL);
    if (found == nullptr) return std::nullopt;
    return describe_monitor(found, 0);
  }

  [[nodiscard]] std::optional<physical_position> cursor_position() const override {
    POINT point{};
    if (!GetCursorPos(&point)) return std::nullopt;
    return physical_position{point.x, point.y};
  }

  // The Windows folders for the freedesktop names the bridge's path commands
  // use; there is no runtime folder on Windows.
  [[nodiscard]] std::optional<std::string> directory(user_directory which) const override {
    switch (which) {
      case user_directory::home: return known_folder(FOLDERID_Profile);
      case user_directory::data: return known_folder(FOLDERID_RoamingAppData);
      case user_directory::config: return known_folder(FOLDERID_RoamingAppData);
      case user_directory::cache: return known_folder(FOLDERID_LocalAppData);
      case user_directory::state: return known_folder(FOLDERID_LocalAppData);
      case user_directory::runtime: return std::nullopt;
      case user_directory::temp: return temp_folder();
      case user_directory::desktop: return known_folder(FOLDERID_Desktop);
      case user_directory::document: return known_folder(FOLDERID_Documents);
      case user_directory::download: return known_folder(FOLDERID_Downloads);
      case user_directory::audio: return known_folder(FOLDERID_Music);
      case user_directory::picture: return known_folder(FOLDERID_Pictures);
      case user_directory::video: return known_folder(FOLDERID_Videos);
      case user_directory::public_share: return known_folder(FOLDERID_Public);
      case user_directory::templates: return known_folder(FOLDERID_Templates);
    }
    return std::nullopt;
  }

  // The ready callback runs before the loop takes its first message, so it
  // comes before any hand-off that was sent while starting.
  void run(std::function<void()> ready) override {
    if (ready) ready();
    // ready() may already have asked to quit. Queued messages would be dispatched ahead of
    // WM_QUIT, so the loop is not entered at all.
    if (quit_requested_) return;
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; comparing with zero ends the loop for
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void quit() override {
    quit_requested_ = true;
    PostQuitMessage(0);
  }

 private:
  // Closing a window with another label leaves the message loop running.
  void window_closed(const std::string& label) {
    if (label == options_.main_window_label) quit();
  }

  toolkit_options options_;
  bool com_started_ = false;
  // Until start() records a specific cause, this is the status for other start failures.
  int failure_status_ = 1;
  webview2_runtime runtime_;
  scheme_table schemes_;
  window_registry<win32_window> windows_;
  bool quit_requested_ = false;
};

}  // namespace

// Bounds are in virtual-screen coordinates, so a monitor left of or above the primary has a
// negative position; edges at 1920 and 4480 give a width of 2560. The index serves only to name a
// monitor without a device name. If the query fails, a default monitor is returned.
monitor describe_monitor(HMONITOR handle, int index) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  monitor m;
  if (!GetMonitorInfoW(handle, &info)) return m;
  m.name = to_utf8(info.szDevice);
  if (m.name.empty()) m.name = "monitor-" + std::to_string(index);
  m.position = {info.rcMonitor.left, info.rcMonitor.top};
  m.size = {info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top};
  m.scale_factor = compat::monitor_scale(handle);
  return m;
}

// Keeps the thread's messages flowing while an asynchronous result is awaited. True means done()
// held; false means the time ran out or the program is quitting. A condition that already holds
// succeeds even with a timeout of 0.
bool pump_messages_until(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // MWMO_INPUTAVAILABLE also wakes the wait for messages that were seen earlier but are still
    // queued; without it they could sit there until the timeout.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    // done() is asked before each message, so once it holds, the remaining messages stay queued
    // for the caller's own loop.
    while (!done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Removing WM_QUIT here would hide it from the outer loop, so it is posted again with the
        // same exit code.
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

}  // namespace win32

void debug_note(std::string_view note) {
  OutputDebugStringW(win32::to_wide(std::string(note) + "\n").c_str());
}

std::unique_ptr<toolkit> make_toolkit(toolkit_options options) {
  return std::make_unique<win32::win32_toolkit>(std::move(options));
}

}  // namespace corvix::shell::platform

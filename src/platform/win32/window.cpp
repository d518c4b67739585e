// The main window: a top-level Win32 window sized in logical pixels for its
// monitor's DPI, with a WebView2 controller filling its client area.
#include <memory>

#include "platform/test_events.h"
#include "platform/win32/backend.h"
#include "platform/win32/compat.h"
#include "platform/win32/text.h"

namespace corvix::shell::platform::win32 {
namespace {

constexpr wchar_t window_class_name[] = L"corvix-main-window";
// Used both to compute outer sizes and to create the window. The two must agree, because
// compat::outer_size adds the frame that this style draws; with a different style there, the
// client area would miss the requested size.
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_extended_style = 0;
// The program's icon group (resources/corvix.rc).
constexpr WORD program_icon = 32512;
// How long the runtime may take to create the web view and take its scripts.
constexpr DWORD setup_deadline_ms = 60'000;
// Posted to the window to start the loads asked for in this turn.
constexpr UINT start_load_message = WM_APP + 1;

// Converts logical to physical pixels, rounding to the nearest: 800 at 144 DPI is 800 * 144 / 96 =
// 1200. MulDiv keeps a 64-bit intermediate, so the product cannot overflow before the division.
int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

std::string source_of(webview2::ICoreWebView2* view) {
  return read_string([&](LPWSTR* out) { return view->get_Source(out); });
}

// Registers the class once per process through the static local. Later calls return the stored
// result, even a failure, without trying again, and the procedure given to the first call is the
// one that stays in use.
bool register_window_class(LRESULT(CALLBACK* procedure)(HWND, UINT, WPARAM, LPARAM)) {
  static const bool registered = [procedure] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hIcon = LoadIconW(type.hInstance, MAKEINTRESOURCEW(program_icon));
    type.hIconSm = type.hIcon;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Win32 accepts a system colour index in place of a brush, but it must be raised by one so
    // that index 0 is not taken for a null brush.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = window_class_name;
    return RegisterClassExW(&type) != 0;
  }();
  return registered;
}

// The shape shared by the view's events: the sending view first, then the event's own argument
// object.
template <class Interface, class Args>
using event_handler = handler<Interface, webview2::ICoreWebView2*, Args*>;

// What a failed top-level navigation tells the user, or nothing for one that
// did not fail for want of the service (replaced by a newer one, stopped, a
// download, or a cause the runtime does not name).
std::optional<load_failure> classify(webview2::web_error_status status) {
  switch (static_cast<int>(status)) {
    case 1:   // CERTIFICATE_COMMON_NAME_IS_INCORRECT
    case 2:   // CERTIFICATE_EXPIRED
    case 3:   // CLIENT_CERTIFICATE_CONTAINS_ERRORS
    case 4:   // CERTIFICATE_REVOKED
    case 5:   // CERTIFICATE_IS_INVALID
      return load_failure::certificate;
    case 11:  // DISCONNECTED
    case 13:  // HOST_NAME_NOT_RESOLVED
      return load_failure::no_network;
    case 6:   // SERVER_UNREACHABLE
    case 7:   // TIMEOUT
    case 8:   // ERROR_HTTP_INVALID_SERVER_RESPONSE
    case 9:   // CONNECTION_ABORTED
    case 10:  // CONNECTION_RESET
    case 12:  // CANNOT_CONNECT
      return load_failure::not_answering;
    case 0:   // UNKNOWN
    case 14:  // OPERATION_CANCELED
      return std::nullopt;
    // A code with no case above, such as 15, still counts as a failure the user is told about;
    // only 0 and 14 are kept quiet.
    default:
      return load_failure::other;
  }
}

}  // namespace

// The runtime runs document-start scripts in child frames too, hence the guard. The line break
// before the closing brace matters: a script ending in a "//" comment would otherwise swallow it.
// The block also scopes the script's top-level let and const, so they do not become globals of the
// page.
std::string top_frame_only(std::string_view script) {
  return "if (window.top === window) {\n" + std::string(script) + "\n}\n";
}

// Builds in two steps and hands out the window only when both succeed. The native window must come
// first, since the web view needs its handle as parent; it is therefore already on screen while
// the web view is being made.
result<std::unique_ptr<win32_window>> win32_window::create(webview2::ICoreWebView2Environment* environment,
                                                           const scheme_table& schemes, window_options options,
                                                           std::function<void()> on_destroyed) {
  std::unique_ptr<win32_window> window(new win32_window(std::move(options), std::move(on_destroyed)));
  if (auto made = window->create_native_window(); !made) return made.error_value();
  if (auto attached = window->attach_web_view(environment, schemes); !attached) {
    window->on_destroyed_ = nullptr;  // a window that never was closes nothing
    // Sends WM_DESTROY before it returns. That handler releases the web view and nulls hwnd_, so
    // the destructor that follows has nothing left to destroy.
    DestroyWindow(window->hwnd_);
    return attached.error_value();
  }
  return window;
}

// DestroyWindow runs the WM_DESTROY handler on this object while it is being destroyed, so the
// callback is dropped first and the owner is not called about it. A window closed earlier has a
// null hwnd_ and needs nothing. Windows lets only the creating thread destroy a window, so the
// object must be deleted there.
win32_window::~win32_window() {
  on_destroyed_ = nullptr;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

result<void> win32_window::create_native_window() {
  if (!register_window_class(window_procedure)) return error{"the window class could not be registered"};
  // Sized for the primary monitor, where it opens; WM_DPICHANGED rescales it
  // when it moves to a monitor of another scale.
  const UINT dpi = compat::system_dpi();
  // The requested size is that of the client area; outer_size turns it into the size with frame.
  // At 144 DPI a request for 1000 by 700 becomes 1500 by 1050 before the frame is added.
  const SIZE inner{scaled(options_.inner_size.width, dpi), scaled(options_.inner_size.height, dpi)};
  const SIZE outer = compat::outer_size(inner, window_style, window_extended_style, dpi);
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &screen);
  const RECT& area = screen.rcWork;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  // Centres in the work area, which leaves out the taskbar. With a work area from 0 to 1920 and an
  // outer width of 1216, x is (1920 - 1216) / 2 = 352; an outer width of 2000 gives -40, so both
  // sides overhang equally. Otherwise Windows picks the place.
  if (options_.centred) {
    x = area.left + ((area.right - area.left) - outer.cx) / 2;
    y = area.top + ((area.bottom - area.top) - outer.cy) / 2;
  }
  // The last argument carries this object to WM_NCCREATE, where window_procedure ties it to the
  // handle. Messages that arrive before this call returns thus already reach handle().
  hwnd_ = CreateWindowExW(window_extended_style, window_class_name, to_wide(options_.title).c_str(), window_style, x,
                          y, outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) return error{"the window could not be created"};
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  report_test_event("window-created", {{"label", options_.label}, {"title", options_.title}});
  return ok();
}

// Turns the runtime's asynchronous setup into one blocking call by pumping messages, because the
// completion handlers are delivered through this thread's message loop. Other window messages can
// therefore be handled while it waits.
result<void> win32_window::attach_web_view(webview2::ICoreWebView2Environment* environment,
                                           const scheme_table& schemes) {
  environment_ = com_ptr<webview2::ICoreWebView2Environment>::share(environment);
  struct creation {
    bool done = false;
    HRESULT outcome = E_FAIL;
    com_ptr<webview2::ICoreWebView2Controller> controller;
  };
  // Shared with the completion handler, which may still run after the wait has timed out and this
  // function has returned; a plain local would be gone by then.
  auto made = std::make_shared<creation>();
  auto completed = handler<webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                           webview2::ICoreWebView2Controller*>::make(
      [made](HRESULT outcome, webview2::ICoreWebView2Controller* controller) {
        made->outcome = outcome;
        if (SUCCEEDED(outcome) && controller != nullptr) {
          made->controller = com_ptr<webview2::ICoreWebView2Controller>::share(controller);
        }
        // Set on failure as well, so that a failed creation ends the wait at once instead of
        // running to the deadline.
        made->done = true;
        return S_OK;
      });
  HRESULT started = environment->CreateCoreWebView2Controller(hwnd_, completed.get());
  if (SUCCEEDED(started) && !pump_messages_until([&] { return made->done; }, setup_deadline_ms)) {
    // Folds a timeout into the same variable as a refused call, so the check below covers both. It
    // also catches a creation that reports success without a controller.
    started = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  }
  if (FAILED(started) || FAILED(made->outcome) || !made->controller) {
    return error{"the web view could not be created"};
  }
  controller_ = made->controller;
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) return error{"the web view has no content"};
  // WM_SIZE messages sent while the window was created and shown found no controller and left the
  // web view unsized, so the first bounds are set here.
  resize_web_view();
  controller_->put_IsVisible(TRUE);

  // The document-start scripts, in order, for the top frame only; the first
  // page may load only once the runtime has taken all of them.
  auto waiting = std::make_shared<std::size_t>(options_.document_start_scripts.size());
  for (const auto& script : options_.document_start_scripts) {
    auto added = handler<webview2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                         LPCWSTR>::make([waiting](HRESULT, LPCWSTR) {
      // The count is shared because this handler may run after a timeout has ended the function.
      // With no scripts it starts at 0 and the wait below is over immediately.
      --*waiting;
      return S_OK;
    });
    if (FAILED(view_->AddScriptToExecuteOnDocumentCreated(to_wide(top_frame_only(script)).c_str(), added.get()))) {
      return error{"the web view refused a document-start script"};
    }
  }
  if (!pump_messages_until([&] { return *waiting == 0; }, setup_deadline_ms)) {
    return error{"the web view did not take its document-start scripts"};
  }

  // The handlers, the bridge and the schemes must be in place before the first load, or its events
  // and requests would be missed. The bridge gets a function rather than a value, so each time it
  // asks it gets a copy of page_ as it is then.
  subscribe_navigation_events();
  if (options_.bridge) connect_bridge(view_.get(), options_.bridge, [this] { return page_; });
  serve_local_schemes(environment, view_.get(), schemes);
  return navigate(options_.address);
}

// Feeds the view's events into navigations_ and page_, which the bridge reads. A navigation enters
// the map when it starts and leaves it when a document commits or when it completes, whichever
// comes first. The handlers hold a bare this, which relies on WM_DESTROY closing the controller
// before the object goes. No handler is removed singly, so one token variable serves for all of
// them.
void win32_window::subscribe_navigation_events() {
  webview2::event_token token;
  view_->add_NavigationStarting(
      event_handler<webview2::ICoreWebView2NavigationStartingEventHandler,
                    webview2::ICoreWebView2NavigationStartingEventArgs>::make(
          [this](webview2::ICoreWebView2*, webview2::ICoreWebView2NavigationStartingEventArgs* args) {
            on_navigation_starting(args);
            return S_OK;
          })
          .get(),
      &token);
  view_->add_ContentLoading(
      event_handler<webview2::ICoreWebView2ContentLoadingEventHandler,
                    webview2::ICoreWebView2ContentLoadingEventArgs>::make(
          [this](webview2::ICoreWebView2*, webview2::ICoreWebView2ContentLoadingEventArgs*) {
            on_content_loading();
            return S_OK;
          })
          .get(),
      &token);
  view_->add_SourceChanged(
      event_handler<webview2::ICoreWebView2SourceChangedEventHandler,
                    webview2::ICoreWebView2SourceChangedEventArgs>::make(
          [this](webview2::ICoreWebView2*, webview2::ICoreWebView2SourceChangedEventArgs* args) {
            on_source_changed(args);
            return S_OK;
          })
          .get(),
      &token);
  view_->add_NavigationCompleted(
      event_handler<webview2::ICoreWebView2NavigationCompletedEventHandler,
                    webview2::ICoreWebView2NavigationCompletedEventArgs>::make(
          [this](webview2::ICoreWebView2*, webview2::ICoreWebView2NavigationCompletedEventArgs* args) {
            on_navigation_completed(args);
            return S_OK;
          })
          .get(),
      &token);
  // One window only: a page's window.open or target=_blank opens nothing.
  view_->add_NewWindowRequested(
      event_handler<webview2::ICoreWebView2NewWindowRequestedEventHandler,
                    webview2::ICoreWebView2NewWindowRequestedEventArgs>::make(
          [](webview2::ICoreWebView2*, webview2::ICoreWebView2NewWindowRequestedEventArgs* args) {
            report_test_event("new-window-refused",
                              {{"uri", read_string([&](LPWSTR* out) { return args->get_Uri(out); })}});
            // Tells the runtime that the request has been dealt with; left unset, it would open a
            // popup window of its own.
            args->put_Handled(TRUE);
            return S_OK;
          })
          .get(),
      &token);
}

// A load passes through three stages: queued with its message posted, handed to Navigate but not
// yet announced, and started under an id. Any of them makes the page pending. The flag is stored,
// not computed on reading, so a change to one of the three has to be followed by this call.
void win32_window::update_pending() {
  page_.navigation_pending = load_requested_ || queued_.waiting() || !navigations_.empty();
}

void win32_window::on_navigation_starting(webview2::ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string address = read_string([&](LPWSTR* out) { return args->get_Uri(out); });
  UINT64 id = 0;
  args->get_NavigationId(&id);
  // A redirect raises this event again with the same id, so assignment replaces the address
  // instead of adding a second entry. The entry takes over from load_requested_, and because both
  // change before update_pending, the page does not look settled in between.
  navigations_[id] = address;
  load_requested_ = false;
  update_pending();
  report_test_event("load-started", {{"uri", address}});
}

// A new document commits: every navigation started before it is over.
void win32_window::on_content_loading() {
  // This drops the committing navigation's own entry too, which is why on_navigation_completed
  // must cope with an id it cannot find.
  navigations_.clear();
  load_requested_ = false;
  page_.committed_address = source_of(view_.get());
  // Tells documents apart even when the address stays the same, as after a reload.
  ++page_.document;
  update_pending();
  report_test_event("load-committed", {{"uri", page_.committed_address}});
}

// Same-document navigations (history.pushState, fragments) change the address
// without a new document; they stay on the same origin, so the committed
// address simply follows.
void win32_window::on_source_changed(webview2::ICoreWebView2SourceChangedEventArgs* args) {
  BOOL new_document = TRUE;
  args->get_IsNewDocument(&new_document);
  // New documents are left to on_content_loading. While a load is pending, or before anything has
  // committed, the address is left alone. For example, pushState from /chat to /chat/7 on a
  // settled page updates the address but keeps the document number. If the flag cannot be read,
  // its initial TRUE makes the event ignored.
  if (new_document || page_.navigation_pending || page_.committed_address.empty()) return;
  page_.committed_address = source_of(view_.get());
}

void win32_window::on_navigation_completed(webview2::ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = FALSE;
  args->get_IsSuccess(&success);
  UINT64 id = 0;
  args->get_NavigationId(&id);
  const auto started = navigations_.find(id);
  // A navigation that committed has lost its entry, so the view's own address is used. One that
  // ended without committing still has the address it was started with.
  const std::string address = started != navigations_.end() ? started->second : source_of(view_.get());
  // Removed before the pending flag is recomputed, so that the check for a newer load further down
  // does not count this navigation itself.
  if (started != navigations_.end()) navigations_.erase(started);
  update_pending();
  if (success) {
    report_test_event("load-finished", {{"uri", address}});
    return;
  }
  webview2::web_error_status status{};
  args->get_WebErrorStatus(&status);
  report_test_event("load-failed", {{"uri", address}, {"error", static_cast<int>(status)}});
  // Status 14 gives no value and ends at the next check, while 13 goes on to load_failed as
  // no_network.
  const auto why = classify(status);
  // Not when a newer load is on its way: its outcome decides what shows.
  if (!why || !options_.load_failed || page_.navigation_pending) return;
  options_.load_failed(address, *why);
}

// Only queues the address; the load starts when start_load_message is handled. Success therefore
// means the request was accepted, not that the page loaded; a later failure comes through
// on_navigation_completed. An address is posted for only when request() returns true.
result<void> win32_window::navigate(std::string_view address) {
  if (hwnd_ == nullptr || !view_) return error{"the window is closed"};
  report_test_event("navigate", {{"address", std::string(address)}});
  // The page on screen is about to be replaced: bridge calls wait for the new one.
  if (queued_.request(std::string(address)) && !PostMessageW(hwnd_, start_load_message, 0, 0)) {
    // The message that would pick the address up is not coming, so the request is withdrawn
    // instead of waiting forever.
    queued_.cancel();
    return error{"the window cannot take the load"};
  }
  update_pending();
  return ok();
}

void win32_window::start_queued_load() {
  const auto address = queued_.start();
  if (!address || !view_) return update_pending();
  // Set before the call, so that if NavigationStarting is raised from inside Navigate, its handler
  // clears the flag and nothing sets it again afterwards. If Navigate refuses the address, no
  // event will follow, so the flag is taken back here.
  load_requested_ = true;
  if (FAILED(view_->Navigate(to_wide(*address).c_str()))) {
    load_requested_ = false;
    debug_note("the web view refused the address " + *address);
  }
  update_pending();
}

// NavigateToString's document has no address of its own, so the page carries
// the one to retry.
void win32_window::show_error_page(const std::string& html, const std::string&) {
  // This is a navigation as well: it raises the same events as any other and becomes a new
  // document in page_.
  if (view_) view_->NavigateToString(to_wide(html).c_str());
}

result<void> win32_window::show() {
  if (hwnd_ == nullptr) return error{"the window is closed"};
  // Showing makes a hidden window visible; a minimised window is visible
  // already and stays minimised.
  if (!IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOW);
  return ok();
}

// Does nothing, yet succeeds, when the window is hidden, minimised or already in front. To bring
// up a hidden window, call show() first.
result<void> win32_window::set_focus() {
  if (hwnd_ == nullptr) return error{"the window is closed"};
  if (!IsWindowVisible(hwnd_) || IsIconic(hwnd_) || GetForegroundWindow() == hwnd_) return ok();
  report_test_event("present", {{"label", options_.label}});
  compat::bring_to_foreground(hwnd_);
  return ok();
}

UINT win32_window::dpi() const { return compat::window_dpi(hwnd_); }

// Takes a fresh snapshot from Windows on each call, with positions and sizes in physical pixels. A
// closed window yields the default state.
window_state win32_window::state() const {
  window_state s;
  if (hwnd_ == nullptr) return s;
  const int length = GetWindowTextLengthW(hwnd_);
  // The extra character is room for the terminator. GetWindowTextW returns the count copied
  // without it, and the resize trims the string to that.
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, title.data(), length + 1)));
  s.title = to_utf8(title);
  RECT client{};
  GetClientRect(hwnd_, &client);
  POINT origin{0, 0};
  // A client rectangle always starts at 0,0, so the area's place on the screen has to be converted
  // separately.
  ClientToScreen(hwnd_, &origin);
  s.inner_position = {origin.x, origin.y};
  s.inner_size = {client.right - client.left, client.bottom - client.top};
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  s.outer_position = {outer.left, outer.top};
  s.outer_size = {outer.right - outer.left, outer.bottom - outer.top};
  s.scale_factor = static_cast<double>(dpi()) / USER_DEFAULT_SCREEN_DPI;
  s.theme = compat::prefers_dark_theme() ? "dark" : "light";
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const auto extended = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  s.visible = IsWindowVisible(hwnd_);
  s.focused = GetForegroundWindow() == hwnd_;
  s.enabled = IsWindowEnabled(hwnd_);
  s.maximized = IsZoomed(hwnd_);
  s.minimized = IsIconic(hwnd_);
  s.fullscreen = false;
  // WS_CAPTION is two bits, one of them WS_BORDER, so the whole mask is compared; a test for
  // non-zero would call a window with a mere border decorated.
  s.decorated = (style & WS_CAPTION) == WS_CAPTION;
  s.resizable = (style & WS_THICKFRAME) != 0;
  s.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  s.minimizable = (style & WS_MINIMIZEBOX) != 0;
  s.closable = (GetClassLongPtrW(hwnd_, GCL_STYLE) & CS_NOCLOSE) == 0;
  s.always_on_top = (extended & WS_EX_TOPMOST) != 0;
  return s;
}

std::optional<monitor> win32_window::current_monitor() const {
  if (hwnd_ == nullptr) return std::nullopt;
  // DEFAULTTONULL keeps "on no monitor" apart from "near one": a window wholly off every screen
  // gives no value.
  HMONITOR found = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
  if (found == nullptr) return std::nullopt;
  return describe_monitor(found, 0);
}

result<void> win32_window::toggle_maximize() {
  if (hwnd_ == nullptr) return error{"the window is closed"};
  if (IsZoomed(hwnd_)) {
    ShowWindow(hwnd_, SW_RESTORE);
  } else if ((GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_THICKFRAME) != 0) {
    ShowWindow(hwnd_, SW_MAXIMIZE);
  }
  return ok();
}

physical_size win32_window::web_view_size() const {
  RECT client{};
  if (hwnd_ != nullptr) GetClientRect(hwnd_, &client);
  return {client.right - client.left, client.bottom - client.top};
}

void win32_window::run_script(std::string_view script) {
  // No completion handler is passed, so the script's result is dropped and the call does not wait
  // for it to run.
  if (view_) view_->ExecuteScript(to_wide(script).c_str(), nullptr);
}

// The bounds are relative to the parent's client area, so the client rectangle can be passed on
// unchanged. Calls before the controller exists, or after the window is gone, do nothing.
void win32_window::resize_web_view() {
  if (!controller_ || hwnd_ == nullptr) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  controller_->put_Bounds(client);
}

LRESULT CALLBACK win32_window::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    // CreateWindowExW has not returned yet, but the messages that follow during creation already
    // rely on hwnd_, for instance through dpi().
    static_cast<win32_window*>(created->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<win32_window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Windows sends WM_GETMINMAXINFO before WM_NCCREATE, when no object is attached yet; such
  // messages get the default handling.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT win32_window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = hwnd_;
  switch (message) {
    case WM_SIZE:
      resize_web_view();
      // Hiding the view while the window is minimised lets the runtime stop rendering; the next
      // size change shows it again.
      if (controller_) controller_->put_IsVisible(wparam != SIZE_MINIMIZED);
      return 0;
    case WM_MOVE:
      // The runtime needs this to place its own popups, such as drop-down lists, correctly after a
      // move.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_GETMINMAXINFO: {
      // The minimum is for the client area, in logical pixels.
      const UINT current = dpi();
      // Recomputed for the current DPI each time, since the limit is wanted in physical pixels
      // with the frame included: 800 by 600 at 144 DPI is a client area of 1200 by 900 before the
      // frame.
      const SIZE inner{scaled(options_.min_inner_size.width, current), scaled(options_.min_inner_size.height, current)};
      const SIZE outer = compat::outer_size(inner, window_style, window_extended_style, current);
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = POINT{outer.cx, outer.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Taking the rectangle Windows suggests keeps the window's logical size on the new monitor.
      // The resulting WM_SIZE refits the web view.
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      // Keyboard focus lands on the top-level window, not on its content, so it is passed on for
      // typing to reach the page.
      if (controller_) controller_->MoveFocus(webview2::move_focus_programmatic);
      return 0;
    case start_load_message:
      start_queued_load();
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: {
      // The controller is closed before the references go, which ends its events. All state is
      // cleared before the callback, so the callback sees a closed window, on which navigate() and
      // show() return errors. The exchange makes the callback run at most once. It runs inside
      // this message, so it must not delete the object.
      if (controller_) controller_->Close();
      view_.reset();
      controller_.reset();
      environment_.reset();
      hwnd_ = nullptr;
      page_ = {};
      navigations_.clear();
      queued_.cancel();
      report_test_event("window-destroyed", {{"label", options_.label}});
      if (auto closed = std::exchange(on_destroyed_, nullptr)) closed();
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace corvix::shell::platform::win32

// Single instance on Windows: a named mutex as the instance lock and a hidden
// receiver window that takes the hand-off as a WM_COPYDATA message. Both
// names begin with the application identifier; they live in the user's logon
// session, so instances of other sessions do not see each other.
//
//   instance lock     mutex <identifier>-sim, created already owned
//   receiver class    <identifier>-sic
//   receiver window   titled <identifier>-siw, at 0,0 and 0 x 0, extended
//                     styles no-activate, layered, tool window and
//                     transparent, then given the styles popup and visible
//   hand-off          WM_COPYDATA, dwData 1542, the frame's data (text + NUL);
//                     a contract with launches of any version (shell/handoff.h)
//
// The receiver window belongs to the main thread, so the hand-off callback
// runs there between other messages; the sender waits in SendMessage until
// the callback has run.
#include "platform/single_instance.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace corvix::shell::platform {
namespace {

constexpr std::wstring_view lock_suffix = L"-sim";
constexpr std::wstring_view class_suffix = L"-sic";
constexpr std::wstring_view window_suffix = L"-siw";
// How long a later launch waits for the running instance to handle its
// hand-off; a hung instance must not hang every later launch.
constexpr UINT answer_wait_ms = 30'000;

class win32_instance final : public single_instance {
 public:
  explicit win32_instance(role r) : role_(r) {}

  ~win32_instance() override {
    if (window_ != nullptr) DestroyWindow(window_);
    if (!class_name_.empty()) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    if (lock_ != nullptr) {
      ReleaseMutex(lock_);
      CloseHandle(lock_);
    }
  }

  [[nodiscard]] role current_role() const noexcept override { return role_; }

  // Holds the lock and opens the receiver. Without a receiver the first
  // instance still runs and keeps the lock; later launches then find no
  // window and run as ordinary instances.
  void serve(HANDLE lock, const std::wstring& identifier, handoff_receiver receiver) {
    lock_ = lock;
    receiver_ = std::move(receiver);
    const std::wstring class_name = identifier + std::wstring(class_suffix);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = receive;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = class_name.c_str();
    if (RegisterClassExW(&type) == 0) return;
    class_name_ = class_name;
    window_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                              class_name.c_str(), (identifier + std::wstring(window_suffix)).c_str(), 0, 0, 0, 0, 0,
                              nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) return;
    SetWindowLongPtrW(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  }

 private:
  static LRESULT CALLBACK receive(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<win32_instance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message != WM_COPYDATA || self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);

    // Every data-copy message is answered "handled"; only a hand-off's is read.
    const auto* copied = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // A frame larger than any command line is answered and dropped unread.
    if (copied == nullptr || copied->dwData != handoff_tag || copied->cbData > max_wire_data) return handoff_handled;
    handoff_frame frame;
    frame.tag = static_cast<std::uint32_t>(copied->dwData);
    if (copied->lpData != nullptr) frame.data.assign(static_cast<const char*>(copied->lpData), copied->cbData);
    return receive_handoff_frame(frame, [self](const handoff_message& handed) {
      if (self->receiver_) self->receiver_(handed);
    });
  }

  role role_;
  HANDLE lock_ = nullptr;
  std::wstring class_name_;
  HWND window_ = nullptr;
  handoff_receiver receiver_;
};

// True when the process that owns `window` has already ended: the system
// removes the windows of an instance that was killed only a moment later.
bool owner_has_ended(HWND window) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  HANDLE process = owner != 0 ? OpenProcess(SYNCHRONIZE, FALSE, owner) : nullptr;
  if (process == nullptr) return owner == 0;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Sends the frame to the running instance's receiver window and waits until it
// has handled it, or until the wait runs out (the message stays queued for a
// busy instance). False when there is no receiver, or when the message could
// not be delivered at all: a window left behind by an instance that was ended
// a moment ago, before the system has cleaned up after it.
bool hand_over(const std::wstring& identifier, const handoff_frame& frame) {
  HWND receiver = FindWindowW((identifier + std::wstring(class_suffix)).c_str(),
                              (identifier + std::wstring(window_suffix)).c_str());
  if (receiver == nullptr || owner_has_ended(receiver)) return false;
  COPYDATASTRUCT copied{};
  copied.dwData = frame.tag;
  copied.cbData = static_cast<DWORD>(frame.data.size());
  copied.lpData = const_cast<char*>(frame.data.data());
  DWORD_PTR answer = 0;
  SetLastError(ERROR_SUCCESS);
  if (SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copied), SMTO_NORMAL, answer_wait_ms,
                          &answer) != 0) {
    return true;
  }
  return GetLastError() == ERROR_TIMEOUT;
}

}  // namespace

std::unique_ptr<single_instance> single_instance::start(std::string_view identifier,
                                                        const std::function<handoff_frame()>& make_frame,
                                                        handoff_receiver receiver) {
  const std::wstring name = win32::to_wide(identifier);
  HANDLE lock = CreateMutexW(nullptr, TRUE, (name + std::wstring(lock_suffix)).c_str());
  const DWORD created = GetLastError();
  if (lock != nullptr && created != ERROR_ALREADY_EXISTS) {
    auto first = std::make_unique<win32_instance>(role::first);
    first->serve(lock, name, std::move(receiver));
    return first;
  }
  // Another instance holds the name: this launch owns nothing of it.
  if (lock != nullptr) CloseHandle(lock);
  const bool handed = hand_over(name, make_frame());
  return std::make_unique<win32_instance>(handed ? role::handed_over : role::ordinary);
}

}  // namespace corvix::shell::platform

// The URL opener on Windows: the system's rundll32 with
// url.dll,FileProtocolHandler and the address, a process with exactly these
// two arguments (quoted by the command-line rules, never through a shell).
// Its end is awaited on a thread-pool wait that posts back to a message-only
// window of the main thread, so the window keeps running meanwhile. The exit
// status is not examined: rundll32 reports nothing about the browser.
#include <windows.h>

#include <array>
#include <map>
#include <memory>

#include "platform/platform.h"
#include "platform/win32/command_line.h"
#include "platform/win32/loader.h"
#include "platform/win32/text.h"

namespace corvix::shell::platform {
namespace win32 {
namespace {

constexpr wchar_t opener_class_name[] = L"corvix-opener-messages";
constexpr UINT opener_ended_message = WM_APP + 1;
constexpr std::wstring_view handler_entry = L"url.dll,FileProtocolHandler";

// The full path of the system's rundll32: never looked up on the search path,
// where the current folder comes first.
std::wstring rundll32_path() {
  std::array<wchar_t, MAX_PATH> folder{};
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return L"rundll32.exe";
  return std::wstring(folder.data(), length) + L"\\rundll32.exe";
}

class rundll32_opener final : public external_opener {
 public:
  rundll32_opener() : program_(rundll32_path()) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = receive;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = opener_class_name;
    RegisterClassExW(&type);
    messages_ = CreateWindowExW(0, opener_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), this);
  }

  // Waits still pending are cancelled with their callbacks: nothing may run
  // against a destroyed opener.
  ~rundll32_opener() override {
    for (auto& [id, launch] : launches_) {
      UnregisterWaitEx(launch->wait, INVALID_HANDLE_VALUE);
      CloseHandle(launch->process);
    }
    if (messages_ != nullptr) DestroyWindow(messages_);
  }

  void launch(const std::string& address, opener_ended ended) override {
    const std::array<std::wstring, 3> arguments{program_, std::wstring(handler_entry), to_wide(address)};
    std::wstring line = command_line(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      ended(error{os_error_message(GetLastError())});
      return;
    }
    CloseHandle(process.hThread);
    auto started = std::make_unique<pending>();
    started->owner = this;
    started->id = next_id_++;
    started->process = process.hProcess;
    started->ended = std::move(ended);
    if (!RegisterWaitForSingleObject(&started->wait, process.hProcess, on_process_ended, started.get(), INFINITE,
                                     WT_EXECUTEONLYONCE)) {
      const DWORD failure = GetLastError();
      CloseHandle(process.hProcess);
      started->ended(error{os_error_message(failure)});
      return;
    }
    launches_.emplace(started->id, std::move(started));
  }

 private:
  struct pending {
    rundll32_opener* owner = nullptr;
    std::uint64_t id = 0;
    HANDLE process = nullptr;
    HANDLE wait = nullptr;
    opener_ended ended;
  };

  // On a thread-pool thread: hand the end over to the main thread.
  static void CALLBACK on_process_ended(void* data, BOOLEAN) {
    auto* launch = static_cast<pending*>(data);
    PostMessageW(launch->owner->messages_, opener_ended_message, static_cast<WPARAM>(launch->id), 0);
  }

  static LRESULT CALLBACK receive(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<rundll32_opener*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message != opener_ended_message || self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    self->finish(static_cast<std::uint64_t>(wparam));
    return 0;
  }

  void finish(std::uint64_t id) {
    auto found = launches_.find(id);
    if (found == launches_.end()) return;
    std::unique_ptr<pending> launch = std::move(found->second);
    launches_.erase(found);
    // The wait has fired; this returns once its callback is done.
    UnregisterWaitEx(launch->wait, INVALID_HANDLE_VALUE);
    CloseHandle(launch->process);
    // Taken out first: the callback may start the next opener.
    opener_ended ended = std::move(launch->ended);
    ended(ok());
  }

  std::wstring program_;
  HWND messages_ = nullptr;
  std::map<std::uint64_t, std::unique_ptr<pending>> launches_;
  std::uint64_t next_id_ = 1;
};

}  // namespace
}  // namespace win32

std::unique_ptr<external_opener> make_external_opener() { return std::make_unique<win32::rundll32_opener>(); }

}  // namespace corvix::shell::platform

// The WebView2 runtime, reached through its loader (WebView2Loader.dll), which
// the program loads at run time from its own folder, never from the search
// path. What can go wrong before a window exists, the notice the user gets for
// each case, and the exit status the program ends with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/win32/com.h"
#include "platform/win32/runtime.h"
#include "platform/win32/webview2.h"

namespace corvix::shell::platform::win32 {

inline constexpr std::wstring_view loader_file_name = L"WebView2Loader.dll";

enum class start_failure {
  loader_missing,      // the loader is not in the program's folder, or not loadable
  runtime_missing,     // the loader finds no installed WebView2 Runtime
  environment_failed,  // the runtime is there but its environment did not start
};

// The documented exit statuses of a launch that could not start its web view.
// 0 (handed over), 1 (other start failures) and 101 (context failure) are
// the shell's own.
[[nodiscard]] constexpr int exit_status(start_failure cause) {
  switch (cause) {
    case start_failure::loader_missing: return 3;
    case start_failure::runtime_missing: return 4;
    case start_failure::environment_failed: return 5;
  }
  return 1;
}

struct start_problem {
  start_failure cause = start_failure::environment_failed;
  std::string detail;  // the system's message and code, when there is one
};

// The text of the message box for a problem: what is missing and where to
// get it. `program_folder` is where the loader was looked for.
[[nodiscard]] std::string notice_text(const start_problem& problem, std::string_view program_folder);

// The runtime's answer to creating the environment, as a start problem: a
// file that cannot be found means no runtime is installed.
[[nodiscard]] start_failure classify_environment_error(HRESULT error);

// The system's message for an error code: "<message> (os error <code>)",
// as the bridge answers operating-system errors too.
[[nodiscard]] std::string os_error_message(DWORD code);

struct webview2_runtime {
  HMODULE loader = nullptr;
  com_ptr<webview2::ICoreWebView2Environment> environment;
  std::string version;
};

// Loads the loader from `program_folder`, asks it for the runtime and creates
// the environment with its user data in `user_data_folder`, waiting for the
// asynchronous creation on this thread's message loop.
[[nodiscard]] std::variant<webview2_runtime, start_problem> open_runtime(const std::wstring& program_folder,
                                                                        const std::wstring& user_data_folder);

}  // namespace corvix::shell::platform::win32

/*
 * Loads the WebView2 loader, checks that a runtime is installed and creates the browser
 * environment, or says which of these steps failed. Opening runs in that order, and each failure
 * becomes a cause with an optional detail, which the notice function turns into text for the user.
 * Creation is asynchronous: the completion handler fills a shared state while this thread pumps
 * messages. The thread therefore has to be able to run a message loop during the call.
 */
#include "platform/win32/loader.h"

#include <cstdio>
#include <memory>

#include "platform/win32/backend.h"
#include "platform/win32/text.h"

namespace corvix::shell::platform::win32 {
namespace {

// How long the runtime may take to start its browser process.
constexpr DWORD environment_deadline_ms = 60'000;

// The text needs 11 characters with its terminator: "0x", eight digits and the null.
std::string hex_code(HRESULT error) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(error));
  return text;
}

}  // namespace

std::string os_error_message(DWORD code) {
  LPWSTR buffer = nullptr;
  // The system allocates the buffer, which is why its address is passed as the text argument and
  // LocalFree releases it. Inserts are ignored because no values are supplied for them.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string message = length > 0 && buffer != nullptr ? to_utf8(std::wstring_view(buffer, length)) : "";
  if (buffer != nullptr) LocalFree(buffer);
  // System messages usually end in a line break, which would split the text from the code appended
  // below.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

std::string notice_text(const start_problem& problem, std::string_view program_folder) {
  const std::string download(runtime_download_address);
  switch (problem.cause) {
    case start_failure::loader_missing:
      return "corvix cannot start: the WebView2 loader (WebView2Loader.dll) is missing from " +
             std::string(program_folder) + (problem.detail.empty() ? "" : " (" + problem.detail + ")") +
             ".\n\nReinstall corvix to restore it.";
    case start_failure::runtime_missing:
      return "corvix needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
             "Download the Evergreen WebView2 Runtime from " + download +
             ", install it, then start corvix again.";
    case start_failure::environment_failed:
      return "corvix could not start the Microsoft Edge WebView2 Runtime" +
             (problem.detail.empty() ? std::string() : " (" + problem.detail + ")") +
             ".\n\nReinstalling the WebView2 Runtime from " + download + " may help.";
  }
  // Reached only when the cause is none of the values handled above.
  return {};
}

// Creation can also report a missing runtime, as 0x80070002 (file not found), even after the
// version check passed. Any other error counts as a failed environment.
start_failure classify_environment_error(HRESULT error) {
  return error == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? start_failure::runtime_missing
                                                            : start_failure::environment_failed;
}

std::variant<webview2_runtime, start_problem> open_runtime(const std::wstring& program_folder,
                                                           const std::wstring& user_data_folder) {
  // An absolute path: the loader is never taken from the search path (the
  // current directory or PATH could hold another one).
  const std::wstring loader_path = program_folder + L"\\" + std::wstring(loader_file_name);
  // With an absolute path, this flag makes Windows look for the loader's own dependencies in the
  // loader's folder first.
  HMODULE loader = LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader == nullptr) {
    const DWORD code = GetLastError();
    // The notice already says the file is missing, so these two codes add no detail. Others, such
    // as access denied, are spelled out.
    const std::string detail = code == ERROR_FILE_NOT_FOUND || code == ERROR_MOD_NOT_FOUND ? "" : os_error_message(code);
    return start_problem{start_failure::loader_missing, detail};
  }
  auto create = reinterpret_cast<webview2::create_environment_with_options>(
      reinterpret_cast<void*>(GetProcAddress(loader, webview2::create_environment_export)));
  auto available = reinterpret_cast<webview2::get_available_browser_version>(
      reinterpret_cast<void*>(GetProcAddress(loader, webview2::browser_version_export)));
  if (create == nullptr || available == nullptr) {
    FreeLibrary(loader);
    return start_problem{start_failure::loader_missing, "the file is not a WebView2 loader"};
  }

  HRESULT found = E_FAIL;
  // The lambda also stores the result code, because read_string returns an empty string for every
  // failure and would lose the reason.
  const std::string version_text = read_string([&](LPWSTR* out) { return found = available(nullptr, out); });
  if (FAILED(found) || version_text.empty()) {
    FreeLibrary(loader);
    return start_problem{start_failure::runtime_missing, FAILED(found) ? hex_code(found) : ""};
  }

  // Shared with the handler: if the runtime never answers, the handler may
  // still run after this function has given up.
  struct creation {
    bool done = false;
    HRESULT outcome = E_FAIL;
    com_ptr<webview2::ICoreWebView2Environment> environment;
  };
  auto state = std::make_shared<creation>();
  auto completed = handler<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                           webview2::ICoreWebView2Environment*>::make(
      [state](HRESULT error, webview2::ICoreWebView2Environment* created) {
        state->outcome = error;
        if (SUCCEEDED(error) && created != nullptr) {
          // The callback's pointer is only borrowed, so the state takes its own reference to keep
          // the environment after Invoke returns.
          state->environment = com_ptr<webview2::ICoreWebView2Environment>::share(created);
        }
        state->done = true;
        return S_OK;
      });
  const HRESULT started = create(nullptr, user_data_folder.c_str(), nullptr, completed.get());
  // When the call itself fails there is no completion to wait for, so its error becomes the
  // outcome at once.
  if (FAILED(started)) {
    state->outcome = started;
  } else if (!pump_messages_until([&] { return state->done; }, environment_deadline_ms)) {
    // The pump also returns false on WM_QUIT, so quitting during the wait is reported as a timeout
    // too.
    state->outcome = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  }
  const HRESULT outcome = state->outcome;
  com_ptr<webview2::ICoreWebView2Environment> environment = state->environment;
  if (FAILED(outcome) || !environment) {
    FreeLibrary(loader);
    // A successful outcome without an environment still has to carry an error code, so it becomes
    // E_FAIL.
    const HRESULT error = FAILED(outcome) ? outcome : E_FAIL;
    // Only codes that wrap a Win32 error have a system message to look up here: 0x80070005 becomes
    // error 5, while E_FAIL is shown as "error 0x80004005".
    const std::string detail = HRESULT_FACILITY(error) == FACILITY_WIN32
                                   ? os_error_message(HRESULT_CODE(error))
                                   : "error " + hex_code(error);
    return start_problem{classify_environment_error(error), detail};
  }
  // On success the loader stays loaded and its handle goes to the caller along with the
  // environment.
  return webview2_runtime{loader, std::move(environment), version_text};
}

}  // namespace corvix::shell::platform::win32

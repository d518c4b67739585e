// corvix-runtime-check.exe: run by both installers once the files are in
// place. When the Evergreen WebView2 Runtime is not installed it says so and
// offers to open the runtime's download page; the installation goes on either
// way (the program itself tells the user again, exit status 4, until the
// runtime is there). With --quiet (a silent installation) it asks nothing.
// Exit status: 0 when the runtime is installed, 2 when it is not; the
// installers do not act on it.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/test_events.h"
#include "platform/win32/notice.h"
#include "platform/win32/runtime.h"
#include "platform/win32/text.h"

namespace {

using namespace corvix::shell::platform;
using namespace corvix::shell::platform::win32;

bool quiet_requested() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  bool quiet = false;
  for (int i = 1; arguments != nullptr && i < count; ++i) quiet = quiet || std::wstring(arguments[i]) == L"--quiet";
  if (arguments != nullptr) LocalFree(arguments);
  return quiet;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const bool quiet = quiet_requested();
  const auto version = installed_runtime_version();
  report_test_event("runtime-check", {{"installed", version.has_value()}, {"version", version.value_or("")},
                                      {"quiet", quiet}});
  if (version) return 0;
  if (!quiet) {
    const std::string address(runtime_download_address);
    const std::string text =
        "corvix is installed, but it needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
        "computer. corvix starts once the runtime is there.\n\nOpen the runtime's download page (" + address +
        ") now?";
    if (ask_yes_no("corvix Setup", text)) {
      ShellExecuteW(nullptr, L"open", to_wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
  }
  return 2;
}

/*
 * Shows the program's message boxes through MessageBoxW, converting the UTF-8 title and text to
 * UTF-16 first. When test events are compiled in and CORVIX_TEST_EVENT_LOG is set and not empty,
 * both functions report an event and return before reaching the box.
 */
#include "platform/win32/notice.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/test_events.h"
#include "platform/win32/text.h"

namespace corvix::shell::platform::win32 {

void show_fatal_notice(std::string_view title, std::string_view text) {
#if defined(CORVIX_TEST_EVENTS)
  if (const char* log = std::getenv("CORVIX_TEST_EVENT_LOG"); log != nullptr && *log != '\0') {
    report_test_event("message-box", {{"title", std::string(title)}, {"text", std::string(text)}});
    return;
  }
#endif
  MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

bool ask_yes_no(std::string_view title, std::string_view text) {
#if defined(CORVIX_TEST_EVENTS)
  if (const char* log = std::getenv("CORVIX_TEST_EVENT_LOG"); log != nullptr && *log != '\0') {
    const char* answer = std::getenv("CORVIX_TEST_MESSAGE_BOX_ANSWER");
    // The comparison is exact: an unset variable or "YES" counts as no.
    const bool yes = answer != nullptr && std::string_view(answer) == "yes";
    report_test_event("message-box", {{"title", std::string(title)}, {"text", std::string(text)}, {"answer", yes}});
    return yes;
  }
#endif
  // A box that cannot be shown returns 0, which is not IDYES, so failure also reads as no.
  return MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(),
                     MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) == IDYES;
}

}  // namespace corvix::shell::platform::win32

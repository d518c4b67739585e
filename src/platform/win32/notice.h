// The one notice the Windows program shows itself: a message box for a
// failure that ends the program before or while its window opens (the
// program has no console, so standard error reaches nobody).
#pragma once

#include <string_view>

namespace corvix::shell::platform::win32 {

// Shows `text` in a message box titled `title` and returns when the user
// closes it. Development builds (test events compiled in) with
// CORVIX_TEST_EVENT_LOG set report it as a "message-box" test event instead
// of showing it, so tests under a virtual display read the text and never
// wait on a box.
void show_fatal_notice(std::string_view title, std::string_view text);

}  // namespace corvix::shell::platform::win32

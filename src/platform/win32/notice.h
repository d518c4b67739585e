// The message boxes of the Windows programs: the program's notice of a
// failure that ends it before or while its window opens (the program has no
// console, so standard error reaches nobody), and the installers' question.
#pragma once

#include <string_view>

namespace corvix::shell::platform::win32 {

// Shows `text` in a message box titled `title` and returns when the user
// closes it. Development builds (test events compiled in) with
// CORVIX_TEST_EVENT_LOG set report it as a "message-box" test event instead
// of showing it, so tests under a virtual display read the text and never
// wait on a box.
void show_fatal_notice(std::string_view title, std::string_view text);

// Asks a yes-or-no question in a message box and answers whether the user
// chose yes. In development builds with CORVIX_TEST_EVENT_LOG set it is a
// "message-box" test event instead, answered yes only when
// CORVIX_TEST_MESSAGE_BOX_ANSWER is "yes".
[[nodiscard]] bool ask_yes_no(std::string_view title, std::string_view text);

}  // namespace corvix::shell::platform::win32

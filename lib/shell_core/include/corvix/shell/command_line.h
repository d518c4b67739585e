// What a launch asks for besides the window: the program's usage or its
// version, answered on the standard output without a display and without
// starting anything (no instance lock, no hand-off). Only a launch whose one
// argument is the option counts: the system starts the program with a deep
// link as its only argument, and every other argument stays a deep-link
// candidate.
#pragma once

#include <span>
#include <string>

namespace corvix::shell {

enum class information_request { none, help, version };

// `arguments` without the program path.
[[nodiscard]] information_request information_requested(std::span<const std::string> arguments);

// The text printed for the request ("" for none), ending in a line break.
[[nodiscard]] std::string information_text(information_request request);

}  // namespace corvix::shell

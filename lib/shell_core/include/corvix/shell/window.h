// The few window operations the shell's core logic needs, behind an interface
// so that routing and hand-off decisions run without a window toolkit (tests
// use a recording fake; the running shell implements it over its backend).
#pragma once

#include <string_view>

#include <corvix/result.h>

namespace corvix::shell {

// The label of the shell's one window. Every piece of the shell that needs the
// window looks it up by this label when it needs it; nobody keeps a pointer.
inline constexpr std::string_view main_window_label = "main";

class window {
 public:
  virtual ~window() = default;
  // Loads a new address in the window's web view.
  virtual result<void> navigate(std::string_view address) = 0;
  // Makes the window visible. A visible window is left as it is and a
  // minimised window stays minimised.
  virtual result<void> show() = 0;
  // Brings the window to the foreground when it is visible, not minimised and
  // not already focused; otherwise does nothing.
  virtual result<void> set_focus() = 0;
};

class window_lookup {
 public:
  virtual ~window_lookup() = default;
  // The window with this label, or nullptr when there is none (yet). The
  // pointer is only used until the caller returns.
  virtual window* find_window(std::string_view label) = 0;
};

}  // namespace corvix::shell

// One running instance per user: the instance lock and the receiver. On
// Linux a file held with flock and a Unix-domain socket only this user can
// reach, both in a private folder of the user (gtk/single_instance.cpp); on
// Windows a named mutex and a hidden window taking WM_COPYDATA, in the user's
// logon session (win32/single_instance.cpp). A later launch hands its frame
// to the receiver, waits until the running instance has handled it, and ends.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <corvix/shell/handoff.h>

namespace corvix::shell::platform {

// Linux: the folder of the single-instance objects: $XDG_RUNTIME_DIR when it is a
// directory owned by this user that nobody else may enter; otherwise a folder
// "<identifier>-<uid>" in the system's temporary folder, created with mode
// 0700 and used only when it is a real directory (no link) owned by this user
// with that mode. std::nullopt when neither is usable.
[[nodiscard]] std::optional<std::string> instance_directory(std::string_view identifier);

class single_instance {
 public:
  enum class role {
    first,        // holds the lock and serves the receiver for the whole run
    handed_over,  // the running instance handled this launch's frame: exit 0
    ordinary,     // the lock is held but no receiver answered: run on its own
  };

  // Runs on the main loop of the first instance for each hand-off received
  // (frames of another tag are answered and ignored).
  using handoff_receiver = std::function<void(const handoff_message&)>;

  // Takes the instance lock named `identifier`-sim. The first instance opens
  // the receiver `identifier`-siw, served by the main loop once it runs;
  // a later launch sends `make_frame()` to it and waits for the answer.
  [[nodiscard]] static std::unique_ptr<single_instance> start(std::string_view identifier,
                                                              const std::function<handoff_frame()>& make_frame,
                                                              handoff_receiver receiver);

  virtual ~single_instance() = default;
  [[nodiscard]] virtual role current_role() const noexcept = 0;
};

}  // namespace corvix::shell::platform

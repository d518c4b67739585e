// The URL opener as a POSIX child process: xdg-open (or another program found
// on PATH) started with posix_spawnp, the address its one argument, no shell.
// The window's opener awaits the child on GLib's loop (gtk/opener.cpp);
// process_url_opener blocks, for callers without an event loop.
#pragma once

#include <string>
#include <string_view>

#include <corvix/result.h>
#include <corvix/shell/open_external.h>

namespace corvix::shell::platform {

// Runs `program` (found on PATH) as a child process with the address as its
// only argument, without a shell, and blocks until it has ended: the form for
// tools without an event loop (the shell's window waits on its loop instead,
// see platform::external_opener). The opener's exit status counts: xdg-open
// exits non-zero when no handler could be found or run, and answering success
// then would keep the page from its own fallback.
class process_url_opener final : public url_opener {
 public:
  // The freedesktop opener, which hands the address to the default browser.
  static constexpr std::string_view default_program = "xdg-open";

  explicit process_url_opener(std::string program = std::string(default_program));
  result<void> open(const std::string& address) override;

 private:
  std::string program_;
};

// Starts `program` (found on PATH) as a child process with the address as its
// only argument, without a shell, and answers its process id; the caller waits
// for it. Fails with the operating system's message when it cannot start.
[[nodiscard]] result<int> start_opener_process(const std::string& program, const std::string& address);

// What an ended opener means for the page, from its wait status: success only
// for exit status 0, else opener_failure_message.
[[nodiscard]] result<void> opener_outcome(std::string_view program, int wait_status);

// The operating system's message for an error code, as the bridge answers it:
//   "No such file or directory (os error 2)"
[[nodiscard]] std::string os_error_message(int error_number);

// The answer for an opener that ended without success, from its wait status:
//   "xdg-open exited with status 3", "xdg-open was ended by signal 9"
[[nodiscard]] std::string opener_failure_message(std::string_view program, int wait_status);

}  // namespace corvix::shell::platform

/*
 * Starts a program with an address as its argument and turns the way it ended into success or an
 * error text. The blocking open runs the whole path: start_opener_process, waitpid,
 * opener_outcome. A caller with its own event loop uses the first and last steps and does the
 * waiting between them itself.
 */
#include "platform/gtk/process_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace corvix::shell::platform {

std::string os_error_message(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string opener_failure_message(std::string_view program, int wait_status) {
  std::string message(program);
  // The signal number is meaningful only for a child ended by a signal, the exit status only for
  // one that exited, hence the test first.
  if (WIFSIGNALED(wait_status)) {
    message += " was ended by signal " + std::to_string(WTERMSIG(wait_status));
  } else {
    message += " exited with status " + std::to_string(WEXITSTATUS(wait_status));
  }
  return message;
}

process_url_opener::process_url_opener(std::string program) : program_(std::move(program)) {}

result<int> start_opener_process(const std::string& program, const std::string& address) {
  // posix_spawnp searches PATH and runs the program directly: the address is
  // one argument and no shell ever sees it.
  std::string name = program;
  // argv takes writable char pointers, so both strings are copied.
  std::string argument = address;
  char* argv[] = {name.data(), argument.data(), nullptr};
  pid_t child = 0;
  // The error number is the return value; errno is not what to read here.
  if (int failure = ::posix_spawnp(&child, name.c_str(), nullptr, nullptr, argv, environ); failure != 0) {
    return error{os_error_message(failure)};
  }
  return static_cast<int>(child);
}

result<void> opener_outcome(std::string_view program, int wait_status) {
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) return ok();
  return error{opener_failure_message(program, wait_status)};
}

result<void> process_url_opener::open(const std::string& address) {
  auto child = start_opener_process(program_, address);
  if (!child) return child.error_value();
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR waits again. A successful
  // wait also reaps the child.
  while (::waitpid(static_cast<pid_t>(child.value()), &status, 0) == -1) {
    if (errno != EINTR) return error{os_error_message(errno)};
  }
  return opener_outcome(program_, status);
}

}  // namespace corvix::shell::platform

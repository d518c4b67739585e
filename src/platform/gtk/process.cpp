// The process facility on POSIX: argv as it is, getcwd, getrandom, O_APPEND.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace corvix::shell::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string working_directory() {
  std::string buffer(4096, '\0');
  // ERANGE means the path did not fit, so the buffer doubles (4096, 8192, ...) and the call
  // repeats. Any other error, such as a directory removed meanwhile, answers an empty string.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  // Cuts the zero padding, which would otherwise count as part of the path.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

void secure_random_bytes(std::span<unsigned char> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those already
    // filled; an empty span makes no call.
    filled += static_cast<std::size_t>(got);
  }
}

void append_line(const std::string& path, std::string_view line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // Text goes out in one write at the file's end, without an added newline; a failed or short
  // write is not reported.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

void print_to_console(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace corvix::shell::platform

#include "platform/test_events.h"

#if defined(CORVIX_TEST_EVENTS)

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace corvix::shell::platform {

void report_test_event(std::string_view name, nlohmann::json fields) {
  const char* path = std::getenv("CORVIX_TEST_EVENT_LOG");
  if (path == nullptr || *path == '\0') return;
  fields["event"] = std::string(name);
  const std::string line = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // One write per line on an O_APPEND descriptor, so a reader never sees half
  // a line and concurrent launches do not interleave within one.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace corvix::shell::platform

#endif

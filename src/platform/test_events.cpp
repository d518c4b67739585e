#include "platform/test_events.h"

#if defined(CORVIX_TEST_EVENTS)

#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace corvix::shell::platform {

void report_test_event(std::string_view name, nlohmann::json fields) {
  const char* path = std::getenv("CORVIX_TEST_EVENT_LOG");
  if (path == nullptr || *path == '\0') return;
  fields["event"] = std::string(name);
  const std::string line = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // One write per line, so a reader never sees half a line and concurrent
  // launches do not interleave within one.
  append_line(path, line);
}

}  // namespace corvix::shell::platform

#endif

// The service's log: one line per event on standard error, prefixed with the
// time in UTC. Secrets never go in (settings and the store keep them).
#pragma once

#include <string_view>

namespace corvix::service::net {

// Writes `text` as one line, prefixed with the time.
void log_line(std::string_view text);

}  // namespace corvix::service::net

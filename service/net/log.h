// The service's log: one line per event on standard error, prefixed with the
// time in UTC. Secrets never go in (settings and the store keep them).
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace corvix::service::net {

// Writes `text` as one line, prefixed with the time.
void log_line(std::string_view text);

// For an event that may recur many times a second (a failing accept, a
// refused connection): at most one line per interval, the next one saying
// how many were left out meanwhile.
class throttled_log {
 public:
  using clock = std::chrono::steady_clock;
  explicit throttled_log(std::chrono::seconds interval) : interval_(interval) {}
  // The line to write now ("" when it is left out).
  [[nodiscard]] std::string line(std::string_view text, clock::time_point now);
  // Writes `text` unless it is left out.
  void write(std::string_view text, clock::time_point now = clock::now());

 private:
  std::chrono::seconds interval_;
  clock::time_point last_{};
  bool written_ = false;
  std::size_t left_out_ = 0;
};

}  // namespace corvix::service::net

/*
 * Writes stamped lines to standard error and thins out repeated ones: line() decides and keeps the
 * count, and write() passes on what it returns.
 */
#include "net/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace corvix::service::net {

void log_line(std::string_view text) {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  // One write per line, so lines from different places never interleave.
  std::string line = std::string(stamp) + " " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string throttled_log::line(std::string_view text, clock::time_point now) {
  // The flag lets the first line through. With a 10 s interval, lines at 0, 3 and 7 s write one;
  // the next, at 12 s, adds "(2 more like it left out)".
  if (written_ && now - last_ < interval_) {
    ++left_out_;
    return {};
  }
  std::string out(text);
  if (left_out_ > 0) out += " (" + std::to_string(left_out_) + " more like it left out)";
  written_ = true;
  last_ = now;
  left_out_ = 0;
  return out;
}

void throttled_log::write(std::string_view text, clock::time_point now) {
  if (auto out = line(text, now); !out.empty()) log_line(out);
}

}  // namespace corvix::service::net

// Choosing among several model servers: each request goes to the healthy
// server with the fewest requests in flight (ties taken in turn), never past
// a server's cap. A server that failed rests, for longer after each failure
// in a row (up to a minute), and the first request after its rest probes it:
// a success makes it healthy again. A pool of one server never rests it.
// Pure bookkeeping: no clock of its own
// and no I/O, so the rules are tested with chosen times.
#pragma once

#include <chrono>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvix::service {

class server_pool {
 public:
  using clock = std::chrono::steady_clock;

  struct server {
    std::string base_url;
    std::size_t in_flight = 0;
    int failures_in_a_row = 0;
    clock::time_point resting_until{};
  };

  // Why no server was chosen, and when to ask again.
  struct none_free {
    bool all_resting = false;      // else every usable server is at its cap
    std::chrono::seconds retry_after{1};
  };

  server_pool(std::vector<std::string> base_urls, std::size_t max_in_flight,
              std::chrono::milliseconds first_rest = std::chrono::seconds(2),
              std::chrono::milliseconds longest_rest = std::chrono::seconds(60));

  // A cap on requests in flight across all servers together (the
  // descriptors they may hold); past it acquire() finds none free.
  void cap_total(std::size_t max_total) { max_total_ = std::max<std::size_t>(max_total, 1); }

  // The server for the next request (not `avoid`, a server that just failed
  // it), counted in flight; or why there is none.
  [[nodiscard]] std::optional<std::size_t> acquire(clock::time_point now, std::optional<std::size_t> avoid = std::nullopt);
  [[nodiscard]] none_free why_none(clock::time_point now) const;
  // The request on `index` ended: it succeeded (the server answered), or
  // failed before its first token (the server rests).
  void release(std::size_t index, bool succeeded, clock::time_point now);

  [[nodiscard]] const std::vector<server>& servers() const { return servers_; }
  [[nodiscard]] std::size_t max_in_flight() const { return max_in_flight_; }
  [[nodiscard]] std::size_t in_flight() const { return total_in_flight_; }

 private:
  std::vector<server> servers_;
  std::size_t max_in_flight_;
  std::size_t max_total_ = static_cast<std::size_t>(-1);
  std::size_t total_in_flight_ = 0;
  std::chrono::milliseconds first_rest_, longest_rest_;
  std::size_t next_ = 0;  // where the next tie-break starts
};

// "https://a/v1, https://b/v1" -> the addresses, trailing "/" removed; an
// error names the entry that is not an http or https address.
struct server_list {
  std::vector<std::string> urls;
  std::string error;
};
[[nodiscard]] server_list parse_server_list(std::string_view text);

}  // namespace corvix::service

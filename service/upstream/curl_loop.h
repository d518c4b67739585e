// libcurl's multi interface driven by the service's io_context: curl tells us
// which sockets to watch and when its timer is due; Asio waits and hands the
// readiness back with curl_multi_socket_action. Nothing blocks the loop, and
// every curl handle is owned by an RAII object.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace corvix::service::upstream {

// A wake-up for coroutines waiting on a condition: notify() completes every
// pending wait; waiters check their condition again.
class notifier {
 public:
  explicit notifier(const boost::asio::any_io_executor& ex) : timer_(ex, boost::asio::steady_timer::time_point::max()) {}
  void notify() { timer_.cancel(); }
  // Waits for the next notify(); supports per-operation cancellation.
  boost::asio::awaitable<void> wait();

 private:
  boost::asio::steady_timer timer_;
};

class curl_loop;

struct http_request {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{0};  // 0: none (streams)
  std::size_t max_answer = 1024 * 1024;        // fetch(): the most body bytes read
};

// One HTTP exchange on the loop. Body bytes are queued as they arrive; the
// consumer reads them with next(). Destroying the transfer aborts it, which
// closes its connection: an upstream stream stops when its reader goes away.
class transfer {
 public:
  transfer(curl_loop& loop, const http_request& req);
  ~transfer();
  transfer(const transfer&) = delete;
  transfer& operator=(const transfer&) = delete;

  // Waits until the status is known (the first body byte, or the end).
  // Answers the status, or 0 when the exchange failed before an answer.
  boost::asio::awaitable<long> status();
  // The next piece of the body; std::nullopt at the end (see failure()).
  boost::asio::awaitable<std::optional<std::string>> next();
  // Like next(), but gives up after `idle` without data: then `idle_out` is set
  // and nothing is lost (the next call gets the data).
  boost::asio::awaitable<std::optional<std::string>> next_within(std::chrono::milliseconds idle, bool& idle_out);

  [[nodiscard]] bool done() const { return done_; }
  // Non-empty when the exchange ended with a transport error.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // A response header (case-insensitive name), the last one received.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;

 private:
  friend class curl_loop;
  static std::size_t on_body(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t on_header(char* data, std::size_t size, std::size_t n, void* self);
  void finish(int curl_code);

  curl_loop& loop_;
  void* easy_ = nullptr;        // CURL*
  void* header_list_ = nullptr;  // curl_slist*
  std::string body_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool paused_ = false;
  bool headers_done_ = false;
  bool done_ = false;
  long status_ = 0;
  std::string failure_;
  std::map<std::string, std::string> headers_;
  notifier wake_;
};

class curl_loop {
 public:
  explicit curl_loop(const boost::asio::any_io_executor& ex);
  ~curl_loop();
  curl_loop(const curl_loop&) = delete;
  curl_loop& operator=(const curl_loop&) = delete;

  [[nodiscard]] const boost::asio::any_io_executor& executor() const { return ex_; }
  // Transfers in flight.
  [[nodiscard]] std::size_t active() const { return active_; }

 private:
  friend class transfer;
  struct watched;
  void add(transfer& t);
  void remove(transfer& t);
  void act(int fd, int flags);
  void drain();
  void arm(const std::shared_ptr<watched>& w);
  static int on_socket(void* easy, int fd, int what, void* self, void* socketp);
  static int on_timer(void* multi, long timeout_ms, void* self);

  boost::asio::any_io_executor ex_;
  void* multi_ = nullptr;  // CURLM*
  boost::asio::steady_timer timer_;
  std::unordered_map<int, std::shared_ptr<watched>> sockets_;
  std::size_t active_ = 0;
};

// A whole exchange: status, headers and body (for small calls: token
// exchange, profile, verification). An answer longer than the request's
// max_answer is cut off and counts as no answer.
struct http_result {
  long status = 0;  // 0 when no answer arrived
  std::string body;
  std::string failure;
};
boost::asio::awaitable<http_result> fetch(curl_loop& loop, const http_request& req);

// "a=b&c=d" from pairs, form-encoded.
[[nodiscard]] std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace corvix::service::upstream

/*
 * Runs HTTP exchanges through curl's multi interface on an Asio executor, without a thread per
 * request. Curl's callbacks record which sockets and which timeout to wait for; when one is due,
 * act() tells curl, which calls the header and body callbacks of the transfer concerned. Those
 * fill a queue and wake the coroutine reading it, and drain() then finishes the transfers that
 * have ended. No lock guards this state, so callbacks and readers must run one at a time, and the
 * loop must outlive its transfers.
 */
#include "upstream/curl_loop.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <curl/curl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <corvix/url/url.h>

namespace corvix::service::upstream {
namespace asio = boost::asio;
namespace {
constexpr std::size_t pause_above = 4 * 1024 * 1024;  // queued body bytes before curl is paused
// The gap between the two marks keeps a transfer from pausing and resuming on each piece: it stops
// above 4 MiB and starts again below 1 MiB.
constexpr std::size_t resume_below = 1024 * 1024;
CURL* easy_of(void* p) { return static_cast<CURL*>(p); }
CURLM* multi_of(void* p) { return static_cast<CURLM*>(p); }
}  // namespace

// as_tuple returns the cancellation that notify() causes as a value; without it each wake-up would
// throw.
asio::awaitable<void> notifier::wait() { co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable)); }

// A socket curl asked us to watch. The descriptor is a duplicate, so closing
// it here never closes curl's own socket.
struct curl_loop::watched {
  int fd;
  asio::posix::stream_descriptor desc;
  int what = 0;
  bool reading = false, writing = false, gone = false;
  watched(const asio::any_io_executor& ex, int fd_, int dup_fd) : fd(fd_), desc(ex, dup_fd) {}
};

curl_loop::curl_loop(const asio::any_io_executor& ex) : ex_(ex), multi_(curl_multi_init()), timer_(ex) {
  curl_multi_setopt(multi_of(multi_), CURLMOPT_SOCKETFUNCTION, &curl_loop::on_socket);
  curl_multi_setopt(multi_of(multi_), CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_of(multi_), CURLMOPT_TIMERFUNCTION, &curl_loop::on_timer);
  curl_multi_setopt(multi_of(multi_), CURLMOPT_TIMERDATA, this);
}

// Pending waits still hold their watched object, so gone and the closed descriptor make their
// handlers return before they touch the destroyed loop.
curl_loop::~curl_loop() {
  for (auto& [fd, w] : sockets_) {
    w->gone = true;
    boost::system::error_code ec;
    w->desc.close(ec);
  }
  sockets_.clear();
  curl_multi_cleanup(multi_of(multi_));
}

int curl_loop::on_socket(void*, int fd, int what, void* self, void*) {
  auto* loop = static_cast<curl_loop*>(self);
  auto it = loop->sockets_.find(fd);
  if (what == CURL_POLL_REMOVE) {
    if (it != loop->sockets_.end()) {
      it->second->gone = true;
      boost::system::error_code ec;
      it->second->desc.close(ec);
      loop->sockets_.erase(it);
    }
    return 0;
  }
  if (it == loop->sockets_.end()) {
    int copy = ::dup(fd);
    if (copy < 0) return -1;
    it = loop->sockets_.emplace(fd, std::make_shared<watched>(loop->ex_, fd, copy)).first;
  }
  it->second->what = what;
  loop->arm(it->second);
  return 0;
}

// Keeps at most one wait per direction. The flag is cleared before act(), because curl may call
// on_socket from there and arm the socket again; the call after act() then finds the flag set and
// adds nothing.
void curl_loop::arm(const std::shared_ptr<watched>& w) {
  if ((w->what & CURL_POLL_IN) && !w->reading) {
    w->reading = true;
    w->desc.async_wait(asio::posix::stream_descriptor::wait_read, [this, w](boost::system::error_code ec) {
      w->reading = false;
      // A wait that completed before the socket was closed arrives with no error, so gone is
      // tested as well.
      if (ec || w->gone) return;
      act(w->fd, CURL_CSELECT_IN);
      if (!w->gone) arm(w);
    });
  }
  if ((w->what & CURL_POLL_OUT) && !w->writing) {
    w->writing = true;
    w->desc.async_wait(asio::posix::stream_descriptor::wait_write, [this, w](boost::system::error_code ec) {
      w->writing = false;
      if (ec || w->gone) return;
      act(w->fd, CURL_CSELECT_OUT);
      if (!w->gone) arm(w);
    });
  }
}

// Setting a new expiry cancels the earlier wait, whose handler then does nothing. A timeout of 0
// also goes through the timer, as curl must not be called again from inside its own callback.
int curl_loop::on_timer(void*, long timeout_ms, void* self) {
  auto* loop = static_cast<curl_loop*>(self);
  if (timeout_ms < 0) {
    loop->timer_.cancel();
    return 0;
  }
  loop->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
  loop->timer_.async_wait([loop](boost::system::error_code ec) {
    if (!ec) loop->act(CURL_SOCKET_TIMEOUT, 0);
  });
  return 0;
}

void curl_loop::act(int fd, int flags) {
  int running = 0;
  curl_multi_socket_action(multi_of(multi_), fd, flags, &running);
  drain();
}

void curl_loop::drain() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_of(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    // Copied before finish(), which removes the handle and so invalidates msg.
    CURLcode code = msg->data.result;
    if (t) t->finish(code);
  }
}

void curl_loop::add(transfer& t) {
  curl_multi_add_handle(multi_of(multi_), easy_of(t.easy_));
  ++active_;
}

void curl_loop::remove(transfer& t) {
  curl_multi_remove_handle(multi_of(multi_), easy_of(t.easy_));
  --active_;
}

// Curl keeps this address and the pointer to body_, so neither may move while the transfer lives.
// The handle is added last so that curl starts with all options set.
transfer::transfer(curl_loop& loop, const http_request& req) : loop_(loop), body_(req.body), wake_(loop.executor()) {
  CURL* e = curl_easy_init();
  easy_ = e;
  curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, this);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back as an ordinary 3xx answer for the caller to judge.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connect_timeout.count()));
  if (req.total_timeout.count() > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(req.total_timeout.count()));
  curl_slist* list = nullptr;
  for (const auto& h : req.headers) list = curl_slist_append(list, h.c_str());
  // Never wait for "100 Continue" before sending a body.
  list = curl_slist_append(list, "Expect:");
  header_list_ = list;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  if (req.method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
  } else if (req.method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (!body_.empty()) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    }
  }
  loop_.add(*this);
}

transfer::~transfer() {
  // finish() has already removed a finished transfer, so testing done_ keeps active_ from dropping
  // twice. A running handle must leave the multi handle before it is freed.
  if (!done_) loop_.remove(*this);
  curl_easy_cleanup(easy_of(easy_));
  curl_slist_free_all(static_cast<curl_slist*>(header_list_));
}

std::size_t transfer::on_body(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<transfer*>(self);
  std::size_t len = size * n;
  // A refused piece is not lost: curl keeps it and delivers it again after the resume in next().
  // The test comes before the append, so the queue can pass the mark by one piece.
  if (t->queued_bytes_ > pause_above) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (!t->headers_done_) {
    curl_easy_getinfo(easy_of(t->easy_), CURLINFO_RESPONSE_CODE, &t->status_);
    t->headers_done_ = true;
  }
  t->queue_.emplace_back(data, len);
  t->queued_bytes_ += len;
  t->wake_.notify();
  return len;
}

std::size_t transfer::on_header(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<transfer*>(self);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // Each response starts with a status line, so the headers of an interim answer, such as 103
    // before 200, are dropped.
    t->headers_.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    t->headers_[name] = std::string(value);
  }
  return size * n;
}

// Reads the status again for answers without a body, where on_body never ran. It stays 0 when no
// response came.
void transfer::finish(int code) {
  curl_easy_getinfo(easy_of(easy_), CURLINFO_RESPONSE_CODE, &status_);
  if (code != CURLE_OK) failure_ = curl_easy_strerror(static_cast<CURLcode>(code));
  headers_done_ = true;
  done_ = true;
  loop_.remove(*this);
  wake_.notify();
}

asio::awaitable<long> transfer::status() {
  while (!headers_done_) co_await wake_.wait();
  co_return status_;
}

// Queued pieces are handed out before the end is reported, so a transfer that failed late still
// yields what arrived.
asio::awaitable<std::optional<std::string>> transfer::next() {
  for (;;) {
    if (!queue_.empty()) {
      std::string piece = std::move(queue_.front());
      queue_.pop_front();
      queued_bytes_ -= piece.size();
      if (paused_ && queued_bytes_ < resume_below && !done_) {
        // Cleared first, because curl may call on_body inside curl_easy_pause and pause again;
        // clearing it afterwards would lose that.
        paused_ = false;
        curl_easy_pause(easy_of(easy_), CURLPAUSE_CONT);
      }
      co_return piece;
    }
    if (done_) co_return std::nullopt;
    co_await wake_.wait();
  }
}

asio::awaitable<std::optional<std::string>> transfer::next_within(std::chrono::milliseconds idle, bool& idle_out) {
  using namespace asio::experimental::awaitable_operators;
  idle_out = false;
  auto deadline = std::chrono::steady_clock::now() + idle;
  for (;;) {
    // Data is looked at before the deadline, so a piece that arrives just in time wins. next()
    // then returns without waiting and also does the resume check.
    if (!queue_.empty() || done_) co_return co_await next();
    if (std::chrono::steady_clock::now() >= deadline) {
      idle_out = true;
      co_return std::nullopt;
    }
    asio::steady_timer timer(loop_.executor(), deadline);
    // Both waits only wake this loop; no data is taken while waiting.
    co_await (wake_.wait() || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  }
}

std::optional<std::string> transfer::header(std::string_view name) const {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = headers_.find(key);
  if (it == headers_.end()) return std::nullopt;
  return it->second;
}

// req is still read after the waits, so it must live until the coroutine ends.
asio::awaitable<http_result> fetch(curl_loop& loop, const http_request& req) {
  transfer t(loop, req);
  http_result r;
  co_await t.status();
  while (auto piece = co_await t.next()) {
    // A body of exactly max_answer bytes is accepted. For a longer one the status stays 0, so
    // callers testing for 200 treat it as failed.
    if (r.body.size() + piece->size() > req.max_answer) {
      // Dropping the transfer ends the exchange.
      r.body.clear();
      r.failure = "the answer was longer than " + std::to_string(req.max_answer) + " bytes";
      co_return r;
    }
    r.body += *piece;
  }
  r.status = co_await t.status();
  r.failure = t.failure();
  co_return r;
}

std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
  return corvix::url::serialize_urlencoded(pairs);
}

}  // namespace corvix::service::upstream

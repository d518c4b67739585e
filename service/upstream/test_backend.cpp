// The built-in test model as a back-end: the pieces of run_test_model(), one
// every `interval`, on an absolute schedule so the pace does not drift.
#include <deque>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "upstream/model.h"

namespace corvix::service::upstream {
namespace asio = boost::asio;
namespace {

class test_stream final : public model_stream {
 public:
  test_stream(const asio::any_io_executor& ex, std::chrono::milliseconds interval, std::deque<model_event> events)
      : timer_(ex), interval_(interval), events_(std::move(events)), due_(std::chrono::steady_clock::now()) {}

  asio::awaitable<model_event> next() override {
    if (events_.empty()) co_return model_event{model_event::kind::end, {}, -1, {}};
    model_event e = std::move(events_.front());
    events_.pop_front();
    if (e.type == model_event::kind::token && interval_.count() > 0) {
      due_ += interval_;
      timer_.expires_at(due_);
      auto [ec] = co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
      if (ec) {
        events_.push_front(std::move(e));
        throw boost::system::system_error(ec);
      }
    }
    co_return e;
  }

  [[nodiscard]] std::optional<std::pair<long long, long long>> usage() const override { return std::nullopt; }

 private:
  asio::steady_timer timer_;
  std::chrono::milliseconds interval_;
  std::deque<model_event> events_;
  std::chrono::steady_clock::time_point due_;
};

class test_backend final : public model_backend {
 public:
  test_backend(const asio::any_io_executor& ex, std::chrono::milliseconds interval) : ex_(ex), interval_(interval) {}

  asio::awaitable<model_start> start(const model_call& call) override {
    auto script = run_test_model(call.test_input);
    std::deque<model_event> events;
    const int n = std::max(1, call.n);
    if (script.fail_after) {
      for (std::size_t i = 0; i < *script.fail_after && i < script.pieces.size(); ++i)
        events.push_back({model_event::kind::token, script.pieces[i], 0, {}});
      events.push_back({model_event::kind::error, script.failure, 0, {}});
      co_return model_start{std::make_unique<test_stream>(ex_, interval_, std::move(events)), 200, {}};
    }
    // Every choice gets the same answer (the model is deterministic); their
    // pieces interleave as a server's would.
    auto limited = limit_pieces(script.pieces, call.stop, call.max_tokens);
    for (std::size_t k = 0; k < limited.pieces.size(); ++k)
      for (int i = 0; i < n; ++i) events.push_back({model_event::kind::token, limited.pieces[k], i, {}});
    for (int i = 0; i < n; ++i) events.push_back({model_event::kind::end, {}, i, limited.finish_reason});
    co_return model_start{std::make_unique<test_stream>(ex_, interval_, std::move(events)), 200, {}};
  }

  [[nodiscard]] bool is_test() const override { return true; }
  [[nodiscard]] bool configured() const override { return true; }

 private:
  asio::any_io_executor ex_;
  std::chrono::milliseconds interval_;
};

}  // namespace

limited_pieces limit_pieces(const std::vector<std::string>& pieces, const std::vector<std::string>& stop,
                            std::optional<long long> max_pieces) {
  limited_pieces out;
  out.finish_reason = "stop";
  std::string text;
  for (const auto& p : pieces) {
    if (max_pieces && static_cast<long long>(out.pieces.size()) >= *max_pieces) {
      out.finish_reason = "length";
      return out;
    }
    std::string next = text + p;
    // The earliest stop string in the text so far ends the answer before it.
    std::size_t cut = std::string::npos;
    for (const auto& s : stop)
      if (!s.empty()) cut = std::min(cut, next.find(s));
    if (cut != std::string::npos) {
      if (cut > text.size()) out.pieces.push_back(next.substr(text.size(), cut - text.size()));
      else if (cut < text.size()) {
        // The stop string began in an earlier piece: rebuild the pieces up to it.
        std::vector<std::string> kept;
        std::size_t used = 0;
        for (const auto& q : out.pieces) {
          if (used + q.size() <= cut) {
            kept.push_back(q);
            used += q.size();
          } else {
            if (cut > used) kept.push_back(q.substr(0, cut - used));
            break;
          }
        }
        out.pieces = std::move(kept);
      }
      return out;
    }
    out.pieces.push_back(p);
    text = std::move(next);
  }
  return out;
}

std::unique_ptr<model_backend> make_test_backend(const asio::any_io_executor& ex, std::chrono::milliseconds interval) {
  return std::make_unique<test_backend>(ex, interval);
}

}  // namespace corvix::service::upstream

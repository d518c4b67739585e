// The built-in test model as a back-end: the pieces of run_test_model(), one
// every `interval`, on an absolute schedule so the pace does not drift.
#include <algorithm>
#include <cstdint>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "upstream/model.h"

namespace corvix::service::upstream {
namespace asio = boost::asio;
namespace {

// Produces the events of one test answer on demand from its text and piece
// boundaries (a few bytes per piece), so that thousands of open streams stay
// small: tokens of every choice in turn, then each choice's end, or the
// model's failure.
class test_stream final : public model_stream {
 public:
  test_stream(const asio::any_io_executor& ex, std::chrono::milliseconds interval, const std::vector<std::string>& pieces,
              int choices, std::string finish_reason, std::string failure)
      : timer_(ex),
        interval_(interval),
        choices_(std::max(1, choices)),
        finish_(std::move(finish_reason)),
        failure_(std::move(failure)),
        due_(std::chrono::steady_clock::now()) {
    ends_.reserve(pieces.size());
    for (const auto& p : pieces) {
      text_ += p;
      ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
  }

  asio::awaitable<model_event> next() override {
    const std::size_t tokens = ends_.size() * static_cast<std::size_t>(choices_);
    if (pos_ < tokens) {
      if (interval_.count() > 0) {
        due_ += interval_;
        timer_.expires_at(due_);
        auto [ec] = co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
        if (ec) throw boost::system::system_error(ec);
      }
      const std::size_t piece = pos_ / static_cast<std::size_t>(choices_);
      const int index = static_cast<int>(pos_ % static_cast<std::size_t>(choices_));
      ++pos_;
      const std::uint32_t begin = piece == 0 ? 0 : ends_[piece - 1];
      co_return model_event{model_event::kind::token, text_.substr(begin, ends_[piece] - begin), index, {}};
    }
    if (!failure_.empty()) {
      std::string message;
      message.swap(failure_);
      ended_ = choices_;
      co_return model_event{model_event::kind::error, std::move(message), 0, {}};
    }
    if (ended_ < choices_) co_return model_event{model_event::kind::end, {}, ended_++, finish_};
    co_return model_event{model_event::kind::end, {}, -1, {}};
  }

 private:
  asio::steady_timer timer_;
  std::chrono::milliseconds interval_;
  int choices_;
  std::string finish_;
  std::string failure_;
  std::string text_;
  std::vector<std::uint32_t> ends_;
  std::size_t pos_ = 0;
  int ended_ = 0;
  std::chrono::steady_clock::time_point due_;
};

class test_backend final : public model_backend {
 public:
  test_backend(const asio::any_io_executor& ex, std::chrono::milliseconds interval) : ex_(ex), interval_(interval) {}

  asio::awaitable<model_start> start(const model_call& call) override {
    auto script = run_test_model(call.test_input);
    if (script.fail_after) {
      script.pieces.resize(std::min(*script.fail_after, script.pieces.size()));
      co_return model_start{std::make_unique<test_stream>(ex_, interval_, script.pieces, 1, "stop", script.failure), 200, {}};
    }
    // Every choice gets the same answer (the model is deterministic); their
    // pieces interleave as a server's would.
    auto limited = limit_pieces(script.pieces, call.stop, call.max_tokens);
    co_return model_start{
        std::make_unique<test_stream>(ex_, interval_, limited.pieces, call.n, limited.finish_reason, std::string()), 200, {}};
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

// The built-in test model as a back-end: the pieces of run_test_model(), one
// every `interval`, on an absolute schedule so the pace does not drift.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "upstream/model.h"

namespace corvix::service::upstream {
namespace asio = boost::asio;
namespace {

// The texts of the answers being streamed, each held once: the model is
// deterministic, so identical requests (a load test, a page retried) stream
// the same text, and a thousand such streams share one copy. A text leaves
// the table with its last stream; a stream may outlive the table. Used from
// the service's one event loop.
class answer_texts : public std::enable_shared_from_this<answer_texts> {
 public:
  std::shared_ptr<const std::string> hold(std::string text) {
    if (auto found = held_.find(text); found != held_.end()) {
      if (auto shared = found->second.lock()) return shared;
      held_.erase(found);  // its key views the text that is going
    }
    auto* owned = new std::string(std::move(text));
    std::shared_ptr<const std::string> shared(owned, [table = weak_from_this()](const std::string* gone) {
      if (auto held = table.lock()) held->forget(*gone);
      delete gone;
    });
    held_.emplace(std::string_view(*owned), shared);
    return shared;
  }

 private:
  void forget(const std::string& text) {
    if (auto found = held_.find(text); found != held_.end() && found->second.expired()) held_.erase(found);
  }

  std::unordered_map<std::string_view, std::weak_ptr<const std::string>> held_;
};

// Produces the events of one test answer on demand from its text alone, so
// that thousands of open streams stay small: the pieces are the text's words,
// each with the white space after it, found again as the stream goes (the
// model cuts its answers that way; a cut answer's last piece is the rest of
// the text). Tokens of every choice in turn, then each choice's end, or the
// model's failure.
class test_stream final : public model_stream {
 public:
  test_stream(const asio::any_io_executor& ex, std::chrono::milliseconds interval, std::shared_ptr<const std::string> text,
              int choices, std::string finish_reason, std::string failure)
      : text_(std::move(text)),
        timer_(ex),
        interval_(interval),
        choices_(std::max(1, choices)),
        finish_(std::move(finish_reason)),
        failure_(std::move(failure)),
        due_(std::chrono::steady_clock::now()) {}

  asio::awaitable<model_event> next() override {
    const std::string& text = *text_;
    if (piece_end_ < text.size() || (index_ > 0 && index_ < choices_)) {
      if (interval_.count() > 0) {
        due_ += interval_;
        timer_.expires_at(due_);
        auto [ec] = co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
        if (ec) throw boost::system::system_error(ec);
      }
      // Each choice gets the same piece in turn before the text moves on.
      if (index_ == 0 || index_ == choices_) {
        index_ = 0;
        piece_begin_ = piece_end_;
        piece_end_ = piece_end(text, piece_begin_);
      }
      const int index = index_++;
      co_return model_event{model_event::kind::token, text.substr(piece_begin_, piece_end_ - piece_begin_), index, {}};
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
  std::shared_ptr<const std::string> text_;
  asio::steady_timer timer_;
  std::chrono::milliseconds interval_;
  int choices_;
  std::string finish_;
  std::string failure_;
  std::size_t piece_begin_ = 0, piece_end_ = 0;  // the piece being sent
  int index_ = 0;                                // the next choice to send it to
  int ended_ = 0;
  std::chrono::steady_clock::time_point due_;
};

class test_backend final : public model_backend {
 public:
  test_backend(const asio::any_io_executor& ex, std::chrono::milliseconds interval) : ex_(ex), interval_(interval) {}

  asio::awaitable<model_start> start(const model_call& call) override {
    if (!call.test_input) co_return model_start{nullptr, 502, "The test model was given nothing to answer."};
    auto script = run_test_model(*call.test_input);
    if (script.fail_after) {
      co_return model_start{std::make_unique<test_stream>(ex_, interval_, texts_->hold(script.text()), 1, "stop", script.failure),
                            200, {}};
    }
    // Every choice gets the same answer (the model is deterministic); their
    // pieces interleave as a server's would.
    auto limited = limit_pieces(script.pieces, call.stop, call.max_tokens);
    co_return model_start{std::make_unique<test_stream>(ex_, interval_, texts_->hold(join_pieces(limited.pieces)), call.n,
                                                        limited.finish_reason, std::string()),
                          200, {}};
  }

  [[nodiscard]] bool is_test() const override { return true; }
  [[nodiscard]] bool configured() const override { return true; }

 private:
  asio::any_io_executor ex_;
  std::chrono::milliseconds interval_;
  std::shared_ptr<answer_texts> texts_ = std::make_shared<answer_texts>();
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

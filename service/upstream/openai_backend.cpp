// An OpenAI-compatible chat completions server as the model back-end. The
// request streams; the answer's events are read as they arrive and turned
// into token, error and end events. Our model ids map to the server's names
// through a setting.
#include <algorithm>
#include <deque>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/models/event_stream.h"
#include "core/models/server_pool.h"
#include "core/requests/bounded_json.h"
#include "core/requests/completion_params.h"
#include "core/requests/http_rules.h"
#include "net/log.h"
#include "upstream/model.h"

namespace corvix::service::upstream {
namespace asio = boost::asio;
using nlohmann::json;
namespace {

constexpr std::chrono::seconds heartbeat_after{15};
// The longest event the server may send; a chunk of a chat answer is a few
// hundred bytes, so anything near this is a broken or hostile server.
constexpr std::size_t max_event_bytes = 1024 * 1024;
// The most of a server's own error message passed on to the caller: enough
// for any real explanation, cut on a character boundary.
constexpr std::size_t max_error_message_bytes = 512;

// A whole-number member of a server's answer, 0 when it is absent or of
// another type (reading it as a number would throw).
long long whole_number(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

class openai_stream final : public model_stream {
 public:
  openai_stream(std::unique_ptr<transfer> t, std::chrono::seconds timeout) : t_(std::move(t)), timeout_(timeout) {}

  asio::awaitable<model_event> next() override {
    for (;;) {
      if (!pending_.empty()) {
        auto e = std::move(pending_.front());
        pending_.pop_front();
        co_return e;
      }
      if (finished_) co_return model_event{model_event::kind::end, {}, -1, {}};
      bool idle = false;
      auto piece = co_await t_->next_within(std::chrono::duration_cast<std::chrono::milliseconds>(heartbeat_after), idle);
      if (idle) {
        silent_ += heartbeat_after;
        if (silent_ >= timeout_) {
          finished_ = true;
          co_return model_event{model_event::kind::error, "The model service stopped answering.", 0, {}};
        }
        co_return model_event{model_event::kind::idle, {}, 0, {}};
      }
      silent_ = {};
      if (!piece) {
        finished_ = true;
        if (!t_->failure().empty() && !saw_done_)
          co_return model_event{model_event::kind::error, "The connection to the model service broke.", 0, {}};
        continue;
      }
      std::vector<events::event> evs;
      parser_.feed(*piece, evs);
      for (const auto& ev : evs) take(ev);
      if (parser_.pending() > max_event_bytes && !finished_) {
        finished_ = true;
        pending_.push_back({model_event::kind::error, "The model service sent an answer that could not be read.", 0, {}});
      }
    }
  }

  [[nodiscard]] std::optional<std::pair<long long, long long>> usage() const override { return usage_; }

 private:
  void take(const events::event& ev) {
    if (finished_) return;
    if (ev.data == "[DONE]") {
      saw_done_ = true;
      finished_ = true;
      return;
    }
    // A model's text may hold U+0000; it is passed on, never stored.
    auto read = parse_bounded_json(ev.data, json_limits{.refuse_nul = false});
    if (!read || !read->is_object()) return;
    const json& j = *read;
    if (auto err = j.find("error"); err != j.end()) {
      std::string msg = "The model service reported an error.";
      if (err->is_object() && err->contains("message") && (*err)["message"].is_string())
        msg = cut_utf8((*err)["message"].get_ref<const std::string&>(), max_error_message_bytes);
      pending_.push_back({model_event::kind::error, msg, 0, {}});
      finished_ = true;
      return;
    }
    if (auto u = j.find("usage"); u != j.end() && u->is_object()) {
      auto member = [&](const char* key) { auto it = u->find(key); return token_count(it == u->end() ? nullptr : &*it); };
      usage_ = std::make_pair(member("prompt_tokens"), member("completion_tokens"));
    }
    auto choices = j.find("choices");
    if (choices == j.end() || !choices->is_array()) return;
    for (const auto& c : *choices) {
      if (!c.is_object()) continue;
      const int index = static_cast<int>(std::clamp<long long>(whole_number(c, "index"), 0, 1024));
      if (auto d = c.find("delta"); d != c.end() && d->is_object()) {
        if (auto content = d->find("content"); content != d->end() && content->is_string()) {
          const auto& s = content->get_ref<const std::string&>();
          if (!s.empty()) pending_.push_back({model_event::kind::token, s, index, {}});
        }
      }
      if (auto f = c.find("finish_reason"); f != c.end() && f->is_string())
        pending_.push_back({model_event::kind::end, {}, index, f->get<std::string>()});
    }
  }

  std::unique_ptr<transfer> t_;
  std::chrono::seconds timeout_;
  std::chrono::seconds silent_{};
  events::parser parser_;
  std::deque<model_event> pending_;
  bool finished_ = false;
  bool saw_done_ = false;
  std::optional<std::pair<long long, long long>> usage_;
};

// The stream of a pooled server: hands out the first event read ahead by
// start(), and keeps the server's place in flight until it goes. A stream
// that broke off counts as the server's failure.
class pooled_stream final : public model_stream {
 public:
  pooled_stream(std::unique_ptr<model_stream> inner, model_event first, server_pool& pool, std::size_t index)
      : inner_(std::move(inner)), first_(std::move(first)), pool_(pool), index_(index) {}
  ~pooled_stream() override { pool_.release(index_, !broke_, server_pool::clock::now()); }

  asio::awaitable<model_event> next() override {
    model_event e;
    if (first_) {
      e = std::move(*first_);
      first_.reset();
    } else {
      e = co_await inner_->next();
    }
    if (e.type == model_event::kind::error) broke_ = true;
    co_return e;
  }
  [[nodiscard]] std::optional<std::pair<long long, long long>> usage() const override { return inner_->usage(); }

 private:
  std::unique_ptr<model_stream> inner_;
  std::optional<model_event> first_;
  server_pool& pool_;
  std::size_t index_;
  bool broke_ = false;
};

class openai_backend final : public model_backend {
 public:
  openai_backend(curl_loop& loop, const settings& s)
      : loop_(loop), s_(s), pool_(s.upstream_base_urls, s.upstream_max_in_flight) {
    if (s.upstream_max_total) pool_.cap_total(s.upstream_max_total);
  }

  asio::awaitable<model_start> start(const model_call& call) override {
    if (!configured()) co_return model_start{nullptr, 503, "The model service is not configured."};
    json body = {{"model", upstream_name(call.model_id)}, {"messages", call.messages}, {"stream", true}};
    if (call.n > 1) body["n"] = call.n;
    if (call.max_tokens) body["max_tokens"] = *call.max_tokens;
    if (!call.stop.empty()) body["stop"] = call.stop;
    if (call.presence_penalty) body["presence_penalty"] = *call.presence_penalty;
    if (call.frequency_penalty) body["frequency_penalty"] = *call.frequency_penalty;
    if (!call.user.empty()) body["user"] = call.user;
    const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);

    // The first server, and once more another when the first failed in a way
    // that left nothing sent to the caller.
    model_start last;
    std::optional<std::size_t> failed_on;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto index = pool_.acquire(server_pool::clock::now(), failed_on);
      if (!index) {
        if (attempt > 0) break;
        const auto why = pool_.why_none(server_pool::clock::now());
        co_return model_start{nullptr, 503,
                              why.all_resting ? "The model service is unavailable. Please try again shortly."
                                              : "The model service is busy. Please try again shortly.",
                              why.retry_after};
      }
      auto tried = co_await on_server(*index, text);
      if (tried.start.stream) co_return std::move(tried.start);
      pool_.release(*index, !tried.server_failed, server_pool::clock::now());
      last = std::move(tried.start);
      if (!tried.try_another) break;
      failed_on = index;
    }
    co_return last;
  }

  [[nodiscard]] bool is_test() const override { return false; }
  [[nodiscard]] bool configured() const override { return s_.upstream_configured(); }

 private:
  struct attempt {
    model_start start;
    bool server_failed = false;  // the server rests
    bool try_another = false;    // nothing reached the caller: another server may answer
  };

  asio::awaitable<attempt> on_server(std::size_t index, const std::string& body) {
    using namespace asio::experimental::awaitable_operators;
    const std::string& base = pool_.servers()[index].base_url;
    http_request req;
    req.method = "POST";
    req.url = base + "/chat/completions";
    req.headers = {"Content-Type: application/json", "Accept: text/event-stream"};
    if (!s_.upstream_api_key.empty()) req.headers.push_back("Authorization: Bearer " + s_.upstream_api_key);
    req.body = body;

    auto t = std::make_unique<transfer>(loop_, req);
    asio::steady_timer timer(loop_.executor(), std::chrono::seconds(s_.upstream_timeout_s));
    auto first = co_await (t->status() || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (first.index() == 1) co_return attempt{{nullptr, 504, "The model service did not answer in time."}, true, false};
    long status = std::get<0>(first);
    if (status == 0) {
      net::log_line("model server " + std::to_string(index + 1) + " unreachable: " + t->failure());
      co_return attempt{{nullptr, 502, "The model service could not be reached."}, true, true};
    }
    if (status < 200 || status >= 300) {
      bool idle = false;
      std::string detail;
      while (detail.size() < 2000) {
        auto piece = co_await t->next_within(std::chrono::milliseconds(2000), idle);
        if (!piece) break;
        detail += *piece;
      }
      net::log_line("model server " + std::to_string(index + 1) + " answered " + std::to_string(status) + ": " +
                    detail.substr(0, 300));
      if (status == 429 || status >= 500)
        co_return attempt{{nullptr, 503, "The model service is busy. Please try again shortly.", std::chrono::seconds(1)},
                          true, true};
      co_return attempt{{nullptr, 502, "The model service refused the request."}, false, false};
    }
    // Read ahead to the first event: a server that breaks off before its
    // first token has sent the caller nothing, so another may answer.
    auto stream = std::make_unique<openai_stream>(std::move(t), std::chrono::seconds(s_.upstream_timeout_s));
    auto e = co_await stream->next();
    if (e.type == model_event::kind::error) {
      net::log_line("model server " + std::to_string(index + 1) + " failed before its first token: " + e.text);
      co_return attempt{{nullptr, 502, e.text}, true, true};
    }
    co_return attempt{{std::make_unique<pooled_stream>(std::move(stream), std::move(e), pool_, index), 200, {}}, false, false};
  }

  std::string upstream_name(const std::string& id) const {
    auto it = s_.upstream_models.find(id);
    return it == s_.upstream_models.end() ? id : it->second;
  }

  curl_loop& loop_;
  const settings& s_;
  server_pool pool_;
};

}  // namespace

std::unique_ptr<model_backend> make_openai_backend(curl_loop& loop, const settings& s) {
  return std::make_unique<openai_backend>(loop, s);
}

}  // namespace corvix::service::upstream

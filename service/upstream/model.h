// Model back-ends. A call starts with start(): a failure before any output
// comes back as a status and message (so the caller can still answer with an
// error status and release the allowance it took); otherwise the stream gives
// token pieces, an error, or the end. Dropping the stream cancels the call.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/models/test_model.h"
#include "core/settings.h"
#include "upstream/curl_loop.h"

namespace corvix::service::upstream {

struct model_call {
  std::string model_id;                // one of the catalog's ids
  nlohmann::json messages;             // chat completions messages (role, content)
  // What the built-in test model answers from: filled only when the test
  // model is the back-end (model_backend::is_test), never on the way to a
  // model server, which reads `messages`.
  std::optional<test_model_input> test_input;
  int n = 1;                           // choices
  std::optional<long long> max_tokens;
  std::vector<std::string> stop;
  std::optional<double> presence_penalty, frequency_penalty;
  std::string user;
};

struct model_event {
  // idle: nothing arrived for a while (the caller may send a heartbeat).
  enum class kind { token, error, end, idle } type = kind::end;
  std::string text;   // token piece or error message
  int index = 0;      // choice index
  std::string finish_reason;  // with kind::end of a choice: "stop" or "length"
};

class model_stream {
 public:
  virtual ~model_stream() = default;
  // The next event. After kind::end with index -1 (all choices done) or an
  // error, there is nothing more.
  virtual boost::asio::awaitable<model_event> next() = 0;
  // Usage when the back-end reported it.
  [[nodiscard]] virtual std::optional<std::pair<long long, long long>> usage() const { return std::nullopt; }
};

struct model_start {
  std::unique_ptr<model_stream> stream;  // null on failure
  int status = 0;                        // the status to answer with on failure (502, 503, 504)
  std::string error;
  std::chrono::seconds retry_after{0};   // with 503: when to ask again (the Retry-After header)
};

class model_backend {
 public:
  virtual ~model_backend() = default;
  virtual boost::asio::awaitable<model_start> start(const model_call& call) = 0;
  [[nodiscard]] virtual bool is_test() const = 0;
  [[nodiscard]] virtual bool configured() const = 0;
};

// The built-in test model, pieces `interval` apart.
std::unique_ptr<model_backend> make_test_backend(const boost::asio::any_io_executor& ex, std::chrono::milliseconds interval);
// OpenAI-compatible chat completions servers (one or more, spread as
// core/models/server_pool.h says), streamed through curl. A server that refuses the
// connection, answers 429 or 5xx, or fails before the first token is rested
// and the request goes once to another; the request a server was answering
// keeps its place in flight until its stream ends.
std::unique_ptr<model_backend> make_openai_backend(curl_loop& loop, const settings& s);

// Applies stop strings and a piece budget to a test-model answer for one choice:
// the pieces up to the first stop string (exclusive) and "stop", or cut to
// `max_pieces` and "length".
struct limited_pieces {
  std::vector<std::string> pieces;
  std::string finish_reason;
};
[[nodiscard]] limited_pieces limit_pieces(const std::vector<std::string>& pieces, const std::vector<std::string>& stop,
                                          std::optional<long long> max_pieces);

}  // namespace corvix::service::upstream

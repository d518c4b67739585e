/*
 * Validates the body of a chat completions call and gathers what later steps need from it.
 * parse_completion checks the model and the messages first, then the optional parameters one by
 * one, and returns either filled parameters or the first param_error, which names the field at
 * fault. The messages are measured through content_text but kept as the original JSON. token_count
 * and add_token_counts stand apart from the parsing: they bring reported usage numbers into one
 * fixed range and add them without leaving it.
 */
#include "core/requests/completion_params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvix::service {
using nlohmann::json;
namespace {

constexpr std::size_t max_messages = 200;
// Bytes of text over all messages of one call together, not per message.
constexpr std::size_t max_text = 400'000;

// The text of a message's content: a string, or the text parts of an array.
std::optional<std::string> content_text(const json& c) {
  // Null counts as empty text. The caller also passes null for a message without a `content`
  // member, so an assistant message that carries only tool calls is accepted.
  if (c.is_null()) return std::string();
  if (c.is_string()) return c.get<std::string>();
  if (!c.is_array()) return std::nullopt;
  std::string out;
  for (const auto& part : c) {
    // The presence and type checks must come before the lookups: operator[] on a const object
    // requires the key to exist, and get_ref throws on another type.
    if (!part.is_object() || !part.contains("type") || !part["type"].is_string()) return std::nullopt;
    const auto& type = part["type"].get_ref<const std::string&>();
    if (type == "text") {
      if (!part.contains("text") || !part["text"].is_string()) return std::nullopt;
      // Text parts are joined by a line break, with none before the first text: parts "a" and "b"
      // give "a\nb".
      if (!out.empty()) out += "\n";
      out += part["text"].get<std::string>();
    } else if (type != "image_url" && type != "input_audio" && type != "file") {
      // The media parts named above are accepted but add nothing to the text, so they do not count
      // towards max_text either. A part of any other type makes the whole content invalid.
      return std::nullopt;
    }
  }
  return out;
}

// `out` stays empty when the member is absent or null, which lets the caller tell "not given" from
// a number such as 0.
std::optional<param_error> optional_number(const json& body, const char* key, std::optional<double>& out) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) return param_error{std::string(key) + " must be a number.", key};
  out = it->get<double>();
  return std::nullopt;
}

}  // namespace

std::variant<completion_params, param_error> parse_completion(const json& body, const catalog& cat) {
  if (!body.is_object()) return param_error{"The request body must be a JSON object.", ""};
  completion_params p;

  auto model = body.find("model");
  if (model == body.end() || !model->is_string()) return param_error{"model is required.", "model"};
  p.model = model->get<std::string>();
  if (!cat.find_model(p.model))
    return param_error{"The model `" + p.model + "` does not exist; list the models at /api/v1/models.", "model", "model_not_found"};

  auto msgs = body.find("messages");
  if (msgs == body.end() || !msgs->is_array() || msgs->empty())
    return param_error{"messages must be a non-empty array.", "messages"};
  if (msgs->size() > max_messages) return param_error{"Too many messages.", "messages"};
  static const std::vector<std::string> roles = {"system", "developer", "user", "assistant", "tool"};
  std::size_t total = 0;
  bool has_user = false;
  for (const auto& m : *msgs) {
    if (!m.is_object() || !m.contains("role") || !m["role"].is_string())
      return param_error{"Each message needs a role.", "messages"};
    const auto& role = m["role"].get_ref<const std::string&>();
    if (std::find(roles.begin(), roles.end(), role) == roles.end())
      return param_error{"Unknown message role: " + role + ".", "messages"};
    auto text = content_text(m.contains("content") ? m["content"] : json());
    if (!text) return param_error{"A message's content must be text or an array of content parts.", "messages"};
    total += text->size();
    if (total > max_text) return param_error{"The messages are too long.", "messages"};
    if (role == "user") {
      has_user = true;
      // Each user message overwrites the one before, so the last one remains. If that one holds
      // only an image, the prompt is empty.
      p.prompt = *text;
    }
  }
  if (!has_user) return param_error{"messages must include a user message.", "messages"};
  // The whole array is copied, so members that were not looked at above, such as tool calls,
  // travel on unchanged.
  p.messages = *msgs;
  // Cannot wrap below zero, because an empty array was refused above. It counts every message but
  // the last, whatever their roles.
  p.earlier_messages = msgs->size() - 1;
  p.prompt_chars = total;

  if (auto s = body.find("stream"); s != body.end() && !s->is_null()) {
    if (!s->is_boolean()) return param_error{"stream must be true or false.", "stream"};
    p.stream = s->get<bool>();
  }
  // Unlike `stream`, a stream_options or include_usage of the wrong type is passed over without an
  // error, and include_usage stays false.
  if (auto so = body.find("stream_options"); so != body.end() && so->is_object()) {
    if (auto iu = so->find("include_usage"); iu != so->end() && iu->is_boolean()) p.include_usage = iu->get<bool>();
  }

  for (const char* neutral : {"temperature", "top_p"}) {
    std::optional<double> v;
    if (auto e = optional_number(body, neutral, v)) return *e;
    // The value was converted to double, so 1 and 1.0 both pass, while 0.99 is refused rather than
    // rounded.
    if (v && *v != 1.0) return param_error{std::string(neutral) + " only accepts 1.", neutral, "unsupported_value"};
  }

  for (const char* penalty : {"presence_penalty", "frequency_penalty"}) {
    std::optional<double> v;
    if (auto e = optional_number(body, penalty, v)) return *e;
    if (v) {
      // Out-of-range penalties are adjusted, not refused: 3.5 becomes 2.0 and -7 becomes -2.0.
      double clamped = std::clamp(*v, -2.0, 2.0);
      (std::string(penalty) == "presence_penalty" ? p.presence_penalty : p.frequency_penalty) = clamped;
    }
  }

  // Both caps are checked even though one wins: max_tokens 50 with max_completion_tokens 80 gives
  // 80, but an invalid max_tokens still fails the call.
  for (const char* cap : {"max_tokens", "max_completion_tokens"}) {
    auto it = body.find(cap);
    if (it == body.end() || it->is_null()) continue;
    // A float such as 100.0 is not an integer here and is refused. An unsigned number too large
    // for long long turns negative in the conversion and fails the lower bound.
    if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > 1'000'000)
      return param_error{std::string(cap) + " must be a whole number from 1 to 1000000.", cap};
    // max_completion_tokens is the newer name; it wins when both are given.
    if (std::string(cap) == "max_completion_tokens" || !p.max_tokens) p.max_tokens = it->get<long long>();
  }

  if (auto s = body.find("stop"); s != body.end() && !s->is_null()) {
    if (s->is_string()) {
      p.stop.push_back(s->get<std::string>());
    } else if (s->is_array() && s->size() <= 4) {
      for (const auto& e : *s) {
        if (!e.is_string()) return param_error{"stop must be a string or up to four strings.", "stop"};
        p.stop.push_back(e.get<std::string>());
      }
    } else {
      return param_error{"stop must be a string or up to four strings.", "stop"};
    }
    // Runs after both forms are collected, so a single string and the strings of an array meet the
    // same length limit. An empty array leaves no stop strings.
    for (const auto& st : p.stop)
      if (st.size() > 200) return param_error{"A stop string is too long.", "stop"};
  }

  if (auto n = body.find("n"); n != body.end() && !n->is_null()) {
    if (!n->is_number_integer() || n->get<long long>() < 1 || n->get<long long>() > max_choices)
      return param_error{"n must be a whole number from 1 to " + std::to_string(max_choices) + ".", "n"};
    p.n = static_cast<int>(n->get<long long>());
  }

  if (auto u = body.find("user"); u != body.end() && !u->is_null()) {
    if (!u->is_string() || u->get_ref<const std::string&>().size() > 256)
      return param_error{"user must be a string of at most 256 characters.", "user"};
    p.user = u->get<std::string>();
  }
  return p;
}

long long token_count(const json* value) {
  if (!value) return 0;
  // Unsigned values must be handled first, since is_number_integer is true for them as well. Read
  // as long long, 2^63 would turn negative and be clamped to 0 instead of max_token_count.
  if (value->is_number_unsigned())
    return static_cast<long long>(std::min<std::uint64_t>(value->get<std::uint64_t>(), max_token_count));
  if (value->is_number_integer()) return std::clamp<long long>(value->get<long long>(), 0, max_token_count);
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (!(d > 0)) return 0;  // also NaN
    // The comparison comes before the cast because converting a double outside the integer's range
    // is undefined. 12.9 gives 12, and 1e300 gives max_token_count.
    return d >= static_cast<double>(max_token_count) ? max_token_count : static_cast<long long>(d);
  }
  return 0;
}

// With both inputs clamped, max_token_count - b is never negative, so the test can be made without
// forming the sum first. For a = max_token_count - 5 and b = 10, a is above max_token_count - 10
// and the result is max_token_count.
long long add_token_counts(long long a, long long b) {
  a = std::clamp<long long>(a, 0, max_token_count);
  b = std::clamp<long long>(b, 0, max_token_count);
  return a > max_token_count - b ? max_token_count : a + b;
}

}  // namespace corvix::service

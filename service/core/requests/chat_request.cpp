/*
 * Checks a parsed JSON chat body and copies it into a chat_request, or gives back the first
 * problem found as a sentence to show to people. parse_chat_request works from the scalar settings
 * through the sources and the messages to the attachments, and returns at the first failure, so a
 * caller never receives a half-checked request. The opt_ helpers report through an optional error:
 * an empty result means go on. Once the parse has succeeded, prompt() can pick the newest user
 * text out of the stored messages.
 */
#include "core/requests/chat_request.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace corvix::service {
namespace {
using nlohmann::json;

// Reads an optional string member: absent or null keeps `fallback`.
std::optional<error> opt_string(const json& obj, const char* key, std::string& out, std::size_t max,
                                std::string fallback = {}) {
  // The fallback goes in first, so the returns below can leave early. An empty string also keeps
  // it: "mode": "" ends as "agent", just as a missing mode does.
  out = std::move(fallback);
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return error{std::string("`") + key + "` must be a string."};
  const auto& s = it->get_ref<const std::string&>();
  // The limit counts bytes and is inclusive: with max 40, a string of 40 bytes passes and one of
  // 41 is refused.
  if (s.size() > max) return error{std::string("`") + key + "` is too long."};
  if (!s.empty()) out = s;
  return std::nullopt;
}

// A size as the client reported it, in whole bytes. Sizes past any real file
// are clamped before the conversion (converting a double beyond the integer's
// range is undefined).
std::int64_t reported_size(double bytes) {
  constexpr double largest = 9'007'199'254'740'992.0;  // 2^53: every whole number below is exact
  // The cast drops a fraction, so 1536.7 becomes 1536. Negative numbers must be refused before the
  // call, as only the upper end is clamped here.
  return static_cast<std::int64_t>(std::min(bytes, largest));
}

// An absent or null member leaves `out` untouched, so the defaults are the member initializers of
// chat_request: `stream` stays true and the three source flags stay false.
std::optional<error> opt_bool(const json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) return error{std::string("`") + key + "` must be true or false."};
  out = it->get<bool>();
  return std::nullopt;
}
}  // namespace

// Searches from the back and returns a reference into `messages`, which holds only as long as that
// vector is not changed. The static empty string gives the no-user case something that outlives
// the call.
const std::string& chat_request::prompt() const {
  static const std::string empty;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->role == "user") return it->content;
  return empty;
}

result<chat_request> parse_chat_request(const json& body, const catalog& cat, std::string_view default_model,
                                        const chat_limits& limits) {
  if (!body.is_object()) return error{"The request body must be a JSON object."};
  chat_request r;

  if (auto e = opt_string(body, "model", r.model, 100, std::string(default_model))) return *e;
  // Runs after the fallback is applied, so the default model must be in the catalog too; otherwise
  // each request that names no model is refused.
  if (!cat.find_model(r.model)) return error{"Unknown model: " + r.model + "."};
  if (auto e = opt_string(body, "mode", r.mode, 40, "agent")) return *e;
  if (auto e = opt_string(body, "thinking", r.thinking, 40, cat.default_thinking)) return *e;
  if (auto e = opt_string(body, "speed", r.speed, 40, cat.default_speed)) return *e;
  if (auto e = opt_string(body, "contextLength", r.context_length, 40, "auto")) return *e;
  if (auto e = opt_string(body, "responseStyle", r.response_style, 40, "balanced")) return *e;
  if (auto e = opt_string(body, "turnstileToken", r.turnstile_token, 4096)) return *e;
  if (auto e = opt_bool(body, "stream", r.stream)) return *e;

  if (auto it = body.find("sources"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) return error{"`sources` must be an object."};
    if (auto e = opt_bool(*it, "web", r.source_web)) return *e;
    if (auto e = opt_bool(*it, "attachments", r.source_attachments)) return *e;
    if (auto e = opt_bool(*it, "conversation", r.source_conversation)) return *e;
  }

  auto msgs = body.find("messages");
  if (msgs == body.end() || !msgs->is_array()) return error{"`messages` must be an array."};
  if (msgs->size() > limits.max_messages) return error{"Too many messages in one request."};
  std::size_t total = 0;
  bool has_user = false;
  for (const auto& m : *msgs) {
    if (!m.is_object()) return error{"Each message must be an object."};
    auto role = m.find("role");
    auto content = m.find("content");
    if (role == m.end() || !role->is_string()) return error{"Each message needs a `role` string."};
    if (content == m.end() || !content->is_string()) return error{"Each message needs a `content` string."};
    const auto& rs = role->get_ref<const std::string&>();
    if (rs != "user" && rs != "assistant") return error{"A message role must be user or assistant."};
    const auto& cs = content->get_ref<const std::string&>();
    if (cs.size() > limits.max_message_chars) return error{"A message is too long."};
    // The per-message check comes first, so one step adds at most max_message_chars before the
    // total is compared, and the sum cannot run far past its limit.
    total += cs.size();
    if (total > limits.max_total_chars) return error{"The conversation is too long."};
    has_user = has_user || rs == "user";
    r.messages.push_back({rs, cs});
  }
  // Also catches an empty array. From here on prompt() finds a user message, though its text may
  // still be empty.
  if (!has_user) return error{"The conversation has no user message."};

  if (auto atts = body.find("attachments"); atts != body.end() && !atts->is_null()) {
    if (!atts->is_array()) return error{"`attachments` must be an array."};
    if (atts->size() > limits.max_attachments) return error{"Too many attachments in one request."};
    // One budget shared by all attachments of the request. With the default of 8 MiB, two data
    // addresses of 5 MiB each pass their own length check, but the second brings the sum to 10 MiB
    // and is refused.
    std::size_t attachment_bytes = 0;
    for (const auto& a : *atts) {
      if (!a.is_object()) return error{"Each attachment must be an object."};
      chat_attachment att;
      if (auto e = opt_string(a, "id", att.id, 200)) return *e;
      if (auto e = opt_string(a, "name", att.name, 1000, "attachment")) return *e;
      if (auto e = opt_string(a, "type", att.type, 255)) return *e;
      if (auto e = opt_string(a, "kind", att.kind, 40, "file")) return *e;
      if (auto e = opt_string(a, "parseStatus", att.parse_status, 80)) return *e;
      if (auto e = opt_string(a, "dataUrl", att.data_url, limits.max_attachment_bytes)) return *e;
      if (auto e = opt_string(a, "text", att.text, limits.max_attachment_text)) return *e;
      attachment_bytes += att.data_url.size() + att.text.size();
      if (attachment_bytes > limits.max_attachment_bytes) return error{"The attachments are too large for one request."};
      // An unknown kind is turned into "file" rather than refused, so later code meets only the
      // three documented values. The comparison is exact: "Image" becomes "file".
      if (att.kind != "image" && att.kind != "text") att.kind = "file";
      if (!att.data_url.empty() && !att.data_url.starts_with("data:")) return error{"`dataUrl` must be a data address."};
      if (auto s = a.find("size"); s != a.end() && !s->is_null()) {
        if (!s->is_number() || s->get<double>() < 0) return error{"`size` must be a number of bytes."};
        att.size = reported_size(s->get<double>());
      }
      r.attachments.push_back(std::move(att));
    }
  }
  return r;
}

}  // namespace corvix::service

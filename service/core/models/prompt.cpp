/*
 * Builds what a chat request turns into for a model: the JSON message list sent upstream, or the
 * structured input of the test model. Both paths resolve the request's mode, thinking and speed
 * against the catalog and fall back to its defaults for unknown values, so a stale choice does not
 * fail the request. A second overload fills the same test input from completion parameters, which
 * take the catalog's defaults.
 */
#include "core/models/prompt.h"

namespace corvix::service {
using nlohmann::json;
namespace {
// The catalog must hold at least one mode, as the first serves for an unknown id.
const mode_info& effective_mode(const chat_request& r, const catalog& cat) {
  if (auto m = cat.find_mode(r.mode)) return *m;
  return cat.modes.front();
}

// The model and the mode a test-model input names, by id and label.
test_model_input named_input(const std::string& model_id, const mode_info& mode, const catalog& cat) {
  test_model_input in;
  const auto* model = cat.find_model(model_id);
  in.model_id = model_id;
  // An unknown model keeps its id and shows it as the label too, whereas an unknown mode has
  // already been replaced by a real one.
  in.model_label = model ? model->label : model_id;
  in.mode_id = mode.id;
  in.mode_label = mode.label;
  return in;
}
}  // namespace

json upstream_messages(const chat_request& r, const catalog& cat) {
  const auto& mode = effective_mode(r, cat);
  std::string system = "You are the corvix workspace assistant. Mode: " + mode.label + ". Reasoning: " +
                       (cat.has_thinking(r.thinking) ? r.thinking : cat.default_thinking) + ". Speed: " +
                       (cat.has_speed(r.speed) ? r.speed : cat.default_speed) + ". Response style: " + r.response_style + ".";
  // The source switches reach the model only in this mode; elsewhere they have no effect.
  if (mode.id == "research") {
    system += std::string(" Research sources: web ") + (r.source_web ? "on" : "off") + ", attachments " +
              (r.source_attachments ? "on" : "off") + ", conversation " + (r.source_conversation ? "on" : "off") + ".";
  }
  json out = json::array();
  out.push_back({{"role", "system"}, {"content", system}});
  // The attachments belong to the newest user message.
  std::size_t last_user = r.messages.size();
  // Counts down without letting the unsigned index wrap in the body. For user, assistant, user,
  // assistant it stops at 2; with no user message last_user stays at size(), which no index
  // equals, so the attachments are left out.
  for (std::size_t i = r.messages.size(); i-- > 0;)
    if (r.messages[i].role == "user") {
      last_user = i;
      break;
    }
  for (std::size_t i = 0; i < r.messages.size(); ++i) {
    const auto& m = r.messages[i];
    // Content stays a plain string unless there are attachments to carry; only then does it become
    // an array of parts, the typed text first.
    if (i != last_user || r.attachments.empty()) {
      out.push_back({{"role", m.role}, {"content", m.content}});
      continue;
    }
    json parts = json::array();
    parts.push_back({{"type", "text"}, {"text", m.content}});
    for (const auto& a : r.attachments) {
      if (a.kind == "image" && !a.data_url.empty()) {
        parts.push_back({{"type", "image_url"}, {"image_url", {{"url", a.data_url}}}});
      } else if (a.kind == "text" && !a.text.empty()) {
        parts.push_back({{"type", "text"}, {"text", "Attached file " + a.name + ":\n" + a.text}});
      } else {
        // An image without data, an empty text or another kind is still mentioned by name, type
        // and size, so the model knows that something was attached.
        parts.push_back({{"type", "text"},
                         {"text", "Attached file " + a.name + " (" + (a.type.empty() ? "unknown type" : a.type) + ", " +
                                      std::to_string(a.size) + " bytes) was not readable as text."}});
      }
    }
    out.push_back({{"role", m.role}, {"content", parts}});
  }
  return out;
}

test_model_input test_input(const chat_request& r, const catalog& cat) {
  test_model_input in = named_input(r.model, effective_mode(r, cat), cat);
  in.thinking = cat.has_thinking(r.thinking) ? r.thinking : cat.default_thinking;
  in.speed = cat.has_speed(r.speed) ? r.speed : cat.default_speed;
  in.response_style = r.response_style;
  in.prompt = r.prompt();
  // The newest message is not an earlier one, hence the minus one; the empty case is split off
  // because 0 - 1 would wrap to a huge count.
  in.earlier_messages = r.messages.empty() ? 0 : r.messages.size() - 1;
  // Text is passed on only for text attachments, and a data URL is reduced to whether there was
  // one.
  for (const auto& a : r.attachments)
    in.attachments.push_back({a.name, a.kind, a.size, a.kind == "text" ? a.text : std::string(), !a.data_url.empty()});
  return in;
}

// Only the model, prompt and earlier message count come from the parameters; no attachments are
// added.
test_model_input test_input(const completion_params& p, const catalog& cat) {
  // The catalog's first mode is Agent.
  test_model_input in = named_input(p.model, cat.modes.front(), cat);
  in.thinking = cat.default_thinking;
  in.speed = cat.default_speed;
  in.response_style = "balanced";
  in.prompt = p.prompt;
  in.earlier_messages = p.earlier_messages;
  return in;
}

}  // namespace corvix::service

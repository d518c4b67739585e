// The page bridge over WebKit's script message handlers with reply: the page
// posts to window.webkit.messageHandlers.<channel> and awaits the promise
// that postMessage returns; the shell answers through the message's reply.
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/gtk/backend.h"

namespace corvix::shell::platform {

// WebKit's postMessage on a handler registered with reply returns the promise
// itself.
std::string bridge_transport_script(std::string_view channel) {
  const std::string name = nlohmann::json(std::string(channel)).dump(-1, ' ', true);
  return "(() => {\n"
         "    const handlers = window.webkit && window.webkit.messageHandlers;\n"
         "    const channel = handlers && handlers[" + name + "];\n"
         "    if (!channel) return null;\n"
         "    const apply = Reflect.apply;\n"
         "    const postMessage = channel.postMessage;\n"
         "    return (message) => apply(postMessage, channel, [message]);\n"
         "  })()";
}

}  // namespace corvix::shell::platform

namespace corvix::shell::platform::gtk {
namespace {

// Owns one message's reply until it is answered. The answer is a JSON value
// built in the message's own JavaScript context; a reply dropped without an
// answer still settles the page's promise (with undefined), as WebKit does.
class pending_reply {
 public:
  pending_reply(JSCValue* message, WebKitScriptMessageReply* reply)
      : message_(JSC_VALUE(g_object_ref(message))), reply_(webkit_script_message_reply_ref(reply)) {}
  ~pending_reply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(message_);
  }
  pending_reply(const pending_reply&) = delete;
  pending_reply& operator=(const pending_reply&) = delete;

  void answer(const std::string& answer_json) {
    if (answered_) return;
    answered_ = true;
    JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message_), answer_json.c_str());
    if (value == nullptr) {
      webkit_script_message_reply_return_error_message(reply_, "The shell's answer is not JSON.");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  JSCValue* message_;
  WebKitScriptMessageReply* reply_;
  bool answered_ = false;
};

struct channel {
  bridge_receiver receiver;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* target = static_cast<const channel*>(data);
  // A value that has no JSON form (undefined, a function) arrives as "null".
  gchar* json = jsc_value_to_json(message, 0);
  const std::string message_json = json != nullptr ? json : "null";
  g_free(json);
  auto pending = std::make_shared<pending_reply>(message, reply);
  target->receiver(message_json, [pending](const std::string& answer) { pending->answer(answer); });
  return TRUE;
}

}  // namespace

WebKitUserContentManager* make_content_manager(const std::vector<std::string>& scripts, const std::string& channel_name,
                                               bridge_receiver receiver) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  for (const auto& source : scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  if (!channel_name.empty() && receiver) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel_name.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + channel_name;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), new channel{std::move(receiver)},
                          [](gpointer data, GClosure*) { delete static_cast<channel*>(data); },
                          static_cast<GConnectFlags>(0));
  }
  return manager;
}

}  // namespace corvix::shell::platform::gtk

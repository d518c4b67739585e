// The page bridge over WebView2's web messages. The page posts with
// chrome.webview.postMessage, which WebView2 delivers to this handler from
// the top-level document only (frames have channels of their own that the
// shell never listens to). postMessage returns nothing, so each message
// carries a reply number and the shell posts the answer back to the top
// document with that number; the page's transport settles the matching
// promise.
//
// Message from the page:  {"secret", "command", "args", "reply": n}
// Answer to the page:     {"channel": "corvix", "reply": n, "answer": {ok, value | error}}
#include <nlohmann/json.hpp>

#include "platform/win32/backend.h"

namespace corvix::shell::platform {

std::string bridge_transport_script(std::string_view channel) {
  const std::string name = nlohmann::json(std::string(channel)).dump(-1, ' ', true);
  return "(() => {\n"
         "    const webview = window.chrome && window.chrome.webview;\n"
         "    if (!webview) return null;\n"
         "    const apply = Reflect.apply;\n"
         "    const postMessage = webview.postMessage;\n"
         "    const addEventListener = webview.addEventListener;\n"
         "    const PromiseCtor = Promise;\n"
         "    const waiting = new Map();\n"
         "    const get = Map.prototype.get, set = Map.prototype.set, remove = Map.prototype.delete;\n"
         "    let next = 1;\n"
         "    apply(addEventListener, webview, ['message', (event) => {\n"
         "      const data = event.data;\n"
         "      if (!data || typeof data !== 'object' || data.channel !== " + name + ") return;\n"
         "      const settle = apply(get, waiting, [data.reply]);\n"
         "      if (!settle) return;\n"
         "      apply(remove, waiting, [data.reply]);\n"
         "      settle(data.answer);\n"
         "    }]);\n"
         "    return (message) => new PromiseCtor((resolve) => {\n"
         "      const reply = next++;\n"
         "      apply(set, waiting, [reply, resolve]);\n"
         "      message.reply = reply;\n"
         "      apply(postMessage, webview, [message]);\n"
         "    });\n"
         "  })()";
}

namespace win32 {

void connect_bridge(webview2::ICoreWebView2* view, bridge_receiver receiver, std::function<page_state()> current_page) {
  webview2::event_token token;
  auto shared_page = std::make_shared<std::function<page_state()>>(std::move(current_page));
  view->add_WebMessageReceived(
      handler<webview2::ICoreWebView2WebMessageReceivedEventHandler, webview2::ICoreWebView2*,
              webview2::ICoreWebView2WebMessageReceivedEventArgs*>::
          make([receiver = std::move(receiver), shared_page](webview2::ICoreWebView2* sender,
                                                            webview2::ICoreWebView2WebMessageReceivedEventArgs* args) {
            const std::string sender_address = read_string([&](LPWSTR* out) { return args->get_Source(out); });
            const std::string message_json =
                read_string([&](LPWSTR* out) { return args->get_WebMessageAsJson(out); });
            auto message = nlohmann::json::parse(message_json, nullptr, false);
            // Without a reply number no answer can reach the page.
            const auto reply = message.is_object() ? message.find("reply") : message.end();
            if (!message.is_object() || reply == message.end() || !reply->is_number_unsigned()) return S_OK;
            const std::uint64_t number = reply->get<std::uint64_t>();

            // The bridge judges the page by the address the web view has
            // committed. A message from any other document (one on its way
            // out while the next commits) loses its secret here, so the
            // bridge refuses it as it refuses a wrong secret.
            const std::string committed = read_string([&](LPWSTR* out) { return sender->get_Source(out); });
            std::string forwarded = message_json;
            if (sender_address != committed) {
              message["secret"] = "";
              forwarded = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            }

            auto view_ref = com_ptr<webview2::ICoreWebView2>::share(sender);
            const std::uint64_t document = (*shared_page)().document;
            receiver(forwarded, [view_ref, shared_page, number, document](const std::string& answer) {
              // The answer belongs to the document that asked; a later one
              // never receives it.
              if ((*shared_page)().document != document) return;
              const std::string envelope =
                  R"({"channel":"corvix","reply":)" + std::to_string(number) + R"(,"answer":)" + answer + "}";
              view_ref->PostWebMessageAsJson(to_wide(envelope).c_str());
            });
            return S_OK;
          })
          .get(),
      &token);
}

}  // namespace win32
}  // namespace corvix::shell::platform

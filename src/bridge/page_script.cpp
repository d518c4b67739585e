#include "bridge/page_script.h"

#include <array>

#include <nlohmann/json.hpp>

#include "platform/process.h"

namespace corvix::shell::bridge {
namespace {

// The page side of the bridge. It runs at document start, before any page
// script, so everything it captures here (the transport's channel and its
// post function, the Promise constructor) is the engine's own: a page that
// later replaces globals cannot reach the secret, which only ever travels
// inside the message object handed straight to the captured post function.
// Answers arrive as {ok, value} or {ok, error}; failures reject with a plain
// string, as callers of invoke expect.
constexpr std::string_view script_template = R"JS((() => {
  'use strict';
  const secret = @SECRET@;
  const post = @TRANSPORT@;
  if (!post || Object.prototype.hasOwnProperty.call(window, @GLOBAL@)) return;
  const PromiseCtor = Promise;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const noAnswer = 'The shell did not answer.';

  const invoke = (command, args) => new PromiseCtor((resolve, reject) => {
    let answered;
    try {
      answered = post({ secret, command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      reject(error && typeof error.message === 'string' ? error.message : String(error));
      return;
    }
    answered.then((answer) => {
      if (answer && answer.ok === true) resolve(answer.value === undefined ? null : answer.value);
      else reject(answer && typeof answer.error === 'string' ? answer.error : noAnswer);
    }, () => reject(noAnswer));
  });

  const listeners = new Map();
  let nextHandler = 1;
  const listen = (event, handler) => {
    if (typeof handler !== 'function') return PromiseCtor.reject('The event handler must be a function.');
    const id = nextHandler++;
    listeners.set(id, handler);
    return invoke('event.listen', { event, handler: id }).then((listener) => () => {
      listeners.delete(id);
      return invoke('event.unlisten', { event, id: listener });
    }, (error) => {
      listeners.delete(id);
      throw error;
    });
  };
  const deliver = (id, message) => {
    const handler = listeners.get(id);
    if (handler) handler(message);
  };

  const bridge = {
    core: freeze({ invoke }),
    event: freeze({
      listen,
      emit: (event, payload) => invoke('event.emit', { event, payload }),
      emitTo: (target, event, payload) => invoke('event.emit_to', { target, event, payload }),
    }),
    invoke,
  };
  defineProperty(bridge, '__deliver', { value: deliver });
  defineProperty(window, @GLOBAL@, { value: freeze(bridge) });
})();
)JS";

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', /*ensure_ascii=*/true);
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string make_secret() {
  std::array<unsigned char, 32> bytes{};
  platform::secure_random_bytes(bytes);
  static constexpr char digits[] = "0123456789abcdef";
  std::string secret;
  secret.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    secret.push_back(digits[byte >> 4]);
    secret.push_back(digits[byte & 0x0f]);
  }
  return secret;
}

std::string bridge_script(std::string_view secret, std::string_view transport) {
  std::string script(script_template);
  // The transport goes in last, so its own text is never searched for
  // placeholders.
  replace_all(script, "@SECRET@", json_string(secret));
  replace_all(script, "@GLOBAL@", json_string(global_name));
  replace_all(script, "@TRANSPORT@", std::string(transport));
  return script;
}

std::string event_delivery_script(std::uint64_t handler, std::string_view event, std::uint64_t listener,
                                  const nlohmann::json& payload) {
  const nlohmann::json message = {{"event", std::string(event)}, {"id", listener}, {"payload", payload}};
  // ensure_ascii keeps U+2028 and U+2029 out of the script text, and replace
  // keeps invalid UTF-8 in a payload from aborting the delivery.
  const std::string literal = message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return "(() => { const bridge = window[" + json_string(global_name) + "]; if (bridge) bridge.__deliver(" +
         std::to_string(handler) + ", " + literal + "); })();";
}

}  // namespace corvix::shell::bridge

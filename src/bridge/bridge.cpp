/*
 * Carries a page's JSON message from decoding through the checks and the table lookup to a
 * handler, and turns the handler's result into the JSON string given to the reply callback. The
 * dispatcher stores nothing per message, so a deferred handler carries the answer callback with
 * it. The opener queue does keep state between calls, and its two flags decide who may start the
 * next launch. The argument readers return bad input as error results for handlers to pass on.
 */
#include "bridge/bridge.h"

#include <corvix/shell/permissions.h>

namespace corvix::shell::bridge {
namespace {

// Compares the secrets without an early exit, so the time taken does not tell
// a page script how much of a guess was right.
bool same_secret(std::string_view expected, std::string_view given) {
  // Equal lengths also keep the index below valid for both views.
  if (expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

}  // namespace

std::optional<call> decode_call(std::string_view message_json) {
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // fails the next test.
  auto message = nlohmann::json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  auto secret = message.find("secret");
  auto command = message.find("command");
  if (secret == message.end() || !secret->is_string() || command == message.end() || !command->is_string()) {
    return std::nullopt;
  }
  call decoded{secret->get<std::string>(), command->get<std::string>(), nlohmann::json::object()};
  // Missing args leave the empty object set above, but a null or an array sent by the page is kept
  // as it is, so handlers must check the type before looking up keys.
  if (auto args = message.find("args"); args != message.end()) decoded.args = std::move(*args);
  return decoded;
}

std::string encode_answer(const result<nlohmann::json>& outcome) {
  nlohmann::json answer;
  if (outcome) {
    answer = {{"ok", true}, {"value", outcome.value()}};
  } else {
    answer = {{"ok", false}, {"error", outcome.error_value().message}};
  }
  // By default dump throws on a string that is not valid UTF-8, such as an odd file name; the
  // replace handler substitutes a replacement character, so the page still gets an answer.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

dispatcher::dispatcher(std::string secret, services host, command_table commands)
    : secret_(std::move(secret)), host_(host), commands_(std::move(commands)) {}

void dispatcher::handle(std::string_view message_json, std::string_view window_label,
                        const platform::page_state& page, const platform::bridge_reply& reply) {
  auto request = decode_call(message_json);
  if (!request) {
    reply(encode_answer(error{"Invalid bridge message."}));
    return;
  }
  // The lambda copies reply because a deferred command may answer after handle has returned.
  run(*request, window_label, page, [reply](result<nlohmann::json> outcome) { reply(encode_answer(outcome)); });
}

void dispatcher::run(const call& request, std::string_view window_label, const platform::page_state& page,
                     const command_answer& answer) {
  // The page is judged by the address its window committed. Until a document
  // commits, while a navigation is pending, and for messages without this
  // launch's secret (frames, or page code posting past the bridge object)
  // nothing is allowed.
  if (!same_secret(secret_, request.secret) || page.navigation_pending || page.committed_address.empty()) {
    answer(error{not_allowed_message(request.command)});
    return;
  }
  // Permission comes before the lookup, so "not supported" is only ever told to a page that was
  // granted the command.
  if (auto refusal = check_command(window_label, page.committed_address, request.command)) {
    answer(error{*refusal});
    return;
  }
  auto found = commands_.find(request.command);
  if (found == commands_.end()) {
    answer(error{std::string(not_supported_message)});
    return;
  }
  command_context context{host_.toolkit, host_.deep_links, host_.opener, host_.events, window_label, page};
  if (const auto* immediate = std::get_if<command_handler>(&found->second)) {
    answer((*immediate)(request.args, context));
  } else {
    std::get<deferred_command_handler>(found->second)(request.args, context, answer);
  }
}

void serial_opener::launch(const std::string& address, platform::opener_ended ended) {
  waiting_.emplace_back(address, std::move(ended));
  if (!running_) start_next();
}

void serial_opener::start_next() {
  // An opener that cannot start ends inside launch(); the loop, not recursion,
  // then moves on to the next address.
  if (starting_) return;
  starting_ = true;
  while (!running_ && !waiting_.empty()) {
    auto [address, ended] = std::move(waiting_.front());
    waiting_.pop_front();
    // Set before the launch, because an opener that ends inside it clears the flag again; setting
    // it afterwards would leave the queue stuck.
    running_ = true;
    inner_.launch(address, [this, ended = std::move(ended)](result<void> outcome) {
      running_ = false;
      ended(std::move(outcome));
      // With A and B waiting, if A ends inside launch() this call returns at once and the loop
      // takes B; if A ends later, starting_ is false and this call starts B.
      start_next();
    });
  }
  starting_ = false;
}

result<std::optional<std::string>> optional_string(const nlohmann::json& args, std::string_view command,
                                                   std::string_view name) {
  if (!args.is_object()) return error{argument_error(command, name, "the arguments are not an object")};
  auto value = args.find(name);
  // An explicit null counts as absent, while an empty string counts as present.
  if (value == args.end() || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return error{argument_error(command, name, "expected a string")};
  return std::optional<std::string>{value->get<std::string>()};
}

result<std::string> required_string(const nlohmann::json& args, std::string_view command, std::string_view name) {
  auto value = optional_string(args, command, name);
  if (!value) return value.error_value();
  if (!value.value()) return error{argument_error(command, name, "missing required key " + std::string(name))};
  return std::move(*value.value());
}

}  // namespace corvix::shell::bridge

#include "bridge/bridge.h"

#include "core/permissions.h"

namespace corvix::shell::bridge {
namespace {

// Compares the secrets without an early exit, so the time taken does not tell
// a page script how much of a guess was right.
bool same_secret(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

}  // namespace

std::optional<call> decode_call(std::string_view message_json) {
  auto message = nlohmann::json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  auto secret = message.find("secret");
  auto command = message.find("command");
  if (secret == message.end() || !secret->is_string() || command == message.end() || !command->is_string()) {
    return std::nullopt;
  }
  call decoded{secret->get<std::string>(), command->get<std::string>(), nlohmann::json::object()};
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
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

dispatcher::dispatcher(std::string secret, services host, command_table commands)
    : secret_(std::move(secret)), host_(host), commands_(std::move(commands)) {}

std::string dispatcher::handle(std::string_view message_json, std::string_view window_label,
                               const platform::page_state& page) {
  auto request = decode_call(message_json);
  if (!request) return encode_answer(error{"Invalid bridge message."});
  return encode_answer(run(*request, window_label, page));
}

result<nlohmann::json> dispatcher::run(const call& request, std::string_view window_label,
                                       const platform::page_state& page) {
  // The page is judged by the address its window committed. Until a document
  // commits, while a navigation is pending, and for messages without this
  // launch's secret (frames, or page code posting past the bridge object)
  // nothing is allowed.
  if (!same_secret(secret_, request.secret) || page.navigation_pending || page.committed_address.empty()) {
    return error{not_allowed_message(request.command)};
  }
  if (auto refusal = check_command(window_label, page.committed_address, request.command)) {
    return error{*refusal};
  }
  auto command = commands_.find(request.command);
  if (command == commands_.end()) return error{std::string(not_supported_message)};
  command_context context{host_.toolkit, host_.deep_links, host_.opener, host_.events, window_label, page};
  return command->second(request.args, context);
}

result<std::optional<std::string>> optional_string(const nlohmann::json& args, std::string_view command,
                                                   std::string_view name) {
  if (!args.is_object()) return error{argument_error(command, name, "the arguments are not an object")};
  auto value = args.find(name);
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

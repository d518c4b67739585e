/*
 * Handles a page's request to open an address outside the shell. The JSON arguments pass through a
 * chain of checks: shape, then URL syntax, then scheme. The first failure travels back unchanged
 * as the error, and the opener is called only when the whole chain succeeds.
 */
#include "corvix/shell/open_external.h"

#include <nlohmann/json.hpp>

#include <corvix/url/url.h>

namespace corvix::shell {
namespace {

std::string_view json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    // Covers the remaining kinds, binary and discarded values.
    default: return "an unknown value";
  }
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view argument, std::string_view reason) {
  std::string message = "invalid args `";
  // For argument K, command C and reason R the text reads: invalid args `K` for command `C`: R.
  message.append(argument).append("` for command `").append(command).append("`: ").append(reason);
  return message;
}

result<std::string> open_external_argument_value(const nlohmann::json& arguments) {
  const std::string key(open_external_argument);
  // Tested before the lookup so that an array or a string is reported by its kind, not as a
  // missing key.
  if (!arguments.is_object()) {
    return error{argument_error(open_external_command, open_external_argument,
                                "expected an object of arguments, got " + std::string(json_kind(arguments)))};
  }
  auto found = arguments.find(key);
  if (found == arguments.end()) {
    return error{argument_error(open_external_command, open_external_argument, "missing required key " + key)};
  }
  if (!found->is_string()) {
    return error{argument_error(open_external_command, open_external_argument,
                                "expected a string, got " + std::string(json_kind(*found)))};
  }
  return found->get<std::string>();
}

result<std::string> external_address(std::string_view text) {
  auto address = url::parse(text);
  if (!address) return error{std::string(invalid_url_message)};
  // An allow-list of two schemes, so file, mailto and custom schemes are refused even when they
  // parse.
  if (address->scheme != "https" && address->scheme != "http") return error{std::string(not_web_url_message)};
  // Returns the parser's serialised address, so what is opened is exactly what was checked.
  return address->href();
}

result<std::string> open_external_address(const nlohmann::json& arguments) {
  auto text = open_external_argument_value(arguments);
  if (!text) return text.error_value();
  return external_address(text.value());
}

result<void> open_external(const nlohmann::json& arguments, url_opener& opener) {
  auto address = open_external_address(arguments);
  if (!address) return address.error_value();
  return opener.open(address.value());
}

}  // namespace corvix::shell

// The shell side of the page bridge: a page's message is decoded, checked
// (secret, page state, permission set), looked up in the command table and
// answered with one JSON reply.
//
// Message from the page:  {"secret": "...", "command": "name", "args": {...}}
// Answer to the page:     {"ok": true, "value": <JSON>} or {"ok": false, "error": "text"}
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/events.h"
#include "core/deep_link_facility.h"
#include "core/open_external.h"
#include "core/result.h"
#include "platform/platform.h"

namespace corvix::shell::bridge {

// A decoded message. `args` is whatever the page sent (normally an object).
struct call {
  std::string secret;
  std::string command;
  nlohmann::json args;
};

// The message as a call, or std::nullopt when it is not an object with a
// string secret and a string command.
[[nodiscard]] std::optional<call> decode_call(std::string_view message_json);

// The JSON answer for a command's result.
[[nodiscard]] std::string encode_answer(const result<nlohmann::json>& outcome);

// The answer of a granted command that this shell does not provide.
inline constexpr std::string_view not_supported_message = "not supported";

// What the commands reach: the toolkit's windows and screens, the deep-link
// facility, the URL opener, the page events, and who is calling.
struct command_context {
  platform::toolkit& toolkit;
  deep_link_facility& deep_links;
  url_opener& opener;
  event_hub& events;
  std::string_view window_label;  // the calling page's window
  const platform::page_state& page;
};

using command_handler = std::function<result<nlohmann::json>(const nlohmann::json& args, command_context& context)>;
using command_table = std::map<std::string, command_handler, std::less<>>;

// Every command this shell runs (the shell's own open_external and the
// toolkit's commands it provides), keyed by name.
[[nodiscard]] command_table make_command_table();

struct services {
  platform::toolkit& toolkit;
  deep_link_facility& deep_links;
  url_opener& opener;
  event_hub& events;
};

class dispatcher {
 public:
  dispatcher(std::string secret, services host, command_table commands);

  // Answers one message posted by the page of the window `window_label`,
  // whose state when the message arrived is `page`. A message without this
  // launch's secret (a frame, or a page script posting on its own), a page
  // whose navigation is pending, and a page or command outside the
  // permission set are refused with "Command X not allowed by ACL"; a granted
  // command this shell does not provide answers "not supported".
  [[nodiscard]] std::string handle(std::string_view message_json, std::string_view window_label,
                                   const platform::page_state& page);

 private:
  [[nodiscard]] result<nlohmann::json> run(const call& request, std::string_view window_label,
                                           const platform::page_state& page);

  std::string secret_;
  services host_;
  command_table commands_;
};

// Reads an optional string argument; an argument error when present but not a
// string.
[[nodiscard]] result<std::optional<std::string>> optional_string(const nlohmann::json& args, std::string_view command,
                                                                 std::string_view name);
// Reads a required string argument.
[[nodiscard]] result<std::string> required_string(const nlohmann::json& args, std::string_view command,
                                                  std::string_view name);

}  // namespace corvix::shell::bridge

// The shell side of the page bridge: a page's message is decoded, checked
// (secret, page state, permission set), looked up in the command table and
// answered with one JSON reply.
//
// Message from the page:  {"secret": "...", "command": "name", "args": {...}}
// Answer to the page:     {"ok": true, "value": <JSON>} or {"ok": false, "error": "text"}
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include <corvix/result.h>
#include <corvix/shell/deep_link_facility.h>
#include <corvix/shell/open_external.h>

#include "bridge/events.h"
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

// Runs the opener for one address at a time, in the order the addresses came:
// a launch waits until the opener before it has ended. Pages may ask quickly
// in a row; one browser start at a time keeps their order and their answers
// tied to the launch they asked for.
class serial_opener final : public platform::external_opener {
 public:
  explicit serial_opener(platform::external_opener& inner) : inner_(inner) {}
  void launch(const std::string& address, platform::opener_ended ended) override;

 private:
  void start_next();

  platform::external_opener& inner_;
  std::deque<std::pair<std::string, platform::opener_ended>> waiting_;
  bool running_ = false;
  bool starting_ = false;  // inside start_next: an opener that ends at once must not recurse
};

// What the commands reach: the toolkit's windows and screens, the deep-link
// facility, the URL opener, the page events, and who is calling. The context
// is valid only while the handler runs: a deferred handler copies what it
// needs before it returns.
struct command_context {
  platform::toolkit& toolkit;
  deep_link_facility& deep_links;
  platform::external_opener& opener;
  event_hub& events;
  std::string_view window_label;  // the calling page's window
  const platform::page_state& page;
};

// A command answered before its handler returns.
using command_handler = std::function<result<nlohmann::json>(const nlohmann::json& args, command_context& context)>;
// A command whose answer may come later, from the event loop (open_external
// waits for the opener to end); it calls `answer` exactly once.
using command_answer = std::function<void(result<nlohmann::json>)>;
using deferred_command_handler =
    std::function<void(const nlohmann::json& args, command_context& context, command_answer answer)>;
using command = std::variant<command_handler, deferred_command_handler>;
using command_table = std::map<std::string, command, std::less<>>;

// Every command this shell runs (the shell's own open_external and the
// toolkit's commands it provides), keyed by name.
[[nodiscard]] command_table make_command_table();

struct services {
  platform::toolkit& toolkit;
  deep_link_facility& deep_links;
  platform::external_opener& opener;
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
  // command this shell does not provide answers "not supported". `reply`
  // gets the JSON answer exactly once: before handle returns, or later from
  // the event loop for a command that waits (open_external).
  void handle(std::string_view message_json, std::string_view window_label, const platform::page_state& page,
              const platform::bridge_reply& reply);

 private:
  void run(const call& request, std::string_view window_label, const platform::page_state& page,
           const command_answer& answer);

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

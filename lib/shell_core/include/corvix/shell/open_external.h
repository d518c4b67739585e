// The shell's one bridge command: open_external opens a web address in the
// user's default browser. The checks are pure; the launch goes through a small
// opener interface so that tests can stand in for the desktop's URL opener.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include <corvix/result.h>

namespace corvix::shell {

inline constexpr std::string_view open_external_command = "open_external";
inline constexpr std::string_view open_external_argument = "url";

inline constexpr std::string_view invalid_url_message = "Invalid URL.";
inline constexpr std::string_view not_web_url_message = "Only web URLs can be opened externally.";

// The bridge's message for an argument that is missing or of the wrong type:
// it names the argument and the command, then the reason.
//   invalid args `url` for command `open_external`: missing required key url
[[nodiscard]] std::string argument_error(std::string_view command, std::string_view argument,
                                         std::string_view reason);

// Takes the string argument `url` from the bridge's argument object, or the
// bridge's argument-error message.
[[nodiscard]] result<std::string> open_external_argument_value(const nlohmann::json& arguments);

// Checks an address for opening: the normalised (serialised) address, or
// "Invalid URL." when it is no absolute address, or "Only web URLs can be
// opened externally." when its scheme is neither http nor https.
[[nodiscard]] result<std::string> external_address(std::string_view text);

// Starts the desktop's URL opener on one address and waits until it has ended.
class url_opener {
 public:
  virtual ~url_opener() = default;
  // Fails when the opener cannot be started or waited for, or reports that it
  // could not hand the address on. What the browser does afterwards is not
  // observable.
  virtual result<void> open(const std::string& address) = 0;
};

// The command's argument and checks together: the address to launch, or the
// string the page's promise rejects with.
[[nodiscard]] result<std::string> open_external_address(const nlohmann::json& arguments);

// The whole command: argument, checks, launch. Success answers null to the
// page; an error's message is the string the page's promise rejects with.
result<void> open_external(const nlohmann::json& arguments, url_opener& opener);

}  // namespace corvix::shell

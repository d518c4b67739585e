/*
 * Recognises a request for help or version on the command line and builds the text that answers
 * it. One function classifies the arguments and the other turns that result into a string, so
 * printing and exiting stay with the caller. Names and addresses in the text come from the
 * configuration constants and follow any change there.
 */
#include <corvix/shell/command_line.h>

#include <corvix/config/web_origin.h>
#include <corvix/shell/workspace_address.h>

namespace corvix::shell {

information_request information_requested(std::span<const std::string> arguments) {
  // The span must leave out the program's own name, because exactly one argument counts:
  // {"--help", "x"} gives none.
  if (arguments.size() != 1) return information_request::none;
  if (arguments[0] == "--help" || arguments[0] == "-h") return information_request::help;
  if (arguments[0] == "--version") return information_request::version;
  return information_request::none;
}

std::string information_text(information_request request) {
  const std::string program(config::product_name);
  switch (request) {
    case information_request::none:
      return {};
    case information_request::version:
      return program + " " + std::string(config::version) + "\n";
    case information_request::help:
      return "usage: " + program + " [" + std::string(config::deep_link_scheme) + "://LINK]\n" +
             "Opens the " + std::string(config::product_name) + " workspace (" +
             std::string(config::default_workspace_address) + ") in a window of its own.\n" +
             "A " + std::string(config::deep_link_scheme) +
             ": link finishes a sign-in or a payment in the running window; a later launch\n"
             "hands its link to that window and exits.\n"
             "\n"
             "  " + std::string(workspace_address_variable) + "=ADDRESS  open another https address on " +
             std::string(config::apex_host) + " or " + std::string(config::www_host) + "\n"
             "  --help                 this text\n"
             "  --version              the program's version\n";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return {};
}

}  // namespace corvix::shell

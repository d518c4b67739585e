/*
 * Answers one question per run about URLs, deep links, command permissions, site assets or
 * hand-off frames, by calling the shell's own functions and printing what they return. run() picks
 * the command by name and argument count, and the helpers rely on that count when they index their
 * arguments. Results go to the output stream and usage text to the error stream. The two hand-off
 * commands form a pair: what the encoder writes is what the decoder reads.
 */
#include "probe.h"

#include <charconv>
#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>

#include <nlohmann/json.hpp>

#include <corvix/shell/deep_link.h>
#include <corvix/shell/handoff.h>
#include <corvix/shell/open_external.h>
#include <corvix/shell/permissions.h>
#include <corvix/shell/workspace_address.h>
#include <corvix/url/url.h>

namespace corvix::probe {
namespace {

constexpr std::string_view usage_text =
    "usage: corvix-probe COMMAND ...\n"
    "  url INPUT [BASE]             parse INPUT (against BASE) and print its serialisation\n"
    "  workspace-address            print the workspace address resolved from the environment\n"
    "  route LINK                   print the target of a deep link\n"
    "  open-check URL               print what open_external would launch (launches nothing)\n"
    "  acl PAGE-ADDRESS COMMAND     check a bridge command for a page of the main window\n"
    "  lookup [--body] PATH         look PATH up in the built-in site\n"
    "  handoff-encode ARG...        write the hand-off frame for this command line\n"
    "  handoff-decode               read a hand-off frame on standard input and print it\n";

int usage(std::ostream& err) {
  err << usage_text;
  return 2;
}

// An opener that only records, so open-check never launches anything.
class recording_opener final : public shell::url_opener {
 public:
  // Reports success every time, so a failed outcome in open_check_command comes from open_external
  // itself, not from a launch.
  result<void> open(const std::string& address) override {
    opened = address;
    return ok();
  }
  std::string opened;
};

// Expects one or two arguments, which run() has checked. The base is parsed first, so a bad BASE
// prints "failure" whatever INPUT is.
int url_command(std::span<const std::string> args, std::ostream& out) {
  std::optional<url::url> base;
  if (args.size() == 2) {
    base = url::parse(args[1]);
    if (!base) {
      out << "failure\n";
      return 1;
    }
  }
  auto parsed = url::parse(args[0], base ? &*base : nullptr);
  if (!parsed) {
    out << "failure\n";
    return 1;
  }
  out << parsed->href() << '\n';
  return 0;
}

int route_command(const std::string& link, std::ostream& out) {
  auto target = shell::deep_link_target(link);
  // No target prints nothing; only the exit status tells.
  if (!target) return 1;
  out << *target << '\n';
  return 0;
}

int open_check_command(const std::string& address, std::ostream& out) {
  recording_opener opener;
  // A braced pair whose first item is a string makes nlohmann::json build an object, here with one
  // member holding the address, rather than an array.
  nlohmann::json arguments{{std::string(shell::open_external_argument), address}};
  auto outcome = shell::open_external(arguments, opener);
  if (!outcome) {
    out << outcome.error_value().message << '\n';
    return 1;
  }
  out << "ok " << opener.opened << '\n';
  return 0;
}

int acl_command(const std::string& page, const std::string& command, std::ostream& out) {
  auto refusal = shell::check_command(page, command);
  // The sense is inverted here: a value means the command was refused, and holds the reason.
  if (refusal) {
    out << *refusal << '\n';
    return 1;
  }
  out << "allowed\n";
  return 0;
}

int lookup_command(std::span<const std::string> args, std::span<const site::asset_entry> site,
                   std::ostream& out, std::ostream& err) {
  bool body = false;
  std::optional<std::string> path;
  for (const auto& arg : args) {
    // Only the first --body is the flag, before or after the path. A second one is taken as the
    // path, so "--body --body" looks up "--body".
    if (arg == "--body" && !body) {
      body = true;
    } else if (!path) {
      path = arg;
    } else {
      return usage(err);
    }
  }
  if (!path) return usage(err);
  auto response = site::lookup_asset(site, *path);
  if (!response) {
    out << "not found\n";
    return 1;
  }
  if (body) {
    // The body goes out without a trailing newline, which would otherwise look like part of the
    // asset.
    out.write(response->body.data(), static_cast<std::streamsize>(response->body.size()));
  } else {
    out << response->key << '\t' << response->content_type << '\t' << response->body.size() << '\n';
  }
  return 0;
}

int handoff_encode_command(std::span<const std::string> args, std::ostream& out) {
  std::error_code ec;
  // An unreadable working directory is sent as the empty string.
  const std::string cwd = std::filesystem::current_path(ec).string();
  const auto frame = shell::encode_handoff(ec ? std::string() : cwd, args);
  // The tag goes on a line of its own, then the data with nothing after it, because the decoder
  // takes everything past the first newline as data.
  out << frame.tag << '\n';
  out.write(frame.data.data(), static_cast<std::streamsize>(frame.data.size()));
  return 0;
}

int handoff_decode_command(std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t newline = input.find('\n');
  std::uint32_t tag = 0;
  const char* first = input.data();
  // Without a newline the range is empty, so from_chars reports an error instead of reading a
  // number from unframed input.
  const char* last = input.data() + (newline == std::string::npos ? 0 : newline);
  auto [end, ec] = std::from_chars(first, last, tag);
  // The whole first line must be a number that fits 32 bits: "7\nabc" gives tag 7 and data "abc",
  // while "7x\nabc" is rejected.
  if (newline == std::string::npos || newline == 0 || ec != std::errc{} || end != last) {
    err << "corvix-probe: no tag line: not a hand-off frame\n";
    return 1;
  }
  // If the newline is the last character, substr starts at the end of the string and yields empty
  // data without throwing.
  shell::handoff_frame frame{tag, input.substr(newline + 1)};
  // A frame of another tag is answered and ignored: nothing to print.
  (void)shell::receive_handoff_frame(frame, [&](const shell::handoff_message& message) {
    out << message.working_directory << '\n';
    for (const auto& argument : message.arguments) out << argument << '\n';
  });
  return 0;
}

}  // namespace

int run(std::span<const std::string> arguments, std::span<const site::asset_entry> site, std::istream& in,
        std::ostream& out, std::ostream& err) {
  if (arguments.empty()) return usage(err);
  const std::string& command = arguments[0];
  // Valid because arguments is not empty; a command given alone leaves an empty span.
  const auto rest = arguments.subspan(1);

  // A known command with the wrong number of arguments matches no branch and falls through to the
  // usage text at the end.
  if (command == "url" && (rest.size() == 1 || rest.size() == 2)) return url_command(rest, out);
  if (command == "workspace-address" && rest.empty()) {
    out << shell::resolve_workspace_address().href() << '\n';
    return 0;
  }
  if (command == "route" && rest.size() == 1) return route_command(rest[0], out);
  if (command == "open-check" && rest.size() == 1) return open_check_command(rest[0], out);
  if (command == "acl" && rest.size() == 2) return acl_command(rest[0], rest[1], out);
  // lookup checks its own arguments, and handoff-encode accepts any number, even none, so neither
  // is counted here.
  if (command == "lookup") return lookup_command(rest, site, out, err);
  if (command == "handoff-encode") return handoff_encode_command(rest, out);
  if (command == "handoff-decode" && rest.empty()) return handoff_decode_command(in, out, err);
  return usage(err);
}

}  // namespace corvix::probe

#include "corvix/shell/permissions.h"

#include <algorithm>

#include <corvix/config/web_origin.h>
#include <corvix/url/url.h>

#include "corvix/shell/window.h"

namespace corvix::shell {
namespace {

constexpr std::string_view any_path_suffix = "/*";

permission_set make_permission_set() {
  const std::string apex(config::web_origin);
  const std::string www(config::www_origin);
  return permission_set{
      .identifier = "corvix-desktop",
      .description = "corvix desktop shell for " + std::string(config::service_domain),
      .windows = {std::string(main_window_label)},
      .remote_patterns = {apex, apex + std::string(any_path_suffix), www, www + std::string(any_path_suffix)},
      .granted = granted_commands,
  };
}

// A pattern is an origin alone (the page's address is the origin and nothing
// after it) or an origin followed by "/*" (any address on the origin).
bool matches(std::string_view pattern, const url::url& page) {
  const bool any_path = pattern.ends_with(any_path_suffix);
  if (any_path) pattern.remove_suffix(any_path_suffix.size());
  auto origin = url::parse(pattern);
  if (!origin || origin->origin() != page.origin()) return false;
  if (any_path) return true;
  // The origin alone: a special address always serialises with the path "/",
  // so "nothing after it" is that path with no credentials, query or fragment.
  return !page.has_credentials() && page.pathname() == "/" && !page.query && !page.fragment;
}

}  // namespace

const permission_set& shell_permission_set() {
  static const permission_set set = make_permission_set();
  return set;
}

bool page_in_scope(std::string_view page_address) {
  auto page = url::parse(page_address);
  if (!page) return false;
  const auto& patterns = shell_permission_set().remote_patterns;
  return std::ranges::any_of(patterns, [&](const std::string& pattern) { return matches(pattern, *page); });
}

bool is_granted(std::string_view command) {
  return std::ranges::any_of(granted_commands, [&](const granted_command& c) { return c.name == command; });
}

std::string not_allowed_message(std::string_view command) {
  std::string message = "Command ";
  message.append(command).append(" not allowed by ACL");
  return message;
}

std::optional<std::string> check_command(std::string_view page_address, std::string_view command) {
  return check_command(main_window_label, page_address, command);
}

std::optional<std::string> check_command(std::string_view window_label, std::string_view page_address,
                                         std::string_view command) {
  const auto& windows = shell_permission_set().windows;
  const bool window_in_set = std::ranges::find(windows, window_label) != windows.end();
  if (window_in_set && page_in_scope(page_address) && is_granted(command)) return std::nullopt;
  return not_allowed_message(command);
}

}  // namespace corvix::shell

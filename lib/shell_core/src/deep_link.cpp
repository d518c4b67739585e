/*
 * Turns a deep link into an address on the service and sends the main window there. A link's text
 * is parsed, matched by host and path against a fixed route table, and rebuilt from the route's
 * target, so the link itself contributes only selected query pairs. Text that fails at any stage
 * is dropped silently and leaves the window as it was.
 */
#include "corvix/shell/deep_link.h"

#include <algorithm>

#include <corvix/config/web_origin.h>
#include <corvix/url/url.h>

#include "corvix/shell/deep_link_facility.h"
#include "corvix/shell/workspace_address.h"

namespace corvix::shell {
namespace {

std::optional<url::url> parse_link(std::string_view text) {
  // A command-line argument that is not valid text can never be a deep link.
  if (!url::is_valid_utf8(text)) return std::nullopt;
  auto link = url::parse(text);
  if (!link || link->scheme != config::deep_link_scheme) return std::nullopt;
  return link;
}

// Host and path must both match exactly, and the first matching route wins. The result points into
// the route table, so nobody frees it.
const deep_link_route* route_for(const url::url& link) {
  if (!link.host) return nullptr;
  const std::string path = link.pathname();
  for (const auto& route : deep_link_routes) {
    if (*link.host == route.link_host && path == route.link_path) return &route;
  }
  return nullptr;
}

}  // namespace

const deep_link_route* match_deep_link(std::string_view text) {
  auto link = parse_link(text);
  return link ? route_for(*link) : nullptr;
}

std::optional<std::string> deep_link_target(std::string_view text) {
  auto link = parse_link(text);
  if (!link) return std::nullopt;
  const deep_link_route* route = route_for(*link);
  if (route == nullptr) return std::nullopt;

  // The target path resolves against the default workspace address, so the
  // origin is always the service's apex origin whatever the override says.
  const url::url& base = default_workspace_address();
  std::optional<url::url> target = url::parse(route->target_path, &base);
  if (!target) return std::nullopt;

  url::query_pairs pairs;
  for (const auto& [name, value] : route->fixed_pairs) pairs.emplace_back(name, value);
  // Fixed pairs stand first, then the link's pairs in their own order, repeats included. If only
  // "a" is a copied key, a=1&x=2&a=3 adds a=1 and a=3.
  for (auto& pair : url::parse_urlencoded(link->query.value_or(""))) {
    if (std::ranges::find(route->copied_keys, pair.first) != route->copied_keys.end()) {
      pairs.push_back(std::move(pair));
    }
  }
  target->set_query(url::serialize_urlencoded(pairs));
  target->set_fragment(std::nullopt);
  return target->href();
}

void bring_main_window_forward(window_lookup& windows) {
  window* main = windows.find_window(main_window_label);
  if (main == nullptr) return;
  (void)main->show();
  (void)main->set_focus();
}

void route_deep_link(std::string_view text, window_lookup& windows) {
  std::optional<std::string> target = deep_link_target(text);
  if (!target) return;
  window* main = windows.find_window(main_window_label);
  if (main == nullptr) return;
  (void)main->navigate(*target);
  (void)main->show();
  (void)main->set_focus();
}

void route_new_link_payload(std::string_view payload, window_lookup& windows) {
  // Parsing is all or nothing, so one bad element means no link is routed.
  auto links = parse_new_link_payload(payload);
  if (!links) return;
  for (const auto& link : *links) route_deep_link(link, windows);
}

}  // namespace corvix::shell

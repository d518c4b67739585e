// Deep links of the product's scheme: which links the shell recognises, which
// page of the service each one opens in the main window, and bringing that
// window forward. Routing never fails outward: anything that is not a known
// link is ignored, and window errors are ignored.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <corvix/shell/window.h>

namespace corvix::shell {

struct deep_link_route {
  std::string_view name;
  // Compared exactly (case-sensitively) with the parsed link's host and path.
  std::string_view link_host;
  std::string_view link_path;
  // Path of the target on the default workspace address's origin.
  std::string_view target_path;
  // Pairs written first, in this order.
  std::span<const std::pair<std::string_view, std::string_view>> fixed_pairs;
  // Query pairs of the link whose decoded name is one of these are copied,
  // in the link's order (a key given twice is copied twice).
  std::span<const std::string_view> copied_keys;
};

namespace routes_detail {
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> payment_fixed{
    {{"surface", "desktop"}, {"billing_return", "1"}}};
inline constexpr std::array<std::string_view, 3> payment_keys{"payment", "order_id", "checkout_id"};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1> sign_in_fixed{
    {{"surface", "desktop"}}};
inline constexpr std::array<std::string_view, 2> sign_in_keys{"code", "return_to"};
}  // namespace routes_detail

// The two routes. Payment returns to the workspace page; sign-in returns to the
// desktop sign-in completion page, which exchanges the code.
inline constexpr std::array<deep_link_route, 2> deep_link_routes{{
    {"payment-return", "billing", "/success", "/", routes_detail::payment_fixed,
     routes_detail::payment_keys},
    {"sign-in-return", "auth", "/callback", "/desktop/auth/callback/", routes_detail::sign_in_fixed,
     routes_detail::sign_in_keys},
}};

// The route a link text matches, or nullptr: the text must be valid UTF-8,
// parse as an absolute address of the deep-link scheme and have a host.
[[nodiscard]] const deep_link_route* match_deep_link(std::string_view text);

// The target address a link text routes to (always on the default workspace
// address's origin, never the override), or std::nullopt when it is ignored.
[[nodiscard]] std::optional<std::string> deep_link_target(std::string_view text);

// Routes one candidate: when it is a known link and the main window exists,
// navigates the window to the target, shows it and sets focus to it. Errors
// of the window operations are ignored; each step runs regardless.
void route_deep_link(std::string_view text, window_lookup& windows);

// Shows the main window and then sets focus to it, when it exists; errors are
// ignored.
void bring_main_window_forward(window_lookup& windows);

// The subscriber of the new-link event: a payload that is not a JSON array of
// absolute links is ignored as a whole; otherwise each link is routed in order.
void route_new_link_payload(std::string_view payload, window_lookup& windows);

}  // namespace corvix::shell

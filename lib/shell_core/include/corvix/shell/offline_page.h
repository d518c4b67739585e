// The page the main window shows when a top-level load fails: the built-in
// site's "/offline.html", told why the load failed and which address to load
// again. The page picks its sentence from the reason and retries the address
// (its "Try again" button, and by itself when the network comes back or the
// service answers again).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvix::shell {

// The built-in site's key of the page.
inline constexpr std::string_view offline_page_key = "/offline.html";

// What the user is told failed.
enum class load_failure {
  no_network,     // the name did not resolve or no route: the machine is offline
  not_answering,  // the service refused, dropped or did not answer the connection
  certificate,    // the service's certificate could not be verified
  other,          // anything else that left no page to show
};

// The reason as the page reads it ("no-network", "not-answering",
// "certificate", "other").
[[nodiscard]] std::string_view reason_name(load_failure why);

// The page with the reason and the address filled in: the template's
// root element carries data-offline-reason="other" data-retry="" and both
// are replaced (the address escaped for an attribute). Nothing when the
// template lacks either mark.
[[nodiscard]] std::optional<std::string> fill_offline_page(std::string_view page_template, load_failure why,
                                                          std::string_view address);

}  // namespace corvix::shell

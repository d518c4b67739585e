/*
 * Pins which commands a page may call, and from where. The first tests read the permission set and
 * the table of granted commands; the later ones ask check_command, which answers nothing when a
 * call is allowed and a refusal text when it is not. Addresses are built from the configured hosts
 * and port, so the rows follow a change of configuration.
 */
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <corvix/config/web_origin.h>
#include <corvix/shell/permissions.h>

#include "support.h"

namespace {

using namespace corvix::shell;
using corvix::test::apex;
using corvix::test::at_origin;
using corvix::test::at_www;
using corvix::test::www;

TEST(PermissionSet, Fields) {
  const auto& set = shell_permission_set();
  EXPECT_EQ(set.identifier, "corvix-desktop");
  EXPECT_EQ(set.description, "corvix desktop shell for " + std::string(corvix::config::service_domain));
  EXPECT_EQ(set.windows, std::vector<std::string>{"main"});
  EXPECT_EQ(set.remote_patterns,
            (std::vector<std::string>{at_origin(""), at_origin("/*"), at_www(""), at_www("/*")}));
}

TEST(PermissionSet, GrantsNoWindowChangesAndNoSchemeRegistration) {
  std::set<std::string_view> names;
  for (const auto& command : granted_commands) {
    // Inserting a name that is already in the set returns false in second, which is how a
    // duplicate shows.
    EXPECT_TRUE(names.insert(command.name).second) << "granted twice: " << command.name;
  }
  // Each area needs at least one granted command. An area missing from this list would not fail
  // the test, so a new one has to be added by hand.
  for (std::string_view area : {"shell", "app", "event", "image", "menu", "path", "resources", "tray", "webview",
                                "window", "deep_link"}) {
    EXPECT_TRUE(std::ranges::any_of(granted_commands, [&](const auto& c) { return c.area == area; })) << area;
  }
  // Reading window state can be granted while changing it is not: window.is_maximized is allowed
  // further down, window.maximize is refused here.
  for (std::string_view forbidden :
       {"window.close", "window.destroy", "window.set_position", "window.set_size", "window.show", "window.hide",
        "window.set_focus", "window.maximize", "window.minimize", "window.create", "deep_link.register",
        "deep_link.unregister", "deep_link.is_registered"}) {
    EXPECT_FALSE(is_granted(forbidden)) << forbidden;
  }
}

TEST(PermissionSet, CheckCommand) {
  struct row {
    std::string page;
    std::string command;
    bool allowed;
  };
  // The colon belongs to the port and must vanish with it: a port of 8443 gives ":8443", an empty
  // one gives nothing.
  const std::string port =
      corvix::config::web_port.empty() ? std::string() : ":" + std::string(corvix::config::web_port);
  // Scheme case and credentials do not affect the match, but host and port must be exact. A
  // trailing dot, a subdomain or a longer name that merely begins with the apex host is refused,
  // so comparing address prefixes would not do.
  const row rows[] = {
      {at_origin("/"), "open_external", true},
      {at_origin(""), "open_external", true},
      {at_origin("/?surface=desktop"), "window.is_maximized", true},
      {at_origin("/desktop/auth/callback/?code=1#x"), "deep_link.get_current", true},
      {at_www("/chat"), "open_external", true},
      {at_www("/"), "event.listen", true},
      {"HTTPS://" + apex(port) + "/", "app.version", true},
      {"https://user:pw@" + apex(port) + "/", "open_external", true},
      // Granted only to the service's https origins at the configured port.
      {"http://" + apex(port) + "/", "open_external", false},
      {"http://" + www(port) + "/", "deep_link.get_current", false},
      {"https://example.com/", "open_external", false},
      {"https://example.com/", "window.is_maximized", false},
      {"https://example.com/", "deep_link.get_current", false},
      {"https://" + apex(":1") + "/", "open_external", false},
      {"https://" + apex(".") + port + "/", "open_external", false},
      {"https://sub." + apex(port) + "/", "open_external", false},
      {"https://" + apex("") + port + ".example.com/", "open_external", false},
      {"about:blank", "open_external", false},
      {"", "open_external", false},
      {"not an address", "open_external", false},
      // Commands outside the set are refused everywhere.
      {at_origin("/"), "window.close", false},
      {at_origin("/"), "deep_link.register", false},
      {at_origin("/"), "no_such_command", false},
      {at_origin("/"), "", false},
      {at_origin("/"), "OPEN_EXTERNAL", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.page + " " + r.command);
    const auto outcome = check_command(r.page, r.command);
    if (r.allowed) {
      EXPECT_EQ(outcome, std::nullopt);
    } else {
      // The command is repeated as it was sent, so an empty one leaves two spaces after "Command".
      EXPECT_EQ(outcome, "Command " + r.command + " not allowed by ACL");
    }
  }
}

TEST(PermissionSet, OnlyTheMainWindow) {
  // This form takes the window label first. Page and command are the same in both calls, so the
  // label alone decides.
  EXPECT_EQ(check_command("main", at_origin("/"), "open_external"), std::nullopt);
  EXPECT_EQ(check_command("other", at_origin("/"), "open_external"), "Command open_external not allowed by ACL");
}

}  // namespace

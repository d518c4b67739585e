// The desktop shell's entry: registers the facilities in their fixed order,
// builds the application context, runs the loop. Every argument after the
// program path is a deep-link candidate; the one exception is a launch whose
// only argument is --help or --version, answered before anything starts.
#include <span>
#include <string>
#include <vector>

#include <corvix/config/web_origin.h>
#include <corvix/shell/command_line.h>
#include <corvix/shell/deep_link.h>
#include <corvix/shell/deep_link_facility.h>
#include <corvix/shell/handoff.h>
#include <corvix/shell/identity.h>
#include <corvix/shell/permissions.h>
#include <corvix/shell/workspace_address.h>
#include <corvix/site/site_table.h>

#include "bridge/bridge.h"
#include "app/app.h"
#include "platform/process.h"

namespace {

using namespace corvix::shell;
using corvix::error;
using corvix::ok;
using corvix::result;

// Runs once the event loop is ready: the main window on the workspace
// address, then the deep links in the order they can arrive at start.
result<void> setup(app& application) {
  const std::string address =
      resolve_workspace_address(platform::environment_variable(workspace_address_variable)).href();
  if (auto created = application.create_main_window(address); !created) return created.error_value();

  for (const auto& link : application.deep_links().current_links()) {
    route_deep_link(link, application.windows());
  }
  // For the rest of the run, a link the facility announces (a hand-off's) is
  // routed and handed to the pages' listeners.
  application.deep_links().subscribe([&application](const std::string& payload) {
    route_new_link_payload(payload, application.windows());
    if (auto links = parse_new_link_payload(payload)) {
      application.events().emit(new_link_event_name, nlohmann::json(*links));
    }
  });
  const auto& arguments = application.arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) route_deep_link(arguments[i], application.windows());
  return ok();
}

app_context build_context() {
  return app_context{
      .product_name = std::string(product_name),
      .version = std::string(product_version),
      .identifier = std::string(application_identifier),
      .permissions = &shell_permission_set(),
      .site = corvix::site::built_in_site(),
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
  const auto request = information_requested(std::span(arguments).subspan(arguments.empty() ? 0 : 1));
  if (request != information_request::none) {
    platform::print_to_console(information_text(request));
    return 0;
  }

  app_builder builder;
  builder.single_instance([](app& application, const handoff_message& message) {
    handle_handoff(message, application.deep_links(), application.windows());
  });
  builder.deep_links({std::string(corvix::config::deep_link_scheme)});
  builder.commands(bridge::make_command_table());
  builder.setup(setup);

  app_context context = build_context_on_thread(build_context);
  return builder.run(std::move(context), std::move(arguments));
}

// The shell's application: the builder that registers the facilities in their
// fixed order, the application context built on a thread with a deep stack,
// and the application handle through which the setup hook, the hand-off
// callback and the bridge reach the window, the facilities and the context.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <corvix/result.h>
#include <corvix/shell/deep_link_facility.h>
#include <corvix/shell/handoff.h>
#include <corvix/shell/offline_page.h>
#include <corvix/shell/open_external.h>
#include <corvix/shell/permissions.h>
#include <corvix/site/site_store.h>

#include "bridge/bridge.h"
#include "bridge/events.h"
#include "platform/platform.h"
#include "platform/single_instance.h"

namespace corvix::shell {

// Identity, permission set and built-in site, built once before the run.
struct app_context {
  std::string product_name;
  std::string version;
  std::string identifier;
  const permission_set* permissions = nullptr;
  std::span<const corvix::site::asset_entry> site;
};

// The scheme of the local protocol that serves the built-in site.
inline constexpr std::string_view local_scheme = "corvix-site";

// Builds the context on a thread with an 8 MiB stack and waits for it. A
// thread that cannot start ends the program with "unable to create thread
// with 8MiB stack: <error>"; a build that fails inside it ends the program
// with status 101 after a one-line notice.
[[nodiscard]] app_context build_context_on_thread(const std::function<app_context()>& build);

class app;

using handoff_callback = std::function<void(app&, const handoff_message&)>;
using setup_hook = std::function<result<void>(app&)>;

class app_builder {
 public:
  // In the order they must be called; run() initialises in the same order.
  app_builder& single_instance(handoff_callback callback);
  app_builder& deep_links(std::vector<std::string> schemes);
  app_builder& commands(bridge::command_table table);
  app_builder& setup(setup_hook hook);

  // Builds the application and runs it until the main window closes; returns
  // the process's exit status (0 also for a launch that handed over).
  [[nodiscard]] int run(app_context context, std::vector<std::string> arguments);

 private:
  std::optional<handoff_callback> handoff_;
  std::vector<std::string> schemes_;
  bridge::command_table commands_;
  setup_hook setup_;
};

// The application handle.
class app {
 public:
  app(app_context context, std::vector<std::string> schemes, bridge::command_table commands);
  ~app();
  app(const app&) = delete;
  app& operator=(const app&) = delete;

  [[nodiscard]] const app_context& context() const noexcept { return context_; }
  [[nodiscard]] const std::vector<std::string>& arguments() const noexcept { return arguments_; }
  [[nodiscard]] deep_link_facility& deep_links() noexcept { return deep_links_; }
  [[nodiscard]] platform::toolkit& toolkit() noexcept { return *toolkit_; }
  [[nodiscard]] window_lookup& windows() noexcept { return *toolkit_; }
  [[nodiscard]] bridge::event_hub& events() noexcept { return *events_; }

  // Creates the main window on `address` with the desktop marker and the
  // bridge as its document-start scripts.
  result<platform::app_window*> create_main_window(const std::string& address);

 private:
  friend class app_builder;

  void show_offline_page(const std::string& address, load_failure why);

  app_context context_;
  std::vector<std::string> arguments_;
  deep_link_facility deep_links_;
  std::unique_ptr<platform::toolkit> toolkit_;
  std::unique_ptr<bridge::event_hub> events_;
  // xdg-open, awaited on the event loop, one launch at a time.
  std::unique_ptr<platform::external_opener> process_opener_;
  bridge::serial_opener opener_;
  std::string secret_;
  std::unique_ptr<bridge::dispatcher> dispatcher_;
  std::unique_ptr<platform::single_instance> instance_;
};

}  // namespace corvix::shell

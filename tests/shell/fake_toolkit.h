// A toolkit without a display for the bridge's tests: one window whose page
// state the test sets, and which records the scripts it is asked to run.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace corvix::shell::fakes {

class fake_window final : public platform::app_window {
 public:
  explicit fake_window(std::string label) : label_(std::move(label)) {}

  // Only records the address. The page state does not follow, so a test that needs the new page
  // has to set current_page itself.
  result<void> navigate(std::string_view address) override {
    navigations.emplace_back(address);
    return ok();
  }
  result<void> show() override { return ok(); }
  result<void> set_focus() override { return ok(); }

  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] platform::window_state state() const override { return window; }
  [[nodiscard]] std::optional<platform::monitor> current_monitor() const override { return std::nullopt; }
  // Flips the flag that state() returns, so the change can be seen through the interface.
  result<void> toggle_maximize() override {
    window.maximized = !window.maximized;
    return ok();
  }
  [[nodiscard]] platform::physical_position web_view_position() const override { return {0, 0}; }
  // The web view is taken to fill the window's inner area, which fits the position of 0, 0 above.
  [[nodiscard]] platform::physical_size web_view_size() const override { return window.inner_size; }
  [[nodiscard]] platform::page_state page() const override { return current_page; }
  // Copies the text, because the view need not stay valid after the call.
  void run_script(std::string_view script) override { scripts.emplace_back(script); }
  void show_error_page(const std::string& html, const std::string&) override { error_pages.push_back(html); }

  // Public so that tests can set the state directly; state() and page() return copies of what is
  // here at the time of the call.
  platform::window_state window;
  platform::page_state current_page;
  std::vector<std::string> navigations;
  std::vector<std::string> scripts;
  std::vector<std::string> error_pages;

 private:
  std::string label_;
};

class fake_toolkit final : public platform::toolkit {
 public:
  // emplace() keeps the window already stored under a label and discards the new one, so adding a
  // label twice returns the first window. The reference stays valid as the map grows, since each
  // window is held by pointer.
  fake_window& add(const std::string& label) {
    return *windows_.emplace(label, std::make_unique<fake_window>(label)).first->second;
  }

  result<void> start() override { return ok(); }
  [[nodiscard]] std::string version() const override { return "Fake 1.0"; }
  void register_scheme(const std::string&, platform::scheme_handler) override {}
  result<void> trust_certificate_for_host(const std::string&, const std::string&) override { return ok(); }
  // Uses only the label of the options. The toolkit keeps ownership; the returned pointer lasts as
  // long as the toolkit.
  result<platform::app_window*> create_window(platform::window_options options) override {
    return static_cast<platform::app_window*>(&add(options.label));
  }
  platform::app_window* find_window(std::string_view label) override {
    // The map's keys are strings with the default comparison, so the view is turned into a string
    // to look it up. An unknown label gives null.
    auto found = windows_.find(std::string(label));
    return found != windows_.end() ? found->second.get() : nullptr;
  }
  [[nodiscard]] std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    // Labels come out in the map's order, sorted by name and not by creation.
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
  }
  [[nodiscard]] std::vector<platform::monitor> monitors() const override { return {}; }
  [[nodiscard]] std::optional<platform::monitor> primary_monitor() const override { return std::nullopt; }
  [[nodiscard]] std::optional<platform::monitor> monitor_from_point(double, double) const override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<platform::physical_position> cursor_position() const override { return std::nullopt; }
  [[nodiscard]] std::optional<std::string> directory(platform::user_directory which) const override {
    // Only the data directory exists here. Having none for the others is what lets the tests see
    // the "not available" answer.
    if (which == platform::user_directory::data) return "/home/someone/.local/share";
    return std::nullopt;
  }
  // There is no event loop: the callback runs once and run() returns straight after it.
  void run(std::function<void()> ready) override { ready(); }
  void quit() override {}

 private:
  std::map<std::string, std::unique_ptr<fake_window>> windows_;
};

}  // namespace corvix::shell::fakes

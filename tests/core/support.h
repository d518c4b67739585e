// Helpers shared by the core tests: addresses on the configured origin and a
// recording window.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <corvix/config/web_origin.h>
#include <corvix/shell/window.h>

namespace corvix::test {

// The configured origin (or www origin, apex host, www host) followed by `rest`.
inline std::string at_origin(std::string_view rest) { return std::string(config::web_origin) + std::string(rest); }
inline std::string at_www(std::string_view rest) { return std::string(config::www_origin) + std::string(rest); }
inline std::string apex(std::string_view rest = "") { return std::string(config::apex_host) + std::string(rest); }
inline std::string www(std::string_view rest = "") { return std::string(config::www_host) + std::string(rest); }

// A window that records every operation, in order; operations fail when asked.
class recording_window final : public shell::window {
 public:
  corvix::result<void> navigate(std::string_view address) override {
    calls.push_back("navigate " + std::string(address));
    return outcome();
  }
  corvix::result<void> show() override {
    calls.push_back("show");
    return outcome();
  }
  corvix::result<void> set_focus() override {
    calls.push_back("set_focus");
    return outcome();
  }

  std::vector<std::string> calls;
  bool fail = false;

 private:
  corvix::result<void> outcome() const {
    if (fail) return corvix::error{"window operation failed"};
    return corvix::ok();
  }
};

// Finds `main_window` under its label when `has_main` is set; records labels asked for.
class recording_lookup final : public shell::window_lookup {
 public:
  shell::window* find_window(std::string_view label) override {
    labels.emplace_back(label);
    return has_main && label == "main" ? &main_window : nullptr;
  }

  recording_window main_window;
  bool has_main = true;
  std::vector<std::string> labels;
};

// Sets an environment variable of this process, or removes it for
// std::nullopt. The C runtime on Windows removes a variable set to "", so
// there an empty value reads back as unset.
inline void set_environment(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  _putenv_s(name, value ? value->c_str() : "");
#else
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

}  // namespace corvix::test

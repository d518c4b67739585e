// The windows a toolkit owns, by label; the part of window bookkeeping the
// backends share. A closed window stays owned until the toolkit goes (its
// destroy handler may still be running on it) but is neither found nor
// listed, so its label can be used again.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvix/result.h>

namespace corvix::shell::platform {

// `Window` has label() and destroyed().
template <class Window>
class window_registry {
 public:
  // An error when a live window already has this label.
  [[nodiscard]] result<void> check_label_free(std::string_view label) const {
    if (find(label) != nullptr) return error{"a window labelled " + std::string(label) + " exists"};
    return ok();
  }

  Window* add(std::unique_ptr<Window> window) {
    windows_.push_back(std::move(window));
    return windows_.back().get();
  }

  [[nodiscard]] Window* find(std::string_view label) const {
    for (const auto& window : windows_) {
      if (!window->destroyed() && window->label() == label) return window.get();
    }
    return nullptr;
  }

  [[nodiscard]] std::vector<std::string> labels() const {
    std::vector<std::string> labels;
    for (const auto& window : windows_) {
      if (!window->destroyed()) labels.push_back(window->label());
    }
    return labels;
  }

  void clear() { windows_.clear(); }

 private:
  std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace corvix::shell::platform

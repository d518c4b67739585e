// Page events: pages listen to named events through the bridge, and the shell
// or a page emits them. A listener belongs to the document that registered it
// and is dropped once its window shows another document (its handler died
// with the old page).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/platform.h"

namespace corvix::shell::bridge {

// Event names: letters, digits and "-", "/", ":", "_", ".", at most 256.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

class event_hub {
 public:
  explicit event_hub(platform::toolkit& toolkit) : toolkit_(toolkit) {}

  // Registers the page handler `handler` of the current document of window
  // `window_label` for `event`; returns the listener's id.
  std::uint64_t listen(std::string_view window_label, std::uint64_t document, std::string_view event,
                       std::uint64_t handler);
  // Removes a listener of that window and event; unknown ids are ignored.
  void unlisten(std::string_view window_label, std::string_view event, std::uint64_t id);

  // Delivers the event to every live listener of it, or only to those of the
  // window `target` when one is given.
  void emit(std::string_view event, const nlohmann::json& payload,
            std::optional<std::string_view> target = std::nullopt);

  [[nodiscard]] std::size_t listener_count() const noexcept { return listeners_.size(); }

 private:
  struct listener {
    std::uint64_t id;
    std::string window_label;
    std::uint64_t document;
    std::string event;
    std::uint64_t handler;
  };

  platform::toolkit& toolkit_;
  std::vector<listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace corvix::shell::bridge

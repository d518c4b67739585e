#include "bridge/events.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "bridge/page_script.h"

namespace corvix::shell::bridge {

bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::ranges::all_of(name, [](char c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || c == '-' || c == '/' || c == ':' || c == '_' || c == '.';
  });
}

std::uint64_t event_hub::listen(std::string_view window_label, std::uint64_t document, std::string_view event,
                                std::uint64_t handler) {
  const std::uint64_t id = next_id_++;
  listeners_.push_back({id, std::string(window_label), document, std::string(event), handler});
  return id;
}

void event_hub::unlisten(std::string_view window_label, std::string_view event, std::uint64_t id) {
  std::erase_if(listeners_, [&](const listener& l) {
    return l.id == id && l.window_label == window_label && l.event == event;
  });
}

void event_hub::emit(std::string_view event, const nlohmann::json& payload, std::optional<std::string_view> target) {
  // Listeners of documents that are gone are dropped first, so a page that
  // navigated away never receives events meant for its predecessor.
  std::erase_if(listeners_, [&](const listener& l) {
    auto* window = toolkit_.find_window(l.window_label);
    return window == nullptr || window->page().document != l.document;
  });
  // A copy: a handler's reaction cannot change the list while it is walked,
  // but run_script is asynchronous anyway and the hub may be re-entered.
  const auto current = listeners_;
  for (const auto& l : current) {
    if (l.event != event || (target && l.window_label != *target)) continue;
    if (auto* window = toolkit_.find_window(l.window_label)) {
      window->run_script(event_delivery_script(l.handler, event, l.id, payload));
    }
  }
}

}  // namespace corvix::shell::bridge

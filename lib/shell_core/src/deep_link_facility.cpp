/*
 * Keeps the latest deep link the program was started with and announces it to subscribers as a
 * JSON array of strings. An accepted argument list replaces the stored link and triggers the
 * callbacks in one step under the mutex. The payload functions are the two ends of that
 * announcement: one writes the array, the other reads it back and checks it.
 */
#include "corvix/shell/deep_link_facility.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <corvix/config/web_origin.h>
#include <corvix/url/url.h>

namespace corvix::shell {

deep_link_facility::deep_link_facility()
    : deep_link_facility(std::vector<std::string>{std::string(config::deep_link_scheme)}) {}

deep_link_facility::deep_link_facility(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

std::vector<std::string> deep_link_facility::current_links() const {
  std::lock_guard lock(mutex_);
  return current_;
}

bool deep_link_facility::examine(std::span<const std::string> arguments) {
  // Exactly two arguments are expected; the first is skipped unread and the second must be the
  // link.
  if (arguments.size() != 2) return false;
  const std::string& candidate = arguments[1];
  if (!url::is_valid_utf8(candidate)) return false;
  auto link = url::parse(candidate);
  if (!link || std::ranges::find(schemes_, link->scheme) == schemes_.end()) return false;

  std::lock_guard lock(mutex_);
  // Replaces the earlier link rather than adding to it, and stores the parser's serialised form,
  // not the raw argument.
  current_ = {link->href()};
  announce_locked(new_link_payload(current_));
  return true;
}

deep_link_facility::listener_id deep_link_facility::subscribe(listener callback) {
  std::lock_guard lock(mutex_);
  const listener_id id = next_id_++;
  listeners_.emplace(id, std::move(callback));
  return id;
}

void deep_link_facility::unsubscribe(listener_id id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

// The caller must already hold mutex_, as listeners_ is read here without locking.
void deep_link_facility::announce_locked(const std::string& payload) {
  // A copy, so that a subscriber may subscribe or unsubscribe while it runs.
  std::vector<listener> callbacks;
  callbacks.reserve(listeners_.size());
  for (const auto& [id, callback] : listeners_) callbacks.push_back(callback);
  for (const auto& callback : callbacks) callback(payload);
}

std::string new_link_payload(std::span<const std::string> links) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& link : links) array.push_back(link);
  // The replace handler substitutes invalid UTF-8, where the default handler would throw.
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> parse_new_link_payload(std::string_view json_text) {
  // With exceptions off, malformed JSON yields a discarded value, which fails the array test
  // below.
  nlohmann::json document = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_array()) return std::nullopt;
  std::vector<std::string> links;
  links.reserve(document.size());
  for (const auto& element : document) {
    if (!element.is_string()) return std::nullopt;
    auto text = element.get<std::string>();
    if (!url::can_parse(text)) return std::nullopt;
    links.push_back(std::move(text));
  }
  return links;
}

}  // namespace corvix::shell

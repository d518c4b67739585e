// The deep-link facility: the schemes it recognises, the current links under
// its own lock, examination of an argument list, and the new-link event.
//
// Announcements run their subscribers synchronously, on the announcing thread,
// while the facility's lock is held. The lock is recursive, so a subscriber
// that reads the current links or subscribes does not deadlock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvix::shell {

// Name under which the new-link event is offered to page scripts.
inline constexpr std::string_view new_link_event_name = "deep_link.new_link";

class deep_link_facility {
 public:
  // Receives the event's payload: a JSON array of link texts.
  using listener = std::function<void(const std::string& payload)>;
  using listener_id = std::uint64_t;

  // Configured with the product's one scheme.
  deep_link_facility();
  explicit deep_link_facility(std::vector<std::string> schemes);

  deep_link_facility(const deep_link_facility&) = delete;
  deep_link_facility& operator=(const deep_link_facility&) = delete;

  [[nodiscard]] const std::vector<std::string>& schemes() const noexcept { return schemes_; }

  // A copy of the current links, taken under the lock.
  [[nodiscard]] std::vector<std::string> current_links() const;

  // `arguments` is a whole command line, program path first. When it holds
  // exactly one argument after the program path and that argument (valid
  // UTF-8) parses as an absolute address of a configured scheme, the current
  // links become that one link (its parsed text) and it is announced; both
  // under the lock. Otherwise nothing happens. Returns whether it recognised
  // a link.
  bool examine(std::span<const std::string> arguments);

  listener_id subscribe(listener callback);
  void unsubscribe(listener_id id);

 private:
  void announce_locked(const std::string& payload);

  const std::vector<std::string> schemes_;
  mutable std::recursive_mutex mutex_;
  std::vector<std::string> current_;
  std::map<listener_id, listener> listeners_;
  listener_id next_id_ = 1;
};

// The payload of a new-link event for these links: a JSON array of strings.
[[nodiscard]] std::string new_link_payload(std::span<const std::string> links);

// Reads a new-link payload: the links when it is a JSON array whose every
// element is a string that parses as an absolute address; std::nullopt for
// anything else (not JSON, not an array, a non-string or a relative element).
[[nodiscard]] std::optional<std::vector<std::string>> parse_new_link_payload(std::string_view json_text);

}  // namespace corvix::shell

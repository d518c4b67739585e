// Loads asked for in one turn of the event loop are started together at the
// end of it, newest only, in both backends. A second load that replaces one
// the engine has not yet sent to its page process can lose both in WebKit
// (seen with a deep link routed right after the window's first load), and
// WebView2 cancels the first with a failed navigation; starting one load per
// turn gives both engines the same, predictable result.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace corvix::shell::platform {

class load_coalescer {
 public:
  // Records `address` as the load to start; true for the first request of the
  // turn, when the caller must schedule start() for the end of the turn.
  [[nodiscard]] bool request(std::string address) {
    const bool first = !queued_.has_value();
    queued_ = std::move(address);
    return first;
  }

  // The newest address asked for (nothing when cancelled); the turn is over.
  [[nodiscard]] std::optional<std::string> start() { return std::exchange(queued_, std::nullopt); }

  [[nodiscard]] bool waiting() const noexcept { return queued_.has_value(); }

  void cancel() noexcept { queued_.reset(); }

 private:
  std::optional<std::string> queued_;
};

}  // namespace corvix::shell::platform

/*
 * Keeps count of the requests on each model server and decides which may take the next one.
 * Callers pair each successful acquire() with one release() of the same index, since both the
 * per-server and the total count change only there. release() also sets the rest times that
 * acquire() and why_none() compare with the caller's clock.
 */
#include "core/models/server_pool.h"

#include <algorithm>

namespace corvix::service {

server_pool::server_pool(std::vector<std::string> base_urls, std::size_t max_in_flight,
                         std::chrono::milliseconds first_rest, std::chrono::milliseconds longest_rest)
    : max_in_flight_(std::max<std::size_t>(max_in_flight, 1)), first_rest_(first_rest), longest_rest_(longest_rest) {
  for (auto& u : base_urls) servers_.push_back(server{std::move(u)});
}

std::optional<std::size_t> server_pool::acquire(clock::time_point now, std::optional<std::size_t> avoid) {
  std::optional<std::size_t> best;
  if (total_in_flight_ >= max_total_) return std::nullopt;
  const std::size_t n = servers_.size();
  for (std::size_t k = 0; k < n; ++k) {
    // The scan starts at next_ and the comparison below is strict, so the first of equally busy
    // servers wins. With three idle servers and next_ at 1, server 1 is taken and next_ becomes 2.
    const std::size_t i = (next_ + k) % n;
    const auto& s = servers_[i];
    if (avoid && *avoid == i) continue;
    if (s.resting_until > now || s.in_flight >= max_in_flight_) continue;
    // A server back from its rest takes one probe at a time.
    if (s.failures_in_a_row > 0 && s.in_flight > 0) continue;
    if (!best || s.in_flight < servers_[*best].in_flight) best = i;
  }
  if (!best) return std::nullopt;
  next_ = (*best + 1) % n;
  ++servers_[*best].in_flight;
  ++total_in_flight_;
  return best;
}

server_pool::none_free server_pool::why_none(clock::time_point now) const {
  none_free out;
  out.all_resting = std::all_of(servers_.begin(), servers_.end(), [&](const server& s) { return s.resting_until > now; });
  if (out.all_resting) {
    auto soonest = std::min_element(servers_.begin(), servers_.end(), [](const server& a, const server& b) {
                     return a.resting_until < b.resting_until;
                   })->resting_until;
    // Rounded up, so that a caller who waits that long doesn't come back before the rest ends: 1.2
    // s left gives 2 s.
    auto wait = std::chrono::ceil<std::chrono::seconds>(soonest - now);
    out.retry_after = std::max(wait, std::chrono::seconds(1));
  }
  return out;
}

void server_pool::release(std::size_t index, bool succeeded, clock::time_point now) {
  auto& s = servers_.at(index);
  // The counts are unsigned; taking one from zero would wrap and block the server for good.
  if (s.in_flight > 0) {
    --s.in_flight;
    --total_in_flight_;
  }
  // A lone server never rests: with nowhere else to go, resting it would only
  // turn away requests it might answer (as a load balancer treats a group of one).
  if (succeeded || servers_.size() == 1) {
    s.failures_in_a_row = 0;
    s.resting_until = {};
    return;
  }
  // Uses the failures before this one: by default rests run 2, 4, 8, 16 and 32 s, then the 60 s
  // limit. The bounded shift keeps the product from overflowing in a long outage.
  auto rest = first_rest_ * (1LL << std::min(s.failures_in_a_row, 10));
  s.resting_until = now + std::min<std::chrono::milliseconds>(rest, longest_rest_);
  ++s.failures_in_a_row;
}

server_list parse_server_list(std::string_view text) {
  server_list out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto comma = text.find(',', pos);
    auto item = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '/')) item.remove_suffix(1);
    if (!item.empty()) {
      if (!item.starts_with("http://") && !item.starts_with("https://")) {
        out.error = "entry " + std::to_string(out.urls.size() + 1) + " is not an http or https address";
        // The list is all or nothing: an error never comes with some of the addresses.
        out.urls.clear();
        return out;
      }
      out.urls.emplace_back(item);
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

}  // namespace corvix::service

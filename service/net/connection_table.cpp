/*
 * Keeps the open connections in a list of plain pointers, while the callers of admit() own the
 * objects. Either side may go first, so whichever ends clears the link the other would follow.
 * Shedding and destruction both go through leave(), which takes a connection out of the list and
 * out of its network's count together.
 */
#include "net/connection_table.h"

namespace corvix::service::net {

tracked_connection::~tracked_connection() {
  if (table_) table_->leave(*this);
}

void tracked_connection::set_phase(phase p, clock::time_point now) {
  // Setting the same phase again keeps the start of the wait, so a repeated call cannot make a
  // long wait look new.
  if (p != phase_) idle_since_ = now;
  phase_ = p;
}

connection_table::~connection_table() {
  for (auto* c : open_) c->table_ = nullptr;
}

std::size_t connection_table::from(const std::string& network) const {
  auto it = per_network_.find(network);
  return it == per_network_.end() ? 0 : it->second;
}

std::shared_ptr<tracked_connection> connection_table::admit(const std::string& network, clock::time_point now) {
  // The network's own cap comes first because shedding there also lowers the total: at 100 of 100,
  // it leaves 99 and the next test passes without closing a second connection.
  if (from(network) >= caps_.per_network && !shed_oldest_idle(&network)) return nullptr;
  if (open_.size() >= caps_.total && !shed_oldest_idle()) return nullptr;
  std::shared_ptr<tracked_connection> c(new tracked_connection(*this, network, now));
  c->pos_ = open_.insert(open_.end(), c.get());
  ++per_network_[network];
  return c;
}

bool connection_table::shed_oldest_idle(const std::string* network) {
  using phase = tracked_connection::phase;
  tracked_connection* oldest = nullptr;
  for (auto* c : open_) {
    if (c->phase_ == phase::busy || (network && c->network_ != *network)) continue;
    // Idle before waiting for a body; within a phase, the longest wait.
    if (!oldest || (c->phase_ == phase::idle && oldest->phase_ != phase::idle) ||
        (c->phase_ == oldest->phase_ && c->idle_since_ < oldest->idle_since_))
      oldest = c;
  }
  if (!oldest) return false;
  shed(*oldest);
  return true;
}

void connection_table::shed_all() {
  while (!open_.empty()) shed(*open_.front());
}

void connection_table::leave(tracked_connection& c) {
  open_.erase(c.pos_);
  if (auto it = per_network_.find(c.network_); it != per_network_.end() && --it->second == 0) per_network_.erase(it);
  c.table_ = nullptr;
}

void connection_table::shed(tracked_connection& c) {
  // Leaving first clears table_, so a destructor run by the callback does not count the connection
  // out twice.
  leave(c);
  // The callback may end the session at once; nothing of `c` is used after it.
  if (auto close = std::move(c.on_shed_)) close();
}

}  // namespace corvix::service::net

// The bytes of request bodies held at once, across every connection. A
// session takes a hold before it reads a body and grows it as the bytes
// arrive; past the cap the grow fails and the request is refused (503 with
// Retry-After) instead of holding more memory. A hold gives back what it took
// when it ends. Pure bookkeeping, one thread.
#pragma once

#include <cstddef>

namespace corvix::service::net {

class body_budget {
 public:
  explicit body_budget(std::size_t cap) : cap_(cap) {}
  body_budget(const body_budget&) = delete;
  body_budget& operator=(const body_budget&) = delete;

  class hold {
   public:
    explicit hold(body_budget& budget) : budget_(&budget) {}
    hold(const hold&) = delete;
    hold& operator=(const hold&) = delete;
    ~hold() { budget_->held_ -= taken_; }

    // Holds `total` bytes in all (never less than already taken); false, and
    // nothing more taken, when that would pass the cap.
    bool grow_to(std::size_t total) {
      if (total <= taken_) return true;
      const std::size_t more = total - taken_;
      if (more > budget_->cap_ - budget_->held_) return false;
      budget_->held_ += more;
      taken_ = total;
      return true;
    }
    // Gives back all it took (the body it counted was let go).
    void release() {
      budget_->held_ -= taken_;
      taken_ = 0;
    }
    [[nodiscard]] std::size_t taken() const { return taken_; }

   private:
    body_budget* budget_;
    std::size_t taken_ = 0;
  };

  [[nodiscard]] std::size_t held() const { return held_; }
  [[nodiscard]] std::size_t cap() const { return cap_; }

 private:
  std::size_t cap_;
  std::size_t held_ = 0;
};

}  // namespace corvix::service::net

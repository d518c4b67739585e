// The result of an operation that may fail with a message: the value, or an
// error whose text is for people (the shell answers it to the page, the
// service writes it to its log or into an error reply). No exceptions cross
// this type.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvix {

struct error {
  std::string message;
  friend bool operator==(const error&, const error&) = default;
};

template <class T>
class [[nodiscard]] result {
 public:
  result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  result(error failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  [[nodiscard]] bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // Preconditions: has_value() for value(), * and ->; !has_value() for error_value().
  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  [[nodiscard]] T& operator*() & { return value(); }
  [[nodiscard]] const T& operator*() const& { return value(); }
  [[nodiscard]] T&& operator*() && { return std::move(*this).value(); }
  [[nodiscard]] T* operator->() { return &value(); }
  [[nodiscard]] const T* operator->() const { return &value(); }
  [[nodiscard]] const error& error_value() const& { return std::get<1>(state_); }

 private:
  std::variant<T, error> state_;
};

template <>
class [[nodiscard]] result<void> {
 public:
  result() = default;
  result(error failure) : failure_(std::move(failure)) {}

  [[nodiscard]] bool has_value() const noexcept { return !failure_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  // Precondition: !has_value().
  [[nodiscard]] const error& error_value() const& { return *failure_; }

 private:
  std::optional<error> failure_;
};

// The successful result of an operation that returns nothing.
inline result<void> ok() { return {}; }

}  // namespace corvix

// A value or an error message. Errors here are for people (start-up problems,
// validation) and are plain text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace corvix::service {

struct error {
  std::string message;
};

template <class T>
class [[nodiscard]] result {
 public:
  result(T value) : v_(std::move(value)) {}
  result(error e) : v_(std::move(e)) {}

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  [[nodiscard]] const std::string& message() const { return std::get<1>(v_).message; }

 private:
  std::variant<T, error> v_;
};

}  // namespace corvix::service

// HTTP's optional white space (blanks and tabs) around a header field's
// value or list element.
#pragma once

#include <string_view>

namespace corvix::service {

[[nodiscard]] inline std::string_view without_optional_whitespace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace corvix::service

// The program's identity: product name, version and the reverse-domain
// application identifier (which also names the single-instance objects).
// All three come from the build's one configuration point.
#pragma once

#include <string_view>

#include <corvix/config/web_origin.h>

namespace corvix::shell {

inline constexpr std::string_view product_name = corvix::config::product_name;
inline constexpr std::string_view product_version = corvix::config::version;
inline constexpr std::string_view application_identifier = corvix::config::application_identifier;

}  // namespace corvix::shell

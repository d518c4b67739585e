// Server-side check of a Cloudflare Turnstile token (the siteverify call).
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/settings.h"
#include "upstream/curl_loop.h"

namespace corvix::service::upstream {

enum class turnstile_outcome { passed, failed, unavailable };

// The action the workspace's widget runs; a token made for another action fails.
inline constexpr std::string_view turnstile_action = "guest_chat";

boost::asio::awaitable<turnstile_outcome> verify_turnstile(curl_loop& loop, const settings& s, const std::string& token,
                                                           const std::string& remote_ip);

// Reads a siteverify answer.
[[nodiscard]] turnstile_outcome read_siteverify(std::string_view body);

}  // namespace corvix::service::upstream

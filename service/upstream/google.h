// Google sign-in as an OAuth 2.0 authorization-code flow with PKCE. The
// endpoints come from settings, so tests and local runs can point them at a
// stand-in that speaks the same protocol.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include <corvix/result.h>

#include "core/settings.h"
#include "store/repository.h"
#include "upstream/curl_loop.h"

namespace corvix::service {

class google_client {
 public:
  virtual ~google_client() = default;
  [[nodiscard]] virtual bool configured() const = 0;
  // Where the browser goes to sign in.
  [[nodiscard]] virtual std::string authorize_url(const std::string& redirect_uri, const std::string& state,
                                                  const std::string& code_challenge) const = 0;
  // Trades the code for the signed-in person's profile.
  virtual boost::asio::awaitable<result<store::google_profile>> exchange(const std::string& code,
                                                                        const std::string& redirect_uri,
                                                                        const std::string& code_verifier) = 0;
};

// The client for Google's endpoints from settings.
[[nodiscard]] std::unique_ptr<google_client> make_settings_google_client(upstream::curl_loop& loop, const settings& s);

// Reads a userinfo answer ("sub", "email", "email_verified", "name", "picture").
[[nodiscard]] result<store::google_profile> parse_userinfo(std::string_view body);

}  // namespace corvix::service

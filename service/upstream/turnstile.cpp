/*
 * Posts a visitor's token to the verification service and reduces the answer to three outcomes. A
 * failed outcome is a verdict on the token, while unavailable means no usable verdict came back,
 * so callers can treat the two differently.
 */
#include "upstream/turnstile.h"

#include <nlohmann/json.hpp>

#include "core/requests/bounded_json.h"
#include "net/log.h"

namespace corvix::service::upstream {

turnstile_outcome read_siteverify(std::string_view body) {
  auto read = parse_bounded_json(body);
  if (!read) return turnstile_outcome::unavailable;
  const auto& j = *read;
  // The type is checked first because get<bool>() throws on anything but a boolean.
  if (!j.is_object() || !j.contains("success") || !j["success"].is_boolean()) return turnstile_outcome::unavailable;
  if (!j["success"].get<bool>()) return turnstile_outcome::failed;
  // An absent, non-string or empty action is not compared, so success alone decides. With success
  // true, "login" fails and "guest_chat" passes.
  if (auto a = j.find("action"); a != j.end() && a->is_string() && !a->get<std::string>().empty() &&
                                 a->get<std::string>() != turnstile_action)
    return turnstile_outcome::failed;
  return turnstile_outcome::passed;
}

boost::asio::awaitable<turnstile_outcome> verify_turnstile(curl_loop& loop, const settings& s, const std::string& token,
                                                           const std::string& remote_ip) {
  http_request req;
  req.method = "POST";
  req.url = s.turnstile_verify_url;
  req.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
  req.body = form_body({{"secret", s.turnstile_secret}, {"response", token}, {"remoteip", remote_ip}});
  req.total_timeout = std::chrono::seconds(10);
  auto r = co_await fetch(loop, req);
  if (r.status != 200) {
    net::log_line("turnstile siteverify answered " + std::to_string(r.status) + (r.failure.empty() ? "" : ": " + r.failure));
    co_return turnstile_outcome::unavailable;
  }
  co_return read_siteverify(r.body);
}

}  // namespace corvix::service::upstream

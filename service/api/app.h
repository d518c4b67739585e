// What the handlers share: settings, the product tables, storage, the model
// back-end, the upstream loop, rate limits and the site. Built once in main,
// which hands it the built-in site table (empty without the site).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <corvix/site/site_store.h>

#include "core/plans/catalog.h"
#include "core/requests/bounded_json.h"
#include "core/requests/http_rules.h"
#include "core/settings.h"
#include "net/router.h"
#include "store/repository.h"
#include "upstream/curl_loop.h"
#include "upstream/model.h"

namespace corvix::service {

class site_source;
class google_client;
namespace upstream {
class payment_provider;
}

struct app {
  app(const settings& s, const catalog& c, store::repository& r, upstream::curl_loop& curl,
      const boost::asio::any_io_executor& ex, std::string session_secret,
      std::span<const corvix::site::asset_entry> built_in_site);
  ~app();

  const settings& cfg;
  const catalog& cat;
  store::repository& repo;
  upstream::curl_loop& curl;
  boost::asio::any_io_executor ex;
  std::string session_secret;
  std::string web_origin;  // the configured web origin
  std::string runtime_body;  // the /api/runtime answer; settings do not change while running
  std::unique_ptr<upstream::model_backend> model;
  std::unique_ptr<site_source> site;
  std::unique_ptr<google_client> google;
  std::unique_ptr<upstream::payment_provider> polar;
  std::unique_ptr<upstream::payment_provider> creem;

  rate_limiter guest_chat;
  rate_limiter account_chat;
  rate_limiter api_calls;
  rate_limiter analytics;
  rate_limiter feedback;
  rate_limiter sign_in;
  // Payment calls reach the provider with our credentials: limited per
  // network and per buyer (account, or the browser's claim).
  rate_limiter payments_by_network;
  rate_limiter payments_by_buyer;
};

// Adds every route to `r`.
void add_routes(net::router& r, app& a);

// The signed-in account of a request, if any.
struct viewer {
  std::optional<store::user_record> user;
  std::string session_hash;  // of a valid session cookie, else empty
};
[[nodiscard]] boost::asio::awaitable<viewer> identify(app& a, const net::request_context& ctx);

// Session cookies.
inline constexpr std::string_view session_cookie = "corvix_session";
// Starts a session for the user; answers the Set-Cookie value.
[[nodiscard]] boost::asio::awaitable<std::string> start_session(app& a, const net::request_context& ctx,
                                                              const std::string& user_id);
[[nodiscard]] std::string end_session_cookie(const net::request_context& ctx);
// Cookie attributes: Secure except on plain HTTP away from the loopback host.
[[nodiscard]] cookie_options cookie_base(const net::request_context& ctx);

// The account's plan record as the session answer carries it.
[[nodiscard]] boost::asio::awaitable<nlohmann::json> billing_view(app& a, const std::string& user_id);
// The account's subscription and plan in force, if any.
struct active_plan {
  store::subscription_record sub;
  const plan_info* plan;
  std::int64_t cycle_start;
};
[[nodiscard]] boost::asio::awaitable<std::optional<active_plan>> find_active_plan(app& a, const std::string& user_id);

[[nodiscard]] bool is_test_account(const app& a, const store::user_record& u);

// Payments (billing.cpp): the provider checkouts go to, whether the test plan
// can be bought, the browser's claim on payments made before sign-in, and
// binding those payments to the account that signs in.
[[nodiscard]] upstream::payment_provider* active_provider(app& a);
[[nodiscard]] bool test_checkout_ready(app& a);
[[nodiscard]] std::optional<std::string> claim_hash(app& a, const net::request_context& ctx);
[[nodiscard]] boost::asio::awaitable<nlohmann::json> payment_claim(app& a, const net::request_context& ctx,
                                                                   const std::optional<store::user_record>& user);
boost::asio::awaitable<void> bind_claim(app& a, const net::request_context& ctx, const std::string& user_id);

// Reads a JSON request body through the bounded reader; the error is the
// refusal for the answer's `error` (not JSON, nested too deeply, too many values).
[[nodiscard]] result<nlohmann::json> parse_json_body(const net::request& req, const json_limits& limits = {});

}  // namespace corvix::service

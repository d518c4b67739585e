/*
 * Builds the state the handlers share and answers who is calling and what their plan still allows.
 * A session starts as a random token: the repository stores its hash, and the browser gets the
 * token itself, signed. On later requests identify goes the other way, from cookie to signature
 * check, hash, session and account. The billing answer builds on the active plan lookup, which
 * joins the stored subscription with the catalog.
 */
#include "api/app.h"

#include <algorithm>

#include <corvix/config/web_origin.h>

#include "api/dev_standins.h"
#include "api/site.h"
#include "core/crypto/crypto.h"
#include "core/plans/allowance.h"
#include "core/plans/plan_cycle.h"
#include "upstream/google.h"
#include "upstream/payments.h"

namespace corvix::service {
using nlohmann::json;

app::app(const settings& s, const catalog& c, store::repository& r, upstream::curl_loop& curl_,
         const boost::asio::any_io_executor& ex_, std::string secret,
         std::span<const corvix::site::asset_entry> built_in_site)
    : cfg(s),
      cat(c),
      repo(r),
      curl(curl_),
      ex(ex_),
      session_secret(std::move(secret)),
      web_origin(config::web_origin),
      guest_chat(s.guest_per_minute, std::chrono::seconds(60)),
      account_chat(s.account_per_minute, std::chrono::seconds(60)),
      api_calls(s.api_per_minute, std::chrono::seconds(60)),
      analytics(240, std::chrono::seconds(60)),
      feedback(5, std::chrono::seconds(600)),
      sign_in(s.signin_per_minute, std::chrono::seconds(60)),
      payments_by_network(s.payment_per_minute, std::chrono::seconds(60)),
      payments_by_buyer(s.payment_claim_per_minute, std::chrono::seconds(60)) {
  if (s.backend == model_backend_kind::test)
    model = upstream::make_test_backend(ex, std::chrono::milliseconds(s.test_model_interval_ms));
  else
    model = upstream::make_openai_backend(curl, s);
  // The Google client is given the whole app, so it is made in the body, once the settings,
  // repository and loop members are set. The payment providers are still null at that point.
  site = make_site_source(s, built_in_site);
  google = make_google_client(*this);
  polar = upstream::make_polar(curl, s);
  creem = upstream::make_creem(curl, s);
}

// Defined here because the header only forward-declares some of the types held by unique_ptr, and
// deleting them needs their full definitions.
app::~app() = default;

namespace {
bool is_loopback_host(std::string_view host) {
  auto colon = host.rfind(':');
  // Cuts a port, as in "localhost:8080", but leaves bracketed IPv6 hosts to the next line, where
  // "[::1]:8080" becomes "[::1]".
  if (colon != std::string_view::npos && host.find(']') == std::string_view::npos) host = host.substr(0, colon);
  if (host.starts_with("[")) host = host.substr(0, host.find(']') + 1);
  return host == "localhost" || host.starts_with("127.") || host == "[::1]";
}
}  // namespace

cookie_options cookie_base(const net::request_context& ctx) {
  cookie_options o;
  // Browsers take Secure cookies over plain HTTP only from loopback hosts.
  o.secure = ctx.secure || is_loopback_host(ctx.host());
  return o;
}

// Each failed step returns an empty viewer, not an error. The signature is checked before the
// repository is asked, so a cookie with a bad one costs no database call.
boost::asio::awaitable<viewer> identify(app& a, const net::request_context& ctx) {
  viewer v;
  auto header = ctx.header(net::http::field::cookie);
  if (header.empty()) co_return v;
  auto raw = cookie_value(header, session_cookie);
  if (!raw) co_return v;
  auto token = verify_signed(a.session_secret, *raw);
  if (!token) co_return v;
  auto hash = crypto::sha256_hex(*token);
  auto user_id = co_await a.repo.session_user(hash, now_ms());
  if (!user_id) co_return v;
  v.user = co_await a.repo.find_user(*user_id);
  // The hash is set only together with a user, so a caller that finds it filled, as logout does,
  // has a live session to revoke.
  if (v.user) v.session_hash = hash;
  co_return v;
}

boost::asio::awaitable<std::string> start_session(app& a, const net::request_context& ctx, const std::string& user_id) {
  auto token = crypto::random_token(32);
  auto now = now_ms();
  const long long max_age = static_cast<long long>(a.cfg.session_days) * 86400;
  // The cookie's age is in seconds and the stored expiry in milliseconds: 30 days give 2592000 and
  // 2592000000. The second does not fit in 32 bits, hence the wider type.
  co_await a.repo.create_session(crypto::sha256_hex(token), user_id, now, now + max_age * 1000);
  auto o = cookie_base(ctx);
  o.max_age = max_age;
  co_return set_cookie(session_cookie, sign_value(a.session_secret, token), o);
}

std::string end_session_cookie(const net::request_context& ctx) {
  auto o = cookie_base(ctx);
  // An age of zero makes the browser drop the cookie at once.
  o.max_age = 0;
  return set_cookie(session_cookie, "", o);
}

bool is_test_account(const app& a, const store::user_record& u) {
  if (u.email.empty()) return false;
  std::string email = u.email;
  // Only the account's address is lowercased, so a configured entry matches only if it is
  // lowercase itself. The unsigned char parameter matters because tolower is undefined for
  // negative values.
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(a.cfg.test_accounts.begin(), a.cfg.test_accounts.end(), email) != a.cfg.test_accounts.end();
}

boost::asio::awaitable<std::optional<active_plan>> find_active_plan(app& a, const std::string& user_id) {
  auto now = now_ms();
  auto sub = co_await a.repo.active_subscription(user_id, now);
  if (!sub) co_return std::nullopt;
  const plan_info* plan = a.cat.find_plan(sub->plan_id);
  // A subscription whose plan id is not in the catalog counts as no active plan, so callers can
  // use the plan pointer without a null check.
  if (!plan) co_return std::nullopt;
  co_return active_plan{*sub, plan, cycle_start(sub->period_start, now)};
}

boost::asio::awaitable<json> billing_view(app& a, const std::string& user_id) {
  auto ap = co_await find_active_plan(a, user_id);
  // Without a plan the answer has no other fields, so a reader must check "active" first.
  if (!ap) co_return json{{"active", false}};
  const auto usage = co_await a.repo.usage(ap->sub.id, ap->cycle_start);
  const auto left = [&](allowance_kind kind) { return remaining(ap->plan->allowance, usage, kind); };
  co_return json{{"active", true},
              {"planId", ap->plan->id},
              {"planName", ap->plan->label},
              {"billing", ap->sub.billing},
              {"provider", ap->sub.provider},
              {"currentPeriodEnd", iso_time(ap->sub.period_end)},
              {"cycleResetsAt", iso_time(add_months(ap->cycle_start, 1))},
              {"remaining",
               {{"agentCredits", left(allowance_kind::agent)},
                {"swarmUses", left(allowance_kind::swarm)},
                {"ruvaCodeCredits", left(allowance_kind::code)},
                {"databaseCalls", left(allowance_kind::database)}}}};
}

result<json> parse_json_body(const net::request& req, const json_limits& limits) {
  return parse_bounded_json(req.body(), limits);
}

}  // namespace corvix::service

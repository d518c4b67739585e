// Checkout and payment confirmation. A checkout is opened at the configured
// provider for a plan and billing period; a buyer who is not signed in gets a
// claim cookie that binds the paid plan to the account they sign in with
// later from that browser. A plan is activated only after the provider says
// the checkout is paid (its API for Polar, its signed return for Creem), once
// per checkout.
#include <corvix/url/url.h>

#include "api/handlers.h"
#include "core/crypto/crypto.h"
#include "core/plans/plan_cycle.h"
#include "net/log.h"
#include "net/responses.h"
#include "upstream/payments.h"

namespace corvix::service {
using nlohmann::json;
namespace http = net::http;

namespace {
constexpr std::string_view claim_cookie = "corvix_claim";
constexpr long long claim_days = 30;

// A string member of a request body; "" when it is absent, and `wrong` when
// it is there but not a string, so a value of the wrong type is refused as
// unknown instead of failing the handler.
std::string string_member(const json& body, const char* name, std::string absent, std::string wrong = "\x01") {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return absent;
  return it->is_string() ? it->get<std::string>() : wrong;
}

}  // namespace

std::optional<std::string> claim_hash(app& a, const net::request_context& ctx) {
  auto raw = cookie_value(ctx.header(http::field::cookie), claim_cookie);
  if (!raw) return std::nullopt;
  auto token = verify_signed(a.session_secret, *raw);
  if (!token) return std::nullopt;
  return crypto::sha256_hex(*token);
}

upstream::payment_provider* active_provider(app& a) {
  for (auto* p : {a.polar.get(), a.creem.get()})
    if (p && p->configured() && (a.cfg.payment_provider.empty() || a.cfg.payment_provider == p->name())) return p;
  return nullptr;
}

bool test_checkout_ready(app& a) {
  auto* p = active_provider(a);
  return p && p->product_for("gray-test", "annual").has_value();
}

boost::asio::awaitable<json> payment_claim(app& a, const net::request_context& ctx,
                                           const std::optional<store::user_record>& user) {
  bool claimed = false, pending = false;
  if (auto hash = claim_hash(a, ctx)) {
    const auto checkouts = co_await a.repo.checkouts_by_claim(*hash);
    for (const auto& c : checkouts) {
      if (c.status == "open") pending = true;
      if (c.status == "paid" && user && c.user_id == user->id) claimed = true;
    }
  }
  co_return json{{"claimed", claimed}, {"pending", pending}};
}

boost::asio::awaitable<void> bind_claim(app& a, const net::request_context& ctx, const std::string& user_id) {
  if (auto hash = claim_hash(a, ctx)) co_await a.repo.bind_claim(*hash, user_id);
}

namespace handlers {
namespace {

// Activates the plan of a paid checkout once; answers the confirmation body.
boost::asio::awaitable<result<json>> activate(app& a, const store::checkout_record& c) {
  auto now = now_ms();
  store::subscription_record s;
  s.id = "sub_" + crypto::random_hex(12);
  s.user_id = c.user_id;
  s.plan_id = c.plan_id;
  s.billing = c.billing;
  s.status = "active";
  s.provider = c.provider;
  s.checkout_id = c.id;
  s.period_start = now;
  s.period_end = add_months(now, c.billing == "annual" ? 12 : 1);
  s.created_at = now;
  auto sub = co_await a.repo.activate_checkout(c.id, s, now);
  if (!sub) co_return sub.error_value();
  const bool attached = sub->user_id.has_value();
  co_return json{{"status", "COMPLETED"}, {"planId", sub->plan_id}, {"accountAttached", attached}, {"claimPending", !attached}};
}

// The answer to a confirmed payment: its body, or 500 (logged) when the
// checkout the handler found is gone from the store.
reply confirmed(const request_context& ctx, const result<json>& body) {
  if (!body) {
    net::log_line("payment confirmation failed on " + std::string(ctx.path) + ": " + body.error_value().message);
    return reply{net::server_error(ctx.req)};
  }
  return reply{net::json_response(ctx.req, http::status::ok, *body)};
}

// The confirmation of a paid checkout. The buyer (its account, or the
// browser holding its claim) learns the plan; anyone else holding only the
// checkout id, as the browser that ends a payment started in the desktop
// window does, learns only what the return page shows: that the payment is
// confirmed and whether it waits for a sign-in to be bound.
boost::asio::awaitable<result<json>> confirmation(app& a, const store::checkout_record& c, bool buyer) {
  auto body = co_await activate(a, c);
  if (body && !buyer) body->erase("planId");
  co_return body;
}

awaitable_reply answer_state(app& a, const request_context& ctx, const store::checkout_record& c,
                             upstream::checkout_state state, bool buyer) {
  switch (state) {
    case upstream::checkout_state::paid: {
      auto body = co_await confirmation(a, c, buyer);
      co_return confirmed(ctx, body);
    }
    case upstream::checkout_state::pending:
      co_return reply{net::json_response(ctx.req, http::status::accepted, json{{"status", "PENDING"}})};
    case upstream::checkout_state::open:
      co_return reply{net::json_error(ctx.req, http::status::conflict, "The payment has not been completed yet.", {{"status", "OPEN"}})};
    case upstream::checkout_state::failed:
      break;
  }
  co_return reply{net::json_error(ctx.req, http::status::conflict, "The payment did not go through.", {{"status", "FAILED"}})};
}

upstream::payment_provider* provider_named(app& a, std::string_view name) {
  return name == "polar" ? a.polar.get() : a.creem.get();
}

// The burst limits of payment calls, checked before the body is read: per
// network, and per buyer (the signed-in account, else the browser's claim).
std::optional<reply> payment_limits(app& a, const request_context& ctx, const viewer& v) {
  const auto refuse = [&] {
    return reply{net::json_error(ctx.req, http::status::too_many_requests, "Too many payment requests. Please wait a minute.",
                                 {{"rateLimited", true}})};
  };
  if (!a.payments_by_network.allow(network_key(ctx.remote))) return refuse();
  std::string buyer;
  if (v.user) buyer = "account:" + v.user->id;
  else if (auto claim = claim_hash(a, ctx)) buyer = "claim:" + *claim;
  if (!buyer.empty() && !a.payments_by_buyer.allow(buyer)) return refuse();
  return std::nullopt;
}

}  // namespace

awaitable_reply checkout(app& a, request_context& ctx) {
  auto v = co_await identify(a, ctx);
  if (auto refused = payment_limits(a, ctx, v)) co_return std::move(*refused);
  auto body = parse_json_body(ctx.req);
  if (!body) co_return reply{net::bad_request(ctx.req, body.error_value().message)};
  if (!body->is_object()) co_return reply{net::bad_request(ctx.req, json_not_valid)};
  auto plan_id = string_member(*body, "planId", "");
  auto billing = string_member(*body, "billing", "annual");
  const bool desktop = string_member(*body, "surface", "") == "desktop";
  const plan_info* plan = a.cat.find_plan(plan_id);
  if (!plan) co_return reply{net::bad_request(ctx.req, "This plan is not on offer.")};
  if (billing != "annual" && billing != "monthly") co_return reply{net::bad_request(ctx.req, "Billing must be annual or monthly.")};

  if (plan->account_only) {
    if (!v.user) {
      std::string back = desktop ? "/pricing/?surface=desktop" : "/pricing/";
      std::string sign_in = "/api/auth/google?" + corvix::url::serialize_urlencoded({{"return_to", back}});
      co_return reply{net::json_error(ctx.req, http::status::unauthorized, "Sign in to use this plan.", {{"signInPath", sign_in}})};
    }
    if (!is_test_account(a, *v.user))
      co_return reply{net::json_error(ctx.req, http::status::forbidden, "This plan is not available to this account.")};
  }
  auto* provider = active_provider(a);
  auto product = provider ? provider->product_for(plan->id, billing) : std::nullopt;
  if (!provider || !product) co_return reply{net::json_error(ctx.req, http::status::service_unavailable, "Checkout is not configured yet.")};

  auto origin = request_origin(ctx.secure, ctx.host());
  if (!origin) co_return reply{net::bad_request(ctx.req, "The request named no host.")};
  corvix::url::query_pairs back;
  if (desktop) back.emplace_back("surface", "desktop");
  std::string success = *origin + "/success/";
  if (!back.empty()) success += "?" + corvix::url::serialize_urlencoded(back);
  // Polar fills in the checkout id; Creem adds its own keys to the address.
  if (provider->name() == "polar") success += (back.empty() ? "?" : "&") + std::string("checkout_id={CHECKOUT_ID}");

  std::optional<std::string> claim;
  std::string set_claim;
  if (!v.user) {
    claim = claim_hash(a, ctx);
    if (!claim) {
      auto token = crypto::random_token(32);
      claim = crypto::sha256_hex(token);
      auto o = cookie_base(ctx);
      o.max_age = claim_days * 86400;
      set_claim = set_cookie(claim_cookie, sign_value(a.session_secret, token), o);
    }
  }
  const std::string request_id = "co_" + crypto::random_hex(12);
  json metadata = {{"planId", plan->id}, {"billing", billing}, {"requestId", request_id}};
  auto created = co_await provider->create(*product, success, request_id, metadata);
  if (!created) co_return reply{net::json_error(ctx.req, http::status::bad_gateway, created.error_value().message)};

  store::checkout_record c;
  c.id = created->id;
  c.provider = provider->name();
  c.plan_id = plan->id;
  c.billing = billing;
  if (v.user) c.user_id = v.user->id;
  c.claim_hash = claim;
  c.status = "open";
  c.created_at = now_ms();
  co_await a.repo.create_checkout(c);
  auto res = net::json_response(ctx.req, http::status::ok,
                                json{{"checkoutUrl", created->url}, {"checkoutId", created->id}, {"paymentProvider", provider->name()}});
  if (!set_claim.empty()) res.insert(http::field::set_cookie, set_claim);
  co_return reply{std::move(res)};
}

awaitable_reply payment_status(app& a, request_context& ctx, std::string provider_name) {
  auto v = co_await identify(a, ctx);
  if (auto refused = payment_limits(a, ctx, v)) co_return std::move(*refused);
  std::string id;
  if (ctx.req.method() == http::verb::post) {
    auto body = parse_json_body(ctx.req);
    if (!body) co_return reply{net::bad_request(ctx.req, body.error_value().message)};
    if (!body->is_object()) co_return reply{net::bad_request(ctx.req, json_not_valid)};
    if (auto it = body->find("checkoutId"); it != body->end() && it->is_string()) id = it->get<std::string>();
  } else {
    id = query_value(ctx.query, "checkoutId");
  }
  std::optional<store::checkout_record> c;
  if (!id.empty() && id.size() <= 200) c = co_await a.repo.find_checkout(id);
  // Only the browser that started the checkout, or its account, may ask.
  auto claim = claim_hash(a, ctx);
  const bool owner = c && ((v.user && c->user_id == v.user->id) || (claim && c->claim_hash == claim));
  if (!c || c->provider != provider_name || !owner)
    co_return reply{net::json_error(ctx.req, http::status::not_found, "Unknown checkout.", {{"status", "UNKNOWN"}})};
  if (c->status == "paid") {
    auto body = co_await activate(a, *c);
    co_return confirmed(ctx, body);
  }
  auto* provider = provider_named(a, provider_name);
  if (!provider || !provider->configured())
    co_return reply{net::json_error(ctx.req, http::status::service_unavailable, "Checkout is not configured yet.")};
  auto state = co_await provider->state(c->id);
  if (!state) co_return reply{net::json_error(ctx.req, http::status::bad_gateway, state.error_value().message)};
  co_return co_await answer_state(a, ctx, *c, *state, true);
}

awaitable_reply payment_confirm(app& a, request_context& ctx, std::string provider_name) {
  const auto v = co_await identify(a, ctx);
  if (auto refused = payment_limits(a, ctx, v)) co_return std::move(*refused);
  auto query = corvix::url::parse_urlencoded(ctx.query);
  std::string id;
  for (const auto& [k, v] : query)
    if (k == "checkout_id") {
      id = v;
      break;
    }
  if (id.empty() || id.size() > 200) co_return reply{net::bad_request(ctx.req, "The payment return carried no checkout.")};
  auto* provider = provider_named(a, provider_name);
  if (!provider || !provider->configured())
    co_return reply{net::json_error(ctx.req, http::status::service_unavailable, "Checkout is not configured yet.")};
  auto c = co_await a.repo.find_checkout(id);
  if (!c || c->provider != provider_name) co_return reply{net::json_error(ctx.req, http::status::not_found, "Unknown checkout.")};
  // The return address may be opened anywhere (the desktop road ends in a
  // browser without the buyer's session): it confirms the payment, which the
  // provider vouches for, but the plan stays with the checkout's own account
  // or claim, and only the buyer is told more than the return page needs.
  const auto claim = claim_hash(a, ctx);
  const bool buyer = (v.user && c->user_id == v.user->id) || (claim && c->claim_hash == claim);
  if (c->status == "paid") {
    auto body = co_await confirmation(a, *c, buyer);
    co_return confirmed(ctx, body);
  }
  if (provider_name == "creem") {
    // Creem signs its return with our API key: a valid signature is its word
    // that the checkout was paid.
    if (!upstream::creem_signature_valid(query, a.cfg.creem_api_key))
      co_return reply{net::json_error(ctx.req, http::status::bad_request, "The payment return could not be verified.")};
    auto body = co_await confirmation(a, *c, buyer);
    co_return confirmed(ctx, body);
  }
  auto state = co_await provider->state(c->id);
  if (!state) co_return reply{net::json_error(ctx.req, http::status::bad_gateway, state.error_value().message)};
  co_return co_await answer_state(a, ctx, *c, *state, buyer);
}

}  // namespace handlers
}  // namespace corvix::service

// Sign-in: the session answer, Google's authorization-code flow with state and
// PKCE, sign-out, and the desktop hand-over (a one-time code carried by a deep
// link to the shell, traded for the session cookie by the completion page).
//
// The desktop hand-over is bound to the window that asked for it, the way
// native apps bind theirs (RFC 8252 with an RFC 7636 proof key): the page in
// the window makes a one-time verifier, starts the sign-in with only its S256
// challenge (`code_challenge`), and keeps the verifier; the completion page in
// the same window sends it with the code. A code whose sign-in was started
// elsewhere, opened in a victim's window, finds no matching verifier there.
#include <corvix/config/web_origin.h>
#include <corvix/url/url.h>

#include "api/handlers.h"
#include "core/crypto/crypto.h"
#include "net/responses.h"
#include "net/server.h"
#include "upstream/google.h"

namespace corvix::service::handlers {
using nlohmann::json;
namespace http = net::http;
namespace {

constexpr std::string_view flow_cookie = "corvix_oauth";
constexpr std::int64_t flow_ttl_ms = 10 * 60 * 1000;
constexpr std::int64_t desktop_code_ttl_ms = 2 * 60 * 1000;



// A JSON string that is safe inside a script element.
std::string script_string(std::string_view s) {
  std::string j = json(s).dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  for (char c : j) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out.push_back(c);
  }
  return out;
}

std::string page(std::string_view title, std::string_view heading, std::string_view text, std::string_view link,
                 std::string_view link_text, std::string_view script = {}) {
  std::string html =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"robots\" content=\"noindex,nofollow\"><meta name=\"referrer\" content=\"no-referrer\"><title>" +
      escape_html(title) +
      "</title><style>body{font-family:system-ui,sans-serif;background:#fbfbfa;color:#171a21;margin:0}"
      "main{width:min(620px,100% - 32px);margin:80px auto;padding:28px;background:#fff;border:1px solid #e4e7ec;"
      "border-radius:8px}h1{font-size:28px;margin:0 0 12px}p{color:#5f6673;line-height:1.6}"
      "a.button{display:inline-block;margin-top:12px;padding:10px 14px;border-radius:8px;background:#2887f5;"
      "color:#fff;text-decoration:none;font-weight:700}</style></head><body><main><h1>" +
      escape_html(heading) + "</h1><p>" + escape_html(text) + "</p><a class=\"button\" id=\"continue\" href=\"" +
      escape_html(link) + "\">" + escape_html(link_text) + "</a></main>";
  if (!script.empty()) html += "<script>" + std::string(script) + "</script>";
  html += "</body></html>\n";
  return html;
}

reply error_page(const net::request& req, http::status status, std::string_view text) {
  auto res = net::html_response(req, status, page("Sign-in problem", "Sign-in did not finish", text, "/", "Back to the workspace"));
  return reply{std::move(res)};
}

std::string own_origin(const request_context& ctx) {
  return request_origin(ctx.secure, ctx.host()).value_or(std::string());
}

json user_json(const store::user_record& u) {
  return json{{"email", u.email}, {"name", u.name}, {"picture", u.picture}};
}

}  // namespace

awaitable_reply session(app& a, request_context& ctx) {
  auto v = co_await identify(a, ctx);
  const bool identity_only = query_value(ctx.query, "scope") == "identity";
  json body = {{"authenticated", v.user.has_value()},
               {"googleConfigured", a.google->configured()},
               {"user", v.user ? user_json(*v.user) : json(nullptr)}};
  if (!identity_only) {
    json billing = {{"active", false}};
    if (v.user) billing = co_await billing_view(a, v.user->id);
    body["billing"] = std::move(billing);
    json claim = co_await payment_claim(a, ctx, v.user);
    body["paymentClaim"] = std::move(claim);
    const bool test_account = v.user && is_test_account(a, *v.user);
    body["grayTestAccount"] = test_account;
    body["grayTestCheckoutReady"] = test_account && test_checkout_ready(a);
  }
  auto res = net::json_response(ctx.req, http::status::ok, body);
  // A session cookie that no longer leads to a session is removed.
  if (!v.user && cookie_value(ctx.header(http::field::cookie), session_cookie))
    res.insert(http::field::set_cookie, end_session_cookie(ctx));
  co_return reply{std::move(res)};
}

awaitable_reply google_start(app& a, request_context& ctx) {
  if (!a.google->configured())
    co_return error_page(ctx.req, http::status::service_unavailable, "Google sign-in is not set up on this service yet.");
  if (!a.sign_in.allow(network_key(ctx.remote)))
    co_return error_page(ctx.req, http::status::too_many_requests, "Too many sign-in attempts. Please wait a minute.");
  auto origin = own_origin(ctx);
  if (origin.empty()) co_return error_page(ctx.req, http::status::bad_request, "The request named no host.");

  std::string return_to = safe_return_path(query_value(ctx.query, "return_to"), origin);
  std::string surface = query_value(ctx.query, "surface") == "desktop" ? "desktop" : "web";
  std::string desktop_challenge;
  if (surface == "desktop") {
    desktop_challenge = query_value(ctx.query, "code_challenge");
    const auto method = query_value(ctx.query, "code_challenge_method");
    if (!crypto::is_code_challenge(desktop_challenge) || (!method.empty() && method != "S256"))
      co_return error_page(ctx.req, http::status::bad_request, "This sign-in was not started from corvix. Start Google login again from corvix.");
  }
  std::string state = crypto::random_token(32);
  std::string verifier = crypto::random_token(48);
  std::string binding = crypto::random_token(32);
  std::string redirect_uri = origin + "/api/auth/google/callback";
  auto now = now_ms();
  // A named record, not a braced temporary inside the co_await: GCC 12
  // destroys such a temporary twice.
  const store::oauth_state_record record{crypto::sha256_hex(binding), verifier,     redirect_uri,     return_to,
                                         surface,                     now + flow_ttl_ms, desktop_challenge};
  co_await a.repo.save_oauth_state(crypto::sha256_hex(state), record, now);
  auto res = net::redirect(ctx.req, a.google->authorize_url(redirect_uri, state, crypto::code_challenge(verifier)));
  auto o = cookie_base(ctx);
  o.path = "/api/auth/";
  o.max_age = flow_ttl_ms / 1000;
  res.insert(http::field::set_cookie, set_cookie(flow_cookie, binding, o));
  co_return reply{std::move(res)};
}

awaitable_reply google_callback(app& a, request_context& ctx) {
  auto state = query_value(ctx.query, "state");
  auto binding = cookie_value(ctx.header(http::field::cookie), flow_cookie);
  if (state.empty() || state.size() > 200)
    co_return error_page(ctx.req, http::status::bad_request, "The sign-in answer was incomplete. Please start again.");
  // The binding cookie is checked before the state is used up: a callback
  // from another browser leaves the flow for the browser that started it.
  std::optional<store::oauth_state_record> flow;
  if (binding) flow = co_await a.repo.take_oauth_state(crypto::sha256_hex(state), crypto::sha256_hex(*binding), now_ms());
  if (!flow)
    co_return error_page(ctx.req, http::status::bad_request, "This sign-in has expired or was started in another browser. Please start again.");

  auto clear = cookie_base(ctx);
  clear.path = "/api/auth/";
  clear.max_age = 0;
  const std::string clear_flow = set_cookie(flow_cookie, "", clear);

  // The return path kept with the state is judged again where it is used,
  // so that one stored under an older rule never becomes a redirect.
  if (!query_value(ctx.query, "error").empty()) {
    if (flow->surface == "desktop") {
      auto res = net::html_response(ctx.req, http::status::ok,
                                    page("corvix Sign In", "Sign-in was cancelled",
                                         "Google sign-in did not finish. You can close this tab and try again from corvix.",
                                         "/", "Open the web workspace"));
      res.insert(http::field::set_cookie, clear_flow);
      co_return reply{std::move(res)};
    }
    auto res = net::redirect(ctx.req, safe_return_path(flow->return_to, own_origin(ctx)));
    res.insert(http::field::set_cookie, clear_flow);
    co_return reply{std::move(res)};
  }
  auto code = query_value(ctx.query, "code");
  if (code.empty() || code.size() > 2048)
    co_return error_page(ctx.req, http::status::bad_request, "The sign-in answer carried no code. Please start again.");

  auto profile = co_await a.google->exchange(code, flow->redirect_uri, flow->code_verifier);
  if (!profile) co_return error_page(ctx.req, http::status::bad_gateway, profile.error_value().message);
  auto user = co_await a.repo.upsert_google_user(*profile, now_ms());
  // Payments made in this browser before sign-in now belong to the account.
  co_await bind_claim(a, ctx, user.id);

  if (flow->surface == "desktop") {
    // The browser hands over to the desktop program: a one-time code, stored
    // hashed and bound to the challenge of the window that started the
    // sign-in, that only the completion page in that window trades for a session.
    std::string one_time = crypto::random_token(32);
    auto t = now_ms();
    co_await a.repo.save_desktop_code(crypto::sha256_hex(one_time), user.id, flow->return_to, flow->desktop_challenge, t,
                             t + desktop_code_ttl_ms);
    std::string link = std::string(config::deep_link_scheme) + "://auth/callback?" +
                       corvix::url::serialize_urlencoded({{"code", one_time}, {"return_to", flow->return_to}});
    auto res = net::html_response(
        ctx.req, http::status::ok,
        page("corvix Sign In", "Signed in with Google",
             "corvix opens now to finish signing in. If nothing happens, use the button below; this tab can then be closed.",
             link, "Open corvix", "window.location.href = " + script_string(link) + ";"));
    res.insert(http::field::set_cookie, clear_flow);
    co_return reply{std::move(res)};
  }
  auto res = net::redirect(ctx.req, safe_return_path(flow->return_to, own_origin(ctx)));
  res.insert(http::field::set_cookie, clear_flow);
  res.insert(http::field::set_cookie, co_await start_session(a, ctx, user.id));
  co_return reply{std::move(res)};
}

awaitable_reply logout(app& a, request_context& ctx) {
  auto v = co_await identify(a, ctx);
  if (!v.session_hash.empty()) co_await a.repo.revoke_session(v.session_hash, now_ms());
  auto res = net::json_response(ctx.req, http::status::ok, json{{"ok", true}, {"authenticated", false}});
  res.insert(http::field::set_cookie, end_session_cookie(ctx));
  co_return reply{std::move(res)};
}

awaitable_reply desktop_exchange(app& a, request_context& ctx) {
  auto body = parse_json_body(ctx.req);
  if (!body) co_return reply{net::json_error(ctx.req, http::status::bad_request, body.error_value().message, {{"authenticated", false}})};
  if (!body->is_object() || !body->contains("code") || !(*body)["code"].is_string())
    co_return reply{net::json_error(ctx.req, http::status::bad_request, "The sign-in code is missing.", {{"authenticated", false}})};
  const auto& code = (*body)["code"].get_ref<const std::string&>();
  std::string verifier;
  if (auto v = body->find("codeVerifier"); v != body->end() && v->is_string()) verifier = v->get<std::string>();
  if (!a.sign_in.allow(network_key(ctx.remote)))
    co_return reply{net::json_error(ctx.req, http::status::too_many_requests, "Too many sign-in attempts. Please wait a minute.",
                                    {{"authenticated", false}})};
  // The code counts only with the verifier of the window that started its
  // sign-in; without it nothing is redeemed or spent.
  std::optional<std::string> user_id;
  if (!code.empty() && code.size() <= 200 && crypto::is_code_verifier(verifier))
    user_id = co_await a.repo.redeem_desktop_code(crypto::sha256_hex(code), crypto::code_challenge(verifier), now_ms());
  std::optional<store::user_record> user;
  if (user_id) user = co_await a.repo.find_user(*user_id);
  if (!user)
    co_return reply{net::json_error(ctx.req, http::status::unauthorized,
                                    "Desktop sign-in expired. Start Google login again from corvix.", {{"authenticated", false}})};
  // Payments made in this window before sign-in now belong to the account:
  // the code was proven to come from a sign-in this window started.
  co_await bind_claim(a, ctx, user->id);
  auto res = net::json_response(ctx.req, http::status::ok, json{{"authenticated", true}, {"user", user_json(*user)}});
  res.insert(http::field::set_cookie, co_await start_session(a, ctx, user->id));
  co_return reply{std::move(res)};
}

}  // namespace corvix::service::handlers

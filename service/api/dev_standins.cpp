// Development stand-ins, mounted under /dev/ only when CORVIX_DEV_STANDINS is
// on and answered only to loopback clients: a Google sign-in that speaks the
// same authorization-code flow with PKCE (used when no Google client is
// configured), and a way to give an account a plan without a payment.
#include "api/dev_standins.h"

#include <unordered_map>

#include <corvix/url/url.h>

#include "api/handlers.h"
#include "core/crypto/crypto.h"
#include "core/plans/plan_cycle.h"
#include "net/responses.h"
#include "upstream/google.h"

namespace corvix::service {
using nlohmann::json;
namespace http = net::http;
namespace {



// Keeps approved sign-ins in codes_ between two calls: approve() files a profile under a fresh
// code, and exchange() hands it out once. Both must reach the same object, the one held in
// a.google, and the codes last only as long as it does.
class dev_google final : public google_client {
 public:
  bool configured() const override { return true; }

  std::string authorize_url(const std::string& redirect_uri, const std::string& state,
                            const std::string& challenge) const override {
    // The path is relative, so the browser stays on the origin it came from. The challenge is
    // passed on as S256, the only form exchange() checks.
    return "/dev/google/authorize?" + corvix::url::serialize_urlencoded({{"redirect_uri", redirect_uri},
                                                                         {"state", state},
                                                                         {"code_challenge", challenge},
                                                                         {"code_challenge_method", "S256"}});
  }

  boost::asio::awaitable<result<store::google_profile>> exchange(const std::string& code, const std::string& redirect_uri,
                                                                const std::string& verifier) override {
    auto it = codes_.find(code);
    if (it == codes_.end()) co_return error{"The sign-in code is unknown or was used already."};
    // Copied out first, because erasing the entry invalidates the iterator. The erase comes before
    // the checks, so a failed attempt uses up the code as well.
    auto grant = it->second;
    codes_.erase(it);
    // The challenge was stored at approval and the verifier arrives only now: hashing the verifier
    // must give that same challenge, which ties the exchange to whoever began the sign-in. The
    // redirect address must match character for character.
    if (grant.expires_at < now_ms() || grant.redirect_uri != redirect_uri ||
        grant.challenge != crypto::base64url_encode(crypto::sha256(verifier)))
      co_return error{"The sign-in code does not match this sign-in."};
    co_return grant.profile;
  }

  // Approves a sign-in; answers the code for the redirect.
  std::string approve(store::google_profile p, std::string redirect_uri, std::string challenge) {
    // Codes that are never exchanged are removed only here. Once 1001 are held, the next approval
    // drops them all, and sign-ins still waiting on one must start again.
    if (codes_.size() > 1000) codes_.clear();
    auto code = crypto::random_token(24);
    // The values follow the field order of grant. The redirect address and the challenge are both
    // strings, so swapping them would still compile but make exchanges fail. The lifetime is 5 *
    // 60 * 1000 = 300000 ms, five minutes.
    codes_[code] = {std::move(p), std::move(redirect_uri), std::move(challenge), now_ms() + 5 * 60 * 1000};
    return code;
  }

 private:
  struct grant {
    store::google_profile profile;
    std::string redirect_uri, challenge;
    std::int64_t expires_at;
  };
  std::unordered_map<std::string, grant> codes_;
};

bool from_loopback(const net::request_context& ctx) {
  auto addr = ctx.remote;
  if (addr.is_v6() && addr.to_v6().is_v4_mapped()) addr = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, addr.to_v6());
  return addr.is_loopback();
}

net::reply only_loopback(const net::request_context& ctx) {
  return net::reply{net::json_error(ctx.req, http::status::forbidden, "Development stand-ins answer only on this machine.")};
}

// The last choice of make_google_client: a real object instead of a null pointer, whose exchange()
// answers an error.
class unconfigured_google final : public google_client {
 public:
  bool configured() const override { return false; }
  std::string authorize_url(const std::string&, const std::string&, const std::string&) const override { return "/"; }
  boost::asio::awaitable<result<store::google_profile>> exchange(const std::string&, const std::string&,
                                                                const std::string&) override {
    co_return error{"Google sign-in is not configured."};
  }
};

}  // namespace

std::unique_ptr<google_client> make_google_client(app& a) {
  if (a.cfg.google_configured()) return make_settings_google_client(a.curl, a.cfg);
  if (a.cfg.dev_standins) return std::make_unique<dev_google>();
  return std::make_unique<unconfigured_google>();
}

namespace handlers {

void add_dev_routes(net::router& r, app& a) {
  // The handlers below keep a reference to the app, so it must outlive the router.
  if (!a.cfg.dev_standins) return;

  r.add(http::verb::get, "/dev/google/authorize", [&a](net::request_context& ctx) -> awaitable_reply {
    if (!from_loopback(ctx)) co_return only_loopback(ctx);
    if (!dynamic_cast<dev_google*>(a.google.get())) co_return net::reply{net::not_found(ctx.req)};
    // The hidden fields carry the redirect address, state and challenge through the form to the
    // approve route. They come from the query and land inside quoted attributes, so each is
    // escaped.
    std::string html =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Development sign-in</title>"
        "<style>body{font-family:system-ui,sans-serif;margin:60px auto;width:min(480px,90%)}label{display:block;"
        "margin:12px 0}input{width:100%;padding:8px}</style></head><body><h1>Development sign-in</h1>"
        "<p>This stand-in replaces Google on a development service.</p>"
        "<form method=\"get\" action=\"/dev/google/approve\">"
        "<input type=\"hidden\" name=\"redirect_uri\" value=\"" +
        escape_html(query_value(ctx.query, "redirect_uri")) + "\"><input type=\"hidden\" name=\"state\" value=\"" +
        escape_html(query_value(ctx.query, "state")) + "\"><input type=\"hidden\" name=\"code_challenge\" value=\"" +
        escape_html(query_value(ctx.query, "code_challenge")) +
        "\"><label>E-mail <input name=\"email\" type=\"email\" value=\"dev.user@example.com\"></label>"
        "<label>Name <input name=\"name\" value=\"Dev User\"></label>"
        "<button type=\"submit\" id=\"approve\">Continue</button></form></body></html>";
    co_return net::reply{net::html_response(ctx.req, http::status::ok, std::move(html))};
  });

  r.add(http::verb::get, "/dev/google/approve", [&a](net::request_context& ctx) -> awaitable_reply {
    if (!from_loopback(ctx)) co_return only_loopback(ctx);
    // The code has to be stored in the very client that will later exchange it, hence the cast of
    // a.google and not a new object.
    auto* g = dynamic_cast<dev_google*>(a.google.get());
    if (!g) co_return net::reply{net::not_found(ctx.req)};
    auto redirect_uri = query_value(ctx.query, "redirect_uri");
    // An origin that cannot be worked out becomes empty and is refused on its own account. Without
    // that test, a bare "/api/auth/google/callback" would equal the empty origin plus the path and
    // pass.
    auto own = request_origin(ctx.secure, ctx.host()).value_or("");
    // Only back to this service's own callback: never an open redirect.
    if (own.empty() || redirect_uri != own + "/api/auth/google/callback")
      co_return net::reply{net::bad_request(ctx.req, "redirect_uri must be this service's callback.")};
    store::google_profile p;
    p.email = clean_text(query_value(ctx.query, "email"), 200);
    if (p.email.empty()) p.email = "dev.user@example.com";
    p.name = clean_text(query_value(ctx.query, "name"), 200);
    p.email_verified = true;
    // Derived from the address after the fallback above, so the same e-mail gives the same subject
    // at every sign-in. The result is 24 characters: "dev-" and 20 hex digits.
    p.sub = "dev-" + crypto::sha256_hex(p.email).substr(0, 20);
    auto code = g->approve(p, redirect_uri, query_value(ctx.query, "code_challenge"));
    // The address was just found equal to the callback, which has no query of its own, so "?" can
    // be appended directly. The state goes back unchanged for the callback to compare.
    auto target = redirect_uri + "?" +
                  corvix::url::serialize_urlencoded({{"code", code}, {"state", query_value(ctx.query, "state")}});
    co_return net::reply{net::redirect(ctx.req, target)};
  });

  // Gives the account with this e-mail address a plan: {email, planId, billing}.
  r.add(http::verb::post, "/dev/plans", [&a](net::request_context& ctx) -> awaitable_reply {
    if (!from_loopback(ctx)) co_return only_loopback(ctx);
    auto body = parse_json_body(ctx.req);
    if (!body || !body->is_object()) co_return net::reply{net::bad_request(ctx.req, "Send {email, planId, billing}.")};
    // A missing key gives the default, but a value of another type gives an empty string. So a
    // body without billing means monthly, while {"billing": 5} is refused below.
    const auto text = [&](const char* key, std::string absent) {
      auto it = body->find(key);
      if (it == body->end()) return absent;
      return it->is_string() ? it->get<std::string>() : std::string();
    };
    auto email = text("email", "");
    auto plan_id = text("planId", "");
    auto billing = text("billing", "monthly");
    const auto* plan = a.cat.find_plan(plan_id);
    if (!plan || (billing != "monthly" && billing != "annual"))
      co_return net::reply{net::bad_request(ctx.req, "Unknown plan or billing period.")};
    auto user_id = co_await a.repo.find_user_by_email(email);
    if (!user_id) co_return net::reply{net::json_error(ctx.req, http::status::not_found, "No account with that e-mail address.")};
    // One clock reading serves both the period start and the creation time, so they agree exactly.
    auto now = now_ms();
    store::subscription_record s;
    s.id = "sub_" + crypto::random_hex(12);
    s.user_id = user_id;
    s.plan_id = plan->id;
    s.billing = billing;
    s.status = "active";
    s.provider = "dev";
    s.period_start = now;
    // Counted in calendar months, not a fixed number of days: 12 for annual, otherwise 1, since
    // any other billing value was refused above.
    s.period_end = add_months(now, billing == "annual" ? 12 : 1);
    s.created_at = now;
    co_await a.repo.create_subscription(s);
    co_return net::reply{net::json_response(ctx.req, http::status::created, json{{"ok", true}, {"subscriptionId", s.id}})};
  });
}

}  // namespace handlers
}  // namespace corvix::service

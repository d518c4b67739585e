// GET /api/runtime: what the client needs to know about the model service,
// sign-in and human verification.
#include <corvix/config/web_origin.h>

#include "api/handlers.h"
#include "net/responses.h"
#include "upstream/google.h"

namespace corvix::service::handlers {
using nlohmann::json;

namespace {
// Reports the model, sign-in and verification settings as JSON text, built on the first request
// and kept in the app for later ones. Only the text is shared; each response gets its own headers.
// Settings changed after that first request do not show while runtime_body stays filled.
std::string runtime_json(app& a) {
  const bool test = a.model->is_test();
  // A test model gives false here, and testMode tells the client why.
  const bool configured = !test && a.model->configured();
  // An explicit array keeps an empty catalogue as [] instead of null.
  json models = json::array();
  for (const auto& m : a.cat.models) models.push_back({{"id", m.id}, {"label", m.label}, {"detail", m.detail}});
  std::string key_source = "missing";
  if (test) key_source = "built-in test model";
  else if (configured) key_source = a.cfg.upstream_api_key.empty() ? "server (no key needed)" : "server environment";
  json body = {{"configured", configured},
               {"aiConfigured", configured},
               {"testMode", test},
               {"defaultModel", a.cfg.default_model},
               {"models", models},
               {"keySource", key_source},
               {"auth", {{"googleConfigured", a.google->configured()}}},
               {"turnstile", {{"enabled", a.cfg.turnstile_enabled()}, {"siteKey", a.cfg.turnstile_site_key}}},
               {"publicApi", {{"enabled", a.cfg.public_api}}},
               {"version", std::string(config::version)}};
  return body.dump();
}
}  // namespace

awaitable_reply runtime(app& a, request_context& ctx) {
  // Empty means not built yet; a dumped object is at least {}.
  if (a.runtime_body.empty()) a.runtime_body = runtime_json(a);
  net::response res{net::http::status::ok, ctx.req.version()};
  net::mirror(ctx.req, res);
  res.set(net::http::field::content_type, "application/json; charset=utf-8");
  res.set(net::http::field::cache_control, "no-store");
  res.body() = a.runtime_body;
  // Takes the content length from the body, so it must follow the assignment above.
  res.prepare_payload();
  co_return reply{std::move(res)};
}

}  // namespace corvix::service::handlers

// GET /api/runtime: what the client needs to know about the model service,
// sign-in and human verification.
#include <corvix/config/web_origin.h>

#include "api/handlers.h"
#include "net/responses.h"
#include "upstream/google.h"

namespace corvix::service::handlers {
using nlohmann::json;

awaitable_reply runtime(app& a, request_context& ctx) {
  const bool test = a.model->is_test();
  const bool configured = !test && a.model->configured();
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
  co_return reply{net::json_response(ctx.req, net::http::status::ok, body)};
}

}  // namespace corvix::service::handlers

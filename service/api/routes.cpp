// The method + path table of the whole service.
#include "api/dev_standins.h"
#include "api/handlers.h"
#include "core/requests/chat_request.h"

namespace corvix::service {
namespace http = net::http;

// Ties each method and path to a handler and, for some entries, to a size and a second handler.
// Requests later run through small closures that pass on the shared app and the request context.
// These closures hold the app by reference, so it must outlive the router. Paths that match no
// entry go to the site handler.
void add_routes(net::router& r, app& a) {
  using namespace handlers;
  // The handler is copied into the inner closure, since the outer call has returned long before a
  // request arrives.
  auto bind = [&a](auto fn) { return [&a, fn](net::request_context& ctx) { return fn(a, ctx); }; };
  constexpr std::size_t kib = 1024;

  r.add(http::verb::get, "/api/runtime", bind(runtime));
  r.add(http::verb::post, "/api/chat", bind(chat), chat_body_limit, bind(chat_before_body));

  r.add(http::verb::get, "/api/auth/session", bind(session));
  r.add(http::verb::get, "/api/auth/google", bind(google_start));
  r.add(http::verb::get, "/api/auth/google/callback", bind(google_callback));
  r.add(http::verb::post, "/api/auth/logout", bind(logout));
  r.add(http::verb::post, "/api/auth/desktop/exchange", bind(desktop_exchange), 4 * kib);

  r.add(http::verb::get, "/api/account/api-keys", bind(list_keys));
  r.add(http::verb::post, "/api/account/api-keys", bind(create_key), 4 * kib);
  r.add_item(http::verb::patch, "/api/account/api-keys/", bind(update_key), 4 * kib);
  r.add_item(http::verb::delete_, "/api/account/api-keys/", bind(delete_key), 4 * kib);

  r.add(http::verb::get, "/api/v1/models", bind(v1_models));
  r.add(http::verb::post, "/api/v1/chat/completions", bind(v1_chat_completions), 4 * kib * kib, bind(v1_before_body));

  r.add(http::verb::post, "/api/analytics/events", bind(analytics_batch), 512 * kib);
  r.add(http::verb::post, "/api/analytics", bind(analytics_event), 16 * kib);
  r.add(http::verb::post, "/api/feedback", bind(feedback), 16 * kib);

  r.add(http::verb::post, "/api/checkout", bind(checkout), 4 * kib);
  // Both closures keep their own copy of the provider name, because the loop variable is gone when
  // a request comes.
  for (std::string provider : {"polar", "creem"}) {
    auto status = [&a, provider](net::request_context& ctx) { return payment_status(a, ctx, provider); };
    auto confirm = [&a, provider](net::request_context& ctx) { return payment_confirm(a, ctx, provider); };
    r.add(http::verb::post, "/api/" + provider + "/status", status, 4 * kib);
    r.add(http::verb::get, "/api/" + provider + "/status", status);
    r.add(http::verb::post, "/api/" + provider + "/confirm", confirm, 4 * kib);
  }

  // The release folder and the folders of its package repositories: apt's
  // flat repository, the rpm repository with its metadata, winget's manifests.
  for (std::string folder : {"/downloads/", "/downloads/apt/", "/downloads/rpm/", "/downloads/rpm/repodata/",
                             "/downloads/winget/"}) {
    // The handler rebuilds the subfolder from the path: /downloads/rpm/repodata/x gives
    // rpm/repodata/ and x. A new subfolder needs its own entry in the list above.
    r.add_item(http::verb::get, folder, bind(serve_download));
    r.add_item(http::verb::head, folder, bind(serve_download));
  }
  add_dev_routes(r, a);
  // No method is given here, so serve_site itself refuses anything but GET and HEAD.
  r.fallback(bind(serve_site));
}

}  // namespace corvix::service

// The local protocol: requests of a custom scheme answered in-process from a
// handler (the built-in site). The scheme is registered as secure, so its
// pages are a secure context like the service's https pages.
#include "platform/gtk/backend.h"
#include "platform/test_events.h"

namespace corvix::shell::platform::gtk {
namespace {

// The web view reads the body from a GBytes that owns the answer's buffer:
// the bytes the lookup decompressed are never copied on the way.
void finish(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& content_type,
            site::asset_bytes body) {
  const auto size = static_cast<gint64>(body.size());
  auto* owned = new site::asset_bytes(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<site::asset_bytes*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<const scheme_handler*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path != nullptr ? raw_path : "";
  auto answer = handler(path);
  if (!answer) {
    report_test_event("scheme-request", {{"path", path}, {"status", 404}});
    finish(request, 404, "Not Found", "text/plain", site::asset_bytes::copy_of("not found"));
    return;
  }
  report_test_event("scheme-request", {{"path", path},
                                       {"status", 200},
                                       {"source", answer->source},
                                       {"contentType", answer->content_type},
                                       {"bytes", answer->body.size()}});
  finish(request, 200, "OK", answer->content_type, std::move(answer->body));
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const std::string& scheme, const scheme_handler* handler) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, const_cast<scheme_handler*>(handler),
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

}  // namespace corvix::shell::platform::gtk

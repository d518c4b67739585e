// The local protocol: requests under https://<scheme>.localhost answered
// in-process from a handler (the built-in site) through a web-resource filter.
// WebView2 lets a filter answer only file, http and https addresses, so the
// protocol lives on a .localhost name, which never resolves outside the
// machine and which no request leaves the web view for.
#include <shlwapi.h>

#include <corvix/url/url.h>

#include "platform/test_events.h"
#include "platform/win32/backend.h"

namespace corvix::shell::platform::win32 {
namespace {

// Both the 404 and the 200 answer are built here. The HRESULT isn't returned, so a caller learns
// of a failed creation only from a null result.
com_ptr<webview2::ICoreWebView2WebResourceResponse> make_response(webview2::ICoreWebView2Environment* environment,
                                                                  int status, const char* reason,
                                                                  const std::string& content_type,
                                                                  std::string_view body) {
  // SHCreateMemStream copies the bytes, so body needs to live only for this call. It returns a
  // counted reference, which goes straight into content's slot.
  com_ptr<IStream> content;
  *content.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  const std::wstring headers = to_wide("Content-Type: " + content_type);
  com_ptr<webview2::ICoreWebView2WebResourceResponse> response;
  // The temporary from to_wide(reason) lives until the end of this statement, which is long enough
  // for the call to read it.
  environment->CreateWebResourceResponse(content.get(), status, to_wide(reason).c_str(), headers.c_str(),
                                         response.put());
  return response;
}

}  // namespace

std::string local_scheme_origin(std::string_view scheme) { return "https://" + std::string(scheme) + ".localhost"; }

// The handler captures schemes by reference, so the table must outlive the web view's use of the
// handler.
void serve_local_schemes(webview2::ICoreWebView2Environment* environment, webview2::ICoreWebView2* view,
                         const scheme_table& schemes) {
  if (schemes.empty()) return;
  for (const auto& [scheme, answer] : schemes) {
    view->AddWebResourceRequestedFilter(to_wide(local_scheme_origin(scheme) + "/*").c_str(),
                                        webview2::web_resource_context_all);
  }
  auto environment_ref = com_ptr<webview2::ICoreWebView2Environment>::share(environment);
  webview2::event_token token;
  // One handler serves all the schemes. The token isn't kept, so nothing here unregisters it.
  view->add_WebResourceRequested(
      handler<webview2::ICoreWebView2WebResourceRequestedEventHandler, webview2::ICoreWebView2*,
              webview2::ICoreWebView2WebResourceRequestedEventArgs*>::
          make([environment_ref, &schemes](webview2::ICoreWebView2*,
                                           webview2::ICoreWebView2WebResourceRequestedEventArgs* args) {
            com_ptr<webview2::ICoreWebView2WebResourceRequest> request;
            // Returning S_OK without setting a response leaves the request to its normal course.
            if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
            const auto address = url::parse(read_string([&](LPWSTR* out) { return request->get_Uri(out); }));
            if (!address) return S_OK;
            const std::string origin = address->scheme + "://" + address->host_port();
            const scheme_handler* served = nullptr;
            for (const auto& [scheme, answer] : schemes) {
              // The whole origin must be equal, so a scheme that is merely a prefix of another
              // doesn't match.
              if (origin == local_scheme_origin(scheme)) served = answer.get();
            }
            if (served == nullptr) return S_OK;  // not ours: the request goes on as usual
            const std::string path = address->pathname();
            auto found = (*served)(path);
            com_ptr<webview2::ICoreWebView2WebResourceResponse> response;
            // An empty result is answered with 404 instead of being passed on, since no server
            // stands behind the address.
            if (!found) {
              report_test_event("scheme-request", {{"path", path}, {"status", 404}});
              response = make_response(environment_ref.get(), 404, "Not Found", "text/plain", "not found");
            } else {
              report_test_event("scheme-request", {{"path", path},
                                                   {"status", 200},
                                                   {"source", found->source},
                                                   {"contentType", found->content_type},
                                                   {"bytes", found->body.size()}});
              response = make_response(environment_ref.get(), 200, "OK", found->content_type, found->body);
            }
            // A null response means creation failed, and the request is then left unanswered here.
            if (response) args->put_Response(response.get());
            return S_OK;
          })
          .get(),
      &token);
}

}  // namespace corvix::shell::platform::win32

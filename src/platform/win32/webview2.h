// The WebView2 interfaces as the shell uses them, under one namespace
// (webview2::): from Microsoft's WebView2 SDK header when the build has the
// SDK (CORVIX_WEBVIEW2_SDK, set by src/platform/win32/CMakeLists.txt), else
// from the declarations in webview2_declared.h. The shell names only what
// this file names, so it compiles the same against either.
#pragma once

#include <windows.h>

// Every interface the shell calls or implements, once; the SDK build brings
// each into webview2:: and the windows.webview2 test checks each against the
// hand-written declaration.
#define CORVIX_WEBVIEW2_INTERFACES(X)                           \
  X(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler) \
  X(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)  \
  X(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler) \
  X(ICoreWebView2ExecuteScriptCompletedHandler)                 \
  X(ICoreWebView2NavigationStartingEventArgs)                   \
  X(ICoreWebView2ContentLoadingEventArgs)                       \
  X(ICoreWebView2SourceChangedEventArgs)                        \
  X(ICoreWebView2NavigationCompletedEventArgs)                  \
  X(ICoreWebView2WebMessageReceivedEventArgs)                   \
  X(ICoreWebView2WebResourceRequest)                            \
  X(ICoreWebView2WebResourceResponse)                           \
  X(ICoreWebView2WebResourceRequestedEventArgs)                 \
  X(ICoreWebView2NewWindowRequestedEventArgs)                   \
  X(ICoreWebView2NavigationStartingEventHandler)                \
  X(ICoreWebView2ContentLoadingEventHandler)                    \
  X(ICoreWebView2SourceChangedEventHandler)                     \
  X(ICoreWebView2NavigationCompletedEventHandler)               \
  X(ICoreWebView2WebMessageReceivedEventHandler)                \
  X(ICoreWebView2WebResourceRequestedEventHandler)              \
  X(ICoreWebView2NewWindowRequestedEventHandler)                \
  X(ICoreWebView2)                                              \
  X(ICoreWebView2Controller)                                    \
  X(ICoreWebView2Environment)

#if defined(CORVIX_WEBVIEW2_SDK)

#include <WebView2.h>

namespace corvix::shell::platform::win32::webview2 {

#define CORVIX_WEBVIEW2_USE(name) using ::name;
CORVIX_WEBVIEW2_INTERFACES(CORVIX_WEBVIEW2_USE)
#undef CORVIX_WEBVIEW2_USE

using event_token = ::EventRegistrationToken;
using web_resource_context = ::COREWEBVIEW2_WEB_RESOURCE_CONTEXT;
using move_focus_reason = ::COREWEBVIEW2_MOVE_FOCUS_REASON;
using web_error_status = ::COREWEBVIEW2_WEB_ERROR_STATUS;
using environment_options = ::ICoreWebView2EnvironmentOptions;
inline constexpr web_resource_context web_resource_context_all = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
inline constexpr move_focus_reason move_focus_programmatic = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;

// The SDK's IIDs are the IID_<interface> constants of its header.
template <class Interface>
const IID& iid_of();
#define CORVIX_WEBVIEW2_IID(name) \
  template <>                     \
  inline const IID& iid_of<::name>() { return IID_##name; }
CORVIX_WEBVIEW2_INTERFACES(CORVIX_WEBVIEW2_IID)
#undef CORVIX_WEBVIEW2_IID

using create_environment_with_options = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
using get_available_browser_version = decltype(&::GetAvailableCoreWebView2BrowserVersionString);
inline constexpr const char* create_environment_export = "CreateCoreWebView2EnvironmentWithOptions";
inline constexpr const char* browser_version_export = "GetAvailableCoreWebView2BrowserVersionString";

}  // namespace corvix::shell::platform::win32::webview2

#else

#include "platform/win32/webview2_declared.h"

namespace corvix::shell::platform::win32::webview2 {

using namespace webview2_declared;

// The hand-written declarations carry their IID as a member.
template <class Interface>
const IID& iid_of() {
  return Interface::iid;
}

}  // namespace corvix::shell::platform::win32::webview2

#endif

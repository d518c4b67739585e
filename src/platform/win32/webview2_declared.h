// The parts of the WebView2 COM interface that this shell calls, declared
// here from Microsoft's published interface reference, for a build without
// the WebView2 SDK (mingw-w64 ships no WebView2 header) and for the tests'
// stand-in runtime. With the SDK, webview2.h takes the SDK's own header
// instead, and the windows.webview2 test compares the two slot by slot. Each interface lists its methods in vtable order; the
// methods this shell never calls keep their slot as an unnamed placeholder,
// and an interface ends after the last slot that is used. The slot number of
// each method (IUnknown takes slots 0 to 2) is written beside it, and every
// IID is the published one: a wrong order or IID would call the wrong method,
// so change nothing here without checking it against the reference.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>

namespace corvix::shell::platform::win32::webview2_declared {

// EventRegistrationToken: an opaque 64-bit value passed by value.
struct event_token {
  // An add_ method fills this in through its token pointer. Only the matching remove_ method gives
  // the value a use, and those methods are placeholders in this header.
  std::int64_t value = 0;
};

// The SDK's enumerations are plain ints here; the SDK's environment options
// interface is taken as IUnknown (the shell passes none).
using web_resource_context = int;   // COREWEBVIEW2_WEB_RESOURCE_CONTEXT
using move_focus_reason = int;      // COREWEBVIEW2_MOVE_FOCUS_REASON
using web_error_status = int;       // COREWEBVIEW2_WEB_ERROR_STATUS
using environment_options = IUnknown;  // ICoreWebView2EnvironmentOptions
// The number crosses into the WebView2 runtime as it is, so it must stay equal to the SDK's
// enumerator.
inline constexpr web_resource_context web_resource_context_all = 0;  // ..._CONTEXT_ALL
inline constexpr move_focus_reason move_focus_programmatic = 0;      // ..._REASON_PROGRAMMATIC

// The handlers below take pointers to these three interfaces, whose own methods take pointers to
// handlers. Declaring the names first breaks that cycle.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

// Each use adds one pure virtual method and so takes up one vtable entry. CORVIX_WV2_SLOT(4)
// declares unused_slot_4. The number only makes the name unique: the position in the struct
// decides the real slot, and the compiler doesn't compare the two. A class that implements the
// interface must define the placeholders too.
#define CORVIX_WV2_SLOT(n) virtual HRESULT STDMETHODCALLTYPE unused_slot_##n() = 0

// ---- completion handlers and event handlers (IUnknown + Invoke, slot 3) ----

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // A static member adds nothing to the object or its vtable, so the IID can sit inside the
  // interface without moving Invoke from slot 3. The iid_of template in webview2.h reads it from
  // here.
  static constexpr GUID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  // Check error before using created. The pointer is lent for the call, so a receiver that wants
  // to keep the environment must take its own reference.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* created) = 0;  // 3
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  // The controller arrives here and not from CreateCoreWebView2Controller itself, whose return
  // value only tells whether the request was accepted. The same borrowing rule holds as for the
  // environment.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Controller* created) = 0;  // 3
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr GUID iid{0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
  // The id names the registered script for a later removal. The string belongs to the caller, so
  // copy it if it's needed after Invoke returns.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR id) = 0;  // 3
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr GUID iid{0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
  // The result is JSON text, not the bare value: a script that evaluates to the string ab arrives
  // as "ab" with its quotes, and 1 + 1 arrives as 2.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR result_json) = 0;  // 3
};

// ---- event arguments ----

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  // The callee allocates the string and the caller must free it with CoTaskMemFree. This holds for
  // the other LPWSTR* results in this header as well.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
  // These five placeholders put get_NavigationId at slot 9. With one of them missing, the compiler
  // would place it at slot 8, and a call meant to read the id would run put_Cancel.
  CORVIX_WV2_SLOT(4);                                          // get_IsUserInitiated
  CORVIX_WV2_SLOT(5);                                          // get_IsRedirected
  CORVIX_WV2_SLOT(6);                                          // get_RequestHeaders
  CORVIX_WV2_SLOT(7);                                          // get_Cancel
  CORVIX_WV2_SLOT(8);                                          // put_Cancel
  // The same id comes back in the content-loading and navigation-completed arguments of this
  // navigation, which lets a receiver tell overlapping navigations apart.
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;  // 9
};

struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
  static constexpr GUID iid{0x0c8a1275, 0x9b6b, 0x4901, {0x87, 0xad, 0x70, 0xdf, 0x25, 0xba, 0xfa, 0x6e}};
  // BOOL is a 32-bit integer, so the variable passed in must be a BOOL and not a one-byte C++
  // bool.
  virtual HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) = 0;  // 3
  // The method has the same name and signature in three argument interfaces but sits at slot 9, 4
  // or 5. A pointer to one of them can't stand in for another.
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;       // 4
};

struct ICoreWebView2SourceChangedEventArgs : IUnknown {
  static constexpr GUID iid{0x31e0e545, 0x1dba, 0x4266, {0x89, 0x14, 0xf6, 0x38, 0x48, 0xa1, 0xf7, 0xd7}};
  // This is false when the address changes within the same document, for example on a move to a
  // fragment.
  virtual HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* new_document) = 0;  // 3
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  static constexpr GUID iid{0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
  // A false result is still a completed navigation. The reason is then read from
  // get_WebErrorStatus.
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;             // 3
  // The runtime writes an enumeration value through this pointer, which works because the
  // enumeration has the size of an int.
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(web_error_status* status) = 0;          // 4
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;             // 5
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  // This is the address of the document that posted the message, so a receiver can decide by
  // origin whether to act on it.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;             // 3
  // A page that posts the string hi is seen here as "hi" with its quotes, while a posted object
  // arrives as JSON object text.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;     // 4
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  // The address is the one thing read from a request, so the interface ends here. Using the
  // method, body or headers would mean declaring the slots that follow, in order.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
};

struct ICoreWebView2WebResourceResponse : IUnknown {
  // The shell only creates a response and hands it over, so the three IUnknown slots are enough.
  static constexpr GUID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  // The request comes back as a counted reference that the caller must release. uri_scheme.cpp
  // receives it in a com_ptr for that reason.
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;     // 3
  CORVIX_WV2_SLOT(4);                                                                              // get_Response
  // Calling this supplies the answer in place of the network. If it isn't called, the request goes
  // on as usual.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;  // 5
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;     // 3
  // With put_NewWindow and get_NewWindow as placeholders, a handler can't offer a web view of its
  // own for the new window through this declaration.
  CORVIX_WV2_SLOT(4);                                             // put_NewWindow
  CORVIX_WV2_SLOT(5);                                             // get_NewWindow
  // TRUE with no window supplied keeps WebView2 from opening its own popup, and the handler may
  // then deal with the address itself.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;  // 6
};

// ---- event handlers ----

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  // In this and the other event handlers, sender and args are lent for the length of the call.
  // Invoke is the first method after IUnknown, which gives it slot 3.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
  static constexpr GUID iid{0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
  // This event follows navigation starting and comes before navigation completed for the same
  // navigation id.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) = 0;
};

struct ICoreWebView2SourceChangedEventHandler : IUnknown {
  static constexpr GUID iid{0x3c067f9f, 0x5388, 0x4772, {0x8b, 0x48, 0x79, 0xf7, 0xef, 0x1a, 0xb3, 0x7c}};
  // It is also raised for address changes that load no new document, so it can arrive without a
  // content-loading event.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2SourceChangedEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  static constexpr GUID iid{0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  // Messages posted by the page come in here. The other direction is PostWebMessageAsJson on the
  // web view.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  // The response has to be set before Invoke returns, since the arguments declared here offer no
  // deferral. The handler in uri_scheme.cpp therefore builds its answer within the call.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// ---- the web view, its controller and the environment ----

struct ICoreWebView2 : IUnknown {
  static constexpr GUID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  CORVIX_WV2_SLOT(3);                                                   // get_Settings
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;        // 4
  // Success means only that the navigation was accepted. Its outcome is reported later through the
  // navigation-completed event.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;          // 5
  // The argument is the page's own text, not an address, and the navigation events are raised for
  // it as well.
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;  // 6
  // Register before the first Navigate, or its early events are missed. The web view holds its own
  // reference to the handler, so the caller may release its one after the call.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           event_token* token) = 0;  // 7
  // Events come as add_ and remove_ pairs, two slots each. Even an unused remove_ must keep its
  // entry, or the next add_ would land on it.
  CORVIX_WV2_SLOT(8);                                                   // remove_NavigationStarting
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                       event_token* token) = 0;  // 9
  CORVIX_WV2_SLOT(10);                                                  // remove_ContentLoading
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                                      event_token* token) = 0;  // 11
  CORVIX_WV2_SLOT(12);                                                  // remove_SourceChanged
  // This unused pair fills slots 13 and 14, which keeps add_NavigationCompleted at 15.
  CORVIX_WV2_SLOT(13);                                                  // add_HistoryChanged
  CORVIX_WV2_SLOT(14);                                                  // remove_HistoryChanged
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                            event_token* token) = 0;  // 15
  // Eleven placeholders run from slot 16 to 26, so that the next method falls on 27.
  CORVIX_WV2_SLOT(16);                                                  // remove_NavigationCompleted
  CORVIX_WV2_SLOT(17);                                                  // add_FrameNavigationStarting
  CORVIX_WV2_SLOT(18);                                                  // remove_FrameNavigationStarting
  CORVIX_WV2_SLOT(19);                                                  // add_FrameNavigationCompleted
  CORVIX_WV2_SLOT(20);                                                  // remove_FrameNavigationCompleted
  CORVIX_WV2_SLOT(21);                                                  // add_ScriptDialogOpening
  CORVIX_WV2_SLOT(22);                                                  // remove_ScriptDialogOpening
  CORVIX_WV2_SLOT(23);                                                  // add_PermissionRequested
  CORVIX_WV2_SLOT(24);                                                  // remove_PermissionRequested
  CORVIX_WV2_SLOT(25);                                                  // add_ProcessFailed
  CORVIX_WV2_SLOT(26);                                                  // remove_ProcessFailed
  // The script applies to documents created after it is registered, not to the one already loaded.
  // Registration is asynchronous, so wait for the handler before navigating if the first page must
  // have it.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
  CORVIX_WV2_SLOT(28);                                                  // RemoveScriptToExecuteOnDocumentCreated
  // This runs once in the current document and returns before the script has finished. The result
  // comes through the handler.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 29
  CORVIX_WV2_SLOT(30);                                                  // CapturePreview
  CORVIX_WV2_SLOT(31);                                                  // Reload
  // The argument must be valid JSON, and the page receives the parsed value. As the string variant
  // in the next slot is a placeholder, plain text has to be sent as a quoted JSON string.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;  // 32
  CORVIX_WV2_SLOT(33);                                                  // PostWebMessageAsString
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           event_token* token) = 0;  // 34
  // Nine placeholders run from slot 35 to 43 and bring add_NewWindowRequested to 44.
  CORVIX_WV2_SLOT(35);                                                  // remove_WebMessageReceived
  CORVIX_WV2_SLOT(36);                                                  // CallDevToolsProtocolMethod
  CORVIX_WV2_SLOT(37);                                                  // get_BrowserProcessId
  CORVIX_WV2_SLOT(38);                                                  // get_CanGoBack
  CORVIX_WV2_SLOT(39);                                                  // get_CanGoForward
  CORVIX_WV2_SLOT(40);                                                  // GoBack
  CORVIX_WV2_SLOT(41);                                                  // GoForward
  CORVIX_WV2_SLOT(42);                                                  // GetDevToolsProtocolEventReceiver
  CORVIX_WV2_SLOT(43);                                                  // Stop
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                           event_token* token) = 0;  // 44
  // Ten placeholders run from slot 45 to 54, up to add_WebResourceRequested at 55.
  CORVIX_WV2_SLOT(45);                                                  // remove_NewWindowRequested
  CORVIX_WV2_SLOT(46);                                                  // add_DocumentTitleChanged
  CORVIX_WV2_SLOT(47);                                                  // remove_DocumentTitleChanged
  CORVIX_WV2_SLOT(48);                                                  // get_DocumentTitle
  CORVIX_WV2_SLOT(49);                                                  // AddHostObjectToScript
  CORVIX_WV2_SLOT(50);                                                  // RemoveHostObjectFromScript
  CORVIX_WV2_SLOT(51);                                                  // OpenDevToolsWindow
  CORVIX_WV2_SLOT(52);                                                  // add_ContainsFullScreenElementChanged
  CORVIX_WV2_SLOT(53);                                                  // remove_ContainsFullScreenElementChanged
  CORVIX_WV2_SLOT(54);                                                  // get_ContainsFullScreenElement
  // The handler gets nothing until a filter is added through slot 57, so the two calls belong
  // together.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             event_token* token) = 0;  // 55
  CORVIX_WV2_SLOT(56);                                                  // remove_WebResourceRequested
  // The address may hold wildcards, where * stands for any run of characters. This is the last
  // slot in use, so the declaration stops here.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, web_resource_context resource_context) = 0;  // 57
};

struct ICoreWebView2Controller : IUnknown {
  static constexpr GUID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  // A property's getter comes before its setter. Without this unused getter, put_IsVisible would
  // move to slot 3 and call get_IsVisible.
  CORVIX_WV2_SLOT(3);                                                       // get_IsVisible
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;        // 4
  CORVIX_WV2_SLOT(5);                                                       // get_Bounds
  // The rectangle is passed by value and is relative to the parent window. WebView2 doesn't follow
  // the parent's size by itself, so each resize must be passed on.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;            // 6
  // Five placeholders run from slot 7 to 11, which puts MoveFocus at 12.
  CORVIX_WV2_SLOT(7);                                                       // get_ZoomFactor
  CORVIX_WV2_SLOT(8);                                                       // put_ZoomFactor
  CORVIX_WV2_SLOT(9);                                                       // add_ZoomFactorChanged
  CORVIX_WV2_SLOT(10);                                                      // remove_ZoomFactorChanged
  CORVIX_WV2_SLOT(11);                                                      // SetBoundsAndZoomFactor
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(move_focus_reason reason) = 0;              // 12
  // Ten placeholders run from slot 13 to 22.
  CORVIX_WV2_SLOT(13);                                                      // add_MoveFocusRequested
  CORVIX_WV2_SLOT(14);                                                      // remove_MoveFocusRequested
  CORVIX_WV2_SLOT(15);                                                      // add_GotFocus
  CORVIX_WV2_SLOT(16);                                                      // remove_GotFocus
  CORVIX_WV2_SLOT(17);                                                      // add_LostFocus
  CORVIX_WV2_SLOT(18);                                                      // remove_LostFocus
  CORVIX_WV2_SLOT(19);                                                      // add_AcceleratorKeyPressed
  CORVIX_WV2_SLOT(20);                                                      // remove_AcceleratorKeyPressed
  CORVIX_WV2_SLOT(21);                                                      // get_ParentWindow
  CORVIX_WV2_SLOT(22);                                                      // put_ParentWindow
  // Call this when the parent window moves, so that popups such as dropdown lists and dialogs keep
  // to the right place on screen.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;  // 23
  // Closing shuts down the web view and is separate from releasing the reference. The controller
  // and its web view are of no further use after it.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                              // 24
  // This is the way from the controller to the web view. The result is a counted reference that
  // the caller releases.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;  // 25
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  // Creation is asynchronous: the controller is delivered to the handler, and the parent window
  // must still exist while creation is going on.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
  // The status number and its reason phrase are separate arguments, for example 404 and "Not
  // Found". The new response comes back as a counted reference, as make_response in uri_scheme.cpp
  // takes it.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;  // 5
};

#undef CORVIX_WV2_SLOT

// The loader's two exports this shell calls (WebView2Loader.dll).
using create_environment_with_options = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, environment_options* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using get_available_browser_version = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// The name must match the DLL's export exactly. It is a narrow string because GetProcAddress takes
// no wide names, and the address found has to be cast to create_environment_with_options.
inline constexpr const char* create_environment_export = "CreateCoreWebView2EnvironmentWithOptions";
// This one pairs with get_available_browser_version, which can be called without creating an
// environment first.
inline constexpr const char* browser_version_export = "GetAvailableCoreWebView2BrowserVersionString";

}  // namespace corvix::shell::platform::win32::webview2_declared

// The hand-written WebView2 declarations (webview2_declared.h: the build
// without the SDK, and the stand-in runtime of the tests) against Microsoft's
// SDK header: every interface's IID, and every method the shell names, at the
// same vtable slot with the same parameter sizes. A wrong slot would call
// another method of the real runtime, so a drift here must fail the build's
// tests, not wait for a crash on Windows.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <WebView2.h>

#include "platform/win32/webview2.h"
#include "platform/win32/webview2_declared.h"

namespace {

namespace declared = corvix::shell::platform::win32::webview2_declared;

// The vtable slot of a virtual method, read from its pointer to member: in
// the Itanium C++ ABI that GCC uses (mingw-w64 too), a pointer to a virtual
// member function holds 1 + the method's byte offset in the vtable.
template <class Method>
std::ptrdiff_t slot_of(Method method) {
  struct itanium_member_pointer {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(Method) == sizeof(itanium_member_pointer));
  itanium_member_pointer raw{};
  std::memcpy(&raw, &method, sizeof raw);
  if ((raw.pointer & 1) == 0) return -1;  // not virtual
  return static_cast<std::ptrdiff_t>((raw.pointer - 1) / sizeof(void*));
}

// The sizes of a method's parameters, in order: a parameter of another type
// or width, or one more or less, changes what the callee reads.
template <class Result, class Class, class... Parameters>
std::vector<std::size_t> shape_of(Result (STDMETHODCALLTYPE Class::*)(Parameters...)) {
  return {sizeof(Result), sizeof(Parameters)...};
}
template <class Result, class... Parameters>
std::vector<std::size_t> shape_of(Result (STDAPICALLTYPE*)(Parameters...)) {
  return {sizeof(Result), sizeof(Parameters)...};
}

struct method_row {
  const char* name;
  std::ptrdiff_t declared_slot;
  std::ptrdiff_t sdk_slot;
  std::vector<std::size_t> declared_shape;
  std::vector<std::size_t> sdk_shape;
};

#define METHOD(Interface, Method)                                                              \
  method_row {                                                                                 \
    #Interface "::" #Method, slot_of(&declared::Interface::Method), slot_of(&::Interface::Method), \
        shape_of(&declared::Interface::Method), shape_of(&::Interface::Method)                 \
  }

TEST(WebView2Declarations, EveryInterfaceHasTheSdksIid) {
  struct iid_row {
    const char* name;
    const IID& declared;
    const IID& sdk;
  };
#define IID_ROW(name) iid_row{#name, declared::name::iid, IID_##name},
  const iid_row rows[] = {CORVIX_WEBVIEW2_INTERFACES(IID_ROW)};
#undef IID_ROW
  EXPECT_EQ(std::size(rows), 23u);
  for (const auto& row : rows) {
    EXPECT_TRUE(IsEqualIID(row.declared, row.sdk)) << row.name;
  }
}

TEST(WebView2Declarations, EveryMethodTheShellNamesSitsAtTheSdksSlot) {
  const method_row rows[] = {
      METHOD(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke),
      METHOD(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke),
      METHOD(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke),
      METHOD(ICoreWebView2ExecuteScriptCompletedHandler, Invoke),
      METHOD(ICoreWebView2NavigationStartingEventArgs, get_Uri),
      METHOD(ICoreWebView2NavigationStartingEventArgs, get_NavigationId),
      METHOD(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage),
      METHOD(ICoreWebView2ContentLoadingEventArgs, get_NavigationId),
      METHOD(ICoreWebView2SourceChangedEventArgs, get_IsNewDocument),
      METHOD(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess),
      METHOD(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus),
      METHOD(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId),
      METHOD(ICoreWebView2WebMessageReceivedEventArgs, get_Source),
      METHOD(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson),
      METHOD(ICoreWebView2WebResourceRequest, get_Uri),
      METHOD(ICoreWebView2WebResourceRequestedEventArgs, get_Request),
      METHOD(ICoreWebView2WebResourceRequestedEventArgs, put_Response),
      METHOD(ICoreWebView2NewWindowRequestedEventArgs, get_Uri),
      METHOD(ICoreWebView2NewWindowRequestedEventArgs, put_Handled),
      METHOD(ICoreWebView2NavigationStartingEventHandler, Invoke),
      METHOD(ICoreWebView2ContentLoadingEventHandler, Invoke),
      METHOD(ICoreWebView2SourceChangedEventHandler, Invoke),
      METHOD(ICoreWebView2NavigationCompletedEventHandler, Invoke),
      METHOD(ICoreWebView2WebMessageReceivedEventHandler, Invoke),
      METHOD(ICoreWebView2WebResourceRequestedEventHandler, Invoke),
      METHOD(ICoreWebView2NewWindowRequestedEventHandler, Invoke),
      METHOD(ICoreWebView2, get_Source),
      METHOD(ICoreWebView2, Navigate),
      METHOD(ICoreWebView2, add_NavigationStarting),
      METHOD(ICoreWebView2, add_ContentLoading),
      METHOD(ICoreWebView2, add_SourceChanged),
      METHOD(ICoreWebView2, add_NavigationCompleted),
      METHOD(ICoreWebView2, AddScriptToExecuteOnDocumentCreated),
      METHOD(ICoreWebView2, ExecuteScript),
      METHOD(ICoreWebView2, PostWebMessageAsJson),
      METHOD(ICoreWebView2, add_WebMessageReceived),
      METHOD(ICoreWebView2, add_NewWindowRequested),
      METHOD(ICoreWebView2, add_WebResourceRequested),
      METHOD(ICoreWebView2, AddWebResourceRequestedFilter),
      METHOD(ICoreWebView2Controller, put_IsVisible),
      METHOD(ICoreWebView2Controller, put_Bounds),
      METHOD(ICoreWebView2Controller, MoveFocus),
      METHOD(ICoreWebView2Controller, NotifyParentWindowPositionChanged),
      METHOD(ICoreWebView2Controller, Close),
      METHOD(ICoreWebView2Controller, get_CoreWebView2),
      METHOD(ICoreWebView2Environment, CreateCoreWebView2Controller),
      METHOD(ICoreWebView2Environment, CreateWebResourceResponse),
      METHOD(ICoreWebView2Environment, get_BrowserVersionString),
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_GE(row.declared_slot, 3);  // after IUnknown's three
    EXPECT_EQ(row.declared_slot, row.sdk_slot);
    EXPECT_EQ(row.declared_shape, row.sdk_shape);
  }
}

TEST(WebView2Declarations, TheLoaderExportsHaveTheSdksSignatures) {
  // Types only: the exports are reached through GetProcAddress, never linked.
  using sdk_create_environment = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
  using sdk_browser_version = decltype(&::GetAvailableCoreWebView2BrowserVersionString);
  EXPECT_EQ(shape_of(declared::create_environment_with_options{}),
            shape_of(sdk_create_environment{}));
  EXPECT_EQ(shape_of(declared::get_available_browser_version{}),
            shape_of(sdk_browser_version{}));
}

// The slot reading itself: a method known to sit at slot 5 (Navigate) reads
// as 5, so a broken reading cannot pass the comparisons above by giving both
// sides the same wrong number.
TEST(WebView2Declarations, SlotsReadFromTheVtableLayout) {
  EXPECT_EQ(slot_of(&::IUnknown::AddRef), 1);
  EXPECT_EQ(slot_of(&::IUnknown::Release), 2);
  EXPECT_EQ(slot_of(&::ICoreWebView2::Navigate), 5);
  EXPECT_EQ(slot_of(&::ICoreWebView2Controller::get_CoreWebView2), 25);
}

}  // namespace

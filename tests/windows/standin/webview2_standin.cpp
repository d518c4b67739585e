// A stand-in for the WebView2 loader (WebView2Loader.dll) and the runtime
// behind it, for tests under wine, where no WebView2 Runtime exists. It
// exports the loader's two entry points and implements the interfaces the
// shell declares in src/platform/win32/webview2_declared.h, playing a browser that
// loads every address at once:
//
//   Navigate(uri)  -> NavigationStarting, SourceChanged, ContentLoading,
//                     NavigationCompleted (success), the source becomes uri
//
// CORVIX_STANDIN_WEBVIEW2 picks the runtime's state:
//   (unset), "ok"          a runtime that works as above
//   "missing-runtime"      no runtime installed
//   "failed-environment"   the environment fails to start (E_FAIL)
//
// CORVIX_STANDIN_LOG names a file where each call the shell makes is appended
// as one JSON line ({"call": ..., ...}): scripts added, navigations, web
// message filters, messages posted to the page, responses to requests.
//
// CORVIX_STANDIN_PAGE_CALLS, a JSON array, plays the page side of the bridge
// once the first document has loaded: each entry {"command", "args",
// "from": "top"|"frame", "secret": "launch"|"none"} is posted as a web message
// from the top document (or, "frame", from a document at another address),
// with this launch's secret read from the bridge script the shell added.
// CORVIX_STANDIN_REQUESTS, a JSON array of addresses, is requested through the
// web-resource filters after the first load; each answer is logged.
// CORVIX_STANDIN_FAILED_LOADS, a JSON array of web error statuses, makes the
// first navigations fail, one status each: NavigationStarting, then
// NavigationCompleted unsuccessful with that status, the source unchanged.
// NavigateToString(html) is logged and loads as "about:blank".
#include <windows.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/win32/text.h"
#include "platform/win32/webview2_declared.h"

namespace {

using namespace corvix::shell::platform::win32;
using namespace corvix::shell::platform::win32::webview2_declared;
using json = nlohmann::json;

// Plays the WebView2 loader and runtime inside the test process: the exported creation function
// leads, through completion handlers, to an environment, then a controller, then a web view. Those
// completions and the navigations are queued on later, so the host thread must pump messages for
// them to happen. load raises the navigation events in order and, after the first success, has
// play_page send the scripted messages and requests. Settings come from environment variables,
// where unset and empty look alike, and log_call records what the host does. Objects are COM
// reference counted, with the creator holding the first reference.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Opens, appends and closes for each entry, so lines already written survive if the process ends
// abruptly. Without a log path, or when the file can't be opened, the entry is dropped and the
// caller carries on.
void log_call(json entry) {
  const std::string path = environment("CORVIX_STANDIN_LOG");
  if (path.empty()) return;
  // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw, and the
  // exception would cross a COM call.
  const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // FILE_APPEND_DATA without general write access puts each write at the end of the file, and the
  // sharing flags let a test read the log while the program runs.
  HANDLE file = CreateFileW(to_wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

// Copies into CoTaskMemAlloc memory, because COM callers free returned strings with CoTaskMemFree.
// The extra element carries the terminating null, and a failed allocation gives a null pointer.
LPWSTR co_string(const std::string& utf8) {
  const std::wstring wide = to_wide(utf8);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (out != nullptr) std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, out);
  return out;
}

// Reference counting and QueryInterface for one interface.
template <class Interface>
class object : public Interface {
 public:
  // Answers for IUnknown and the one interface given as the template argument; other ids get a
  // null pointer and E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::iid)) {
      *out = static_cast<Interface*>(this);
      // The returned pointer counts as a new reference, which the caller must release.
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be deleted before the return.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Protected, so outside code can't delete an object directly and has to go through Release;
  // virtual, so that delete runs the derived destructor.
  virtual ~object() = default;

 private:
  // Starts at one: whoever calls new owns that reference and must release it once the object has
  // been handed over.
  std::atomic<ULONG> references_{1};
};

// Fills a placeholder method of the declared interface so that the class is concrete. Because of
// override, a number the interface doesn't declare fails to compile.
#define STANDIN_UNUSED(n) \
  HRESULT STDMETHODCALLTYPE unused_slot_##n() override { return E_NOTIMPL; }

// Work the stand-in does later, on the calling thread's message loop, the way
// the runtime answers asynchronously: a message-only window runs queued jobs.
class later {
 public:
  // Jobs run in the order queued, one per posted message. The window belongs to the thread that
  // makes the first call, so that thread must pump messages, and calls should come from it because
  // the queue has no lock.
  static void run(std::function<void()> job) {
    instance().jobs_.push_back(std::move(job));
    PostMessageW(instance().window_, WM_APP, 0, 0);
  }

 private:
  later() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      // CreateWindowExW sends messages to this procedure while the constructor is still running.
      // They must leave here, before instance(), since re-entering the initialization of the
      // static object is undefined.
      if (message != WM_APP) return DefWindowProcW(hwnd, message, wparam, lparam);
      auto& self = instance();
      if (self.jobs_.empty()) return 0;
      // The job leaves the queue before it runs, so it can queue more work or pump messages itself
      // without being run twice.
      auto job = std::move(self.jobs_.front());
      self.jobs_.pop_front();
      job();
      return 0;
    };
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"corvix-webview2-standin";
    RegisterClassExW(&type);
    window_ = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance,
                              nullptr);
  }
  static later& instance() {
    static later single;
    return single;
  }
  HWND window_ = nullptr;
  std::deque<std::function<void()>> jobs_;
};

// ---- event arguments ----

class navigation_starting final : public object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  // load gives the same id to the content_loading and navigation_completed events that follow,
  // which lets a handler match them to this start.
  navigation_starting(std::string uri, UINT64 id) : uri_(std::move(uri)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  STANDIN_UNUSED(4)
  STANDIN_UNUSED(5)
  STANDIN_UNUSED(6)
  STANDIN_UNUSED(7)
  STANDIN_UNUSED(8)
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  std::string uri_;
  UINT64 id_;
};

// Raised by load on the successful path alone, so it can report a page that is not an error page
// without holding any state.
class content_loading final : public object<ICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit content_loading(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    *error_page = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
};

// load treats each successful navigation as a new document, even when the address differs just by
// its fragment.
class source_changed final : public object<ICoreWebView2SourceChangedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* new_document) override {
    *new_document = TRUE;
    return S_OK;
  }
};

class navigation_completed final : public object<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  // An empty failure means success with status 0. With a failure of 9, get_IsSuccess gives FALSE
  // and get_WebErrorStatus gives 9.
  explicit navigation_completed(UINT64 id, std::optional<int> failure = std::nullopt) : id_(id), failure_(failure) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    *success = failure_ ? FALSE : TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* status) override {
    *status = failure_.value_or(0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
  std::optional<int> failure_;
};

class web_message final : public object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The message must already be serialized JSON, since get_WebMessageAsJson returns it unchanged.
  web_message(std::string source, std::string message) : source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* message) override {
    *message = co_string(message_);
    return S_OK;
  }

 private:
  std::string source_;
  std::string message_;
};

class resource_request final : public object<ICoreWebView2WebResourceRequest> {
 public:
  explicit resource_request(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }

 private:
  std::string uri_;
};

// Keeps what CreateWebResourceResponse was given in public fields, which play_page reads directly
// to log the answer.
class resource_response final : public object<ICoreWebView2WebResourceResponse> {
 public:
  resource_response(int status, std::string headers, std::string body)
      : status_(status), headers_(std::move(headers)), body_(std::move(body)) {}
  int status_;
  std::string headers_;
  std::string body_;
};

class resource_requested final : public object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit resource_requested(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = new resource_request(uri_);
    return S_OK;
  }
  STANDIN_UNUSED(4)
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // The new response gains its reference before the old one loses its own, so setting the same
    // response twice can't destroy it in between.
    if (response != nullptr) response->AddRef();
    if (response_ != nullptr) response_->Release();
    // The cast relies on the response having come from this environment's
    // CreateWebResourceResponse, which makes resource_response objects.
    response_ = static_cast<resource_response*>(response);
    return S_OK;
  }
  // Drops the reference taken in put_Response, so the response must be read before the last
  // Release of these arguments.
  ~resource_requested() override {
    if (response_ != nullptr) response_->Release();
  }
  std::string uri_;
  resource_response* response_ = nullptr;
};

// ---- the web view ----

std::string secret_in(const std::string& script) {
  // Must match the text of the bridge script character for character; a script without it yields
  // an empty result.
  const std::string marker = "const secret = \"";
  const auto at = script.find(marker);
  if (at == std::string::npos) return {};
  const auto end = script.find('"', at + marker.size());
  // For a script starting with const secret = "ab12", at is 0, the marker is 16 characters long
  // and end is 20, so 4 characters are taken.
  return script.substr(at + marker.size(), end - at - marker.size());
}

// Holds one reference to each registered handler until the web view is destroyed. Handlers are
// called in the order they were added.
template <class Handler>
struct handlers {
  std::vector<Handler*> list;
  void add(Handler* handler, event_token* token) {
    handler->AddRef();
    list.push_back(handler);
    // The token is the handler's position counted from one, so the first handler gets 1 and 0 is
    // not handed out.
    if (token != nullptr) token->value = static_cast<std::int64_t>(list.size());
  }
  ~handlers() {
    for (auto* handler : list) handler->Release();
  }
};

// Slot numbers follow the interface's method order, counted from 3 after the three of IUnknown:
// get_Source is 4, Navigate 5, and the next placeholder 8.
class web_view final : public object<ICoreWebView2> {
 public:
  STANDIN_UNUSED(3)
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Copied now because the job runs after this call has returned, when the caller's string may
    // be gone.
    const std::string address = to_utf8(uri);
    log_call({{"call", "Navigate"}, {"uri", address}});
    // Keeps the view alive until the queued job has run, even if the host releases it first; the
    // job ends with the matching Release.
    AddRef();
    later::run([this, address] {
      load(address);
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    log_call({{"call", "NavigateToString"}, {"html", to_utf8(html)}});
    AddRef();
    later::run([this] {
      // load gives this address all the usual events but exempts it from the scripted failures, so
      // showing an error page doesn't use one up.
      load("about:blank");
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   event_token* token) override {
    starting_.add(handler, token);
    return S_OK;
  }
  STANDIN_UNUSED(8)
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               event_token* token) override {
    loading_.add(handler, token);
    return S_OK;
  }
  STANDIN_UNUSED(10)
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                              event_token* token) override {
    source_changed_.add(handler, token);
    return S_OK;
  }
  STANDIN_UNUSED(12)
  STANDIN_UNUSED(13)
  STANDIN_UNUSED(14)
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    event_token* token) override {
    completed_.add(handler, token);
    return S_OK;
  }
  STANDIN_UNUSED(16)
  STANDIN_UNUSED(17)
  STANDIN_UNUSED(18)
  STANDIN_UNUSED(19)
  STANDIN_UNUSED(20)
  STANDIN_UNUSED(21)
  STANDIN_UNUSED(22)
  STANDIN_UNUSED(23)
  STANDIN_UNUSED(24)
  STANDIN_UNUSED(25)
  STANDIN_UNUSED(26)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    const std::string text = to_utf8(script);
    log_call({{"call", "AddScriptToExecuteOnDocumentCreated"}, {"script", text}});
    // The first script containing the marker supplies the secret. Scripts without it leave the
    // field empty, so later ones are still searched, and once found it is not replaced.
    if (secret_.empty()) secret_ = secret_in(text);
    const std::string id = std::to_string(++scripts_);
    if (handler != nullptr) {
      // The handler is optional. When given, it is held until the queued job has reported the
      // script's id, "1" for the first script.
      handler->AddRef();
      later::run([handler, id] {
        handler->Invoke(S_OK, to_wide(id).c_str());
        handler->Release();
      });
    }
    return S_OK;
  }
  STANDIN_UNUSED(28)
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) override {
    // The script is recorded but not run, and the completion handler is not invoked.
    log_call({{"call", "ExecuteScript"}, {"script", to_utf8(script)}});
    return S_OK;
  }
  STANDIN_UNUSED(30)
  STANDIN_UNUSED(31)
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
    // Parsing puts the message into the log as nested JSON instead of an escaped string. Malformed
    // text becomes a discarded value, as exceptions are turned off.
    log_call({{"call", "PostWebMessageAsJson"}, {"message", json::parse(to_utf8(message), nullptr, false)}});
    return S_OK;
  }
  STANDIN_UNUSED(33)
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   event_token* token) override {
    messages_.add(handler, token);
    return S_OK;
  }
  STANDIN_UNUSED(35)
  STANDIN_UNUSED(36)
  STANDIN_UNUSED(37)
  STANDIN_UNUSED(38)
  STANDIN_UNUSED(39)
  STANDIN_UNUSED(40)
  STANDIN_UNUSED(41)
  STANDIN_UNUSED(42)
  STANDIN_UNUSED(43)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   event_token* token) override {
    // Registration succeeds and the handler is held, but neither load nor play_page raises this
    // event.
    new_window_.add(handler, token);
    return S_OK;
  }
  STANDIN_UNUSED(45)
  STANDIN_UNUSED(46)
  STANDIN_UNUSED(47)
  STANDIN_UNUSED(48)
  STANDIN_UNUSED(49)
  STANDIN_UNUSED(50)
  STANDIN_UNUSED(51)
  STANDIN_UNUSED(52)
  STANDIN_UNUSED(53)
  STANDIN_UNUSED(54)
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     event_token* token) override {
    resources_.add(handler, token);
    return S_OK;
  }
  STANDIN_UNUSED(56)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) override {
    // Filters are logged but not applied: play_page offers each listed address to the resource
    // handlers whatever was registered here.
    log_call({{"call", "AddWebResourceRequestedFilter"}, {"uri", to_utf8(uri)}, {"context", context}});
    return S_OK;
  }

 private:
  // The status the next navigation fails with, if any is left to fail.
  std::optional<int> next_failure() {
    // The list is read again for each navigation, and failed_ remembers the position in it. An
    // unset variable or malformed JSON isn't an array, so nothing fails.
    const auto statuses = json::parse(environment("CORVIX_STANDIN_FAILED_LOADS"), nullptr, false);
    // An entry that isn't an integer ends the failures for good, since failed_ doesn't move past
    // it.
    if (!statuses.is_array() || failed_ >= statuses.size() || !statuses[failed_].is_number_integer()) {
      return std::nullopt;
    }
    // With [9, 12], the first navigation takes 9, the second 12, and the third finds failed_ at 2
    // and succeeds.
    return statuses[failed_++].get<int>();
  }

  // Runs one navigation from start to end, calling handlers directly, so each event is fully
  // handled before the next. The order matters to hosts that follow a navigation by its events.
  void load(const std::string& address) {
    const UINT64 id = ++navigation_;
    for (auto* h : starting_.list) {
      // Each handler gets its own arguments object, released right after the call; a handler that
      // wants to keep it must add a reference.
      auto* args = new navigation_starting(address, id);
      h->Invoke(this, args);
      args->Release();
    }
    // Decided after NavigationStarting, which failed loads raise too. The address test comes first
    // so that about:blank doesn't consume a status.
    if (const auto failure = address == "about:blank" ? std::nullopt : next_failure()) {
      for (auto* h : completed_.list) {
        auto* args = new navigation_completed(id, failure);
        h->Invoke(this, args);
        args->Release();
      }
      // Leaves source_ and page_played_ untouched, so the page side still waits for the first load
      // that succeeds.
      return;
    }
    // Set before the events below, so a handler calling get_Source already sees the new address.
    source_ = address;
    for (auto* h : source_changed_.list) {
      auto* args = new source_changed();
      h->Invoke(this, args);
      args->Release();
    }
    for (auto* h : loading_.list) {
      auto* args = new content_loading(id);
      h->Invoke(this, args);
      args->Release();
    }
    for (auto* h : completed_.list) {
      auto* args = new navigation_completed(id);
      h->Invoke(this, args);
      args->Release();
    }
    if (!page_played_) {
      // Set before playing, because handlers run inside play_page and one that pumps messages
      // could bring in another load.
      page_played_ = true;
      play_page();
    }
  }

  // The page side, once: bridge calls and local-protocol requests.
  void play_page() {
    const auto calls = json::parse(environment("CORVIX_STANDIN_PAGE_CALLS"), nullptr, false);
    // Numbers the calls from 1 in list order, so a logged reply can be matched to the entry that
    // caused it.
    std::uint64_t reply = 0;
    if (calls.is_array()) {
      for (const auto& call : calls) {
        json message = {{"command", call.value("command", "")}, {"args", call.value("args", json::object())},
                        {"reply", ++reply}};
        // Any value other than "launch" leaves the field out altogether, which plays a page that
        // doesn't know the secret.
        if (call.value("secret", "launch") == "launch") message["secret"] = secret_;
        // Read for each call, so a top-level message carries the current address, even if an
        // earlier handler caused a change.
        const std::string from = call.value("from", "top") == "frame" ? "https://frame.example/inner" : source_;
        for (auto* h : messages_.list) {
          auto* args = new web_message(from, message.dump());
          h->Invoke(this, args);
          args->Release();
        }
      }
    }
    const auto requests = json::parse(environment("CORVIX_STANDIN_REQUESTS"), nullptr, false);
    if (!requests.is_array()) return;
    for (const auto& address : requests) {
      // One arguments object is shared by all handlers of an address, so the last response set is
      // the one logged.
      auto* args = new resource_requested(address.get<std::string>());
      for (auto* h : resources_.list) h->Invoke(this, args);
      json answer = {{"call", "resource"}, {"uri", args->uri_}};
      // When no handler answers, the log line has just the address, without a status.
      if (args->response_ != nullptr) {
        answer["status"] = args->response_->status_;
        answer["headers"] = args->response_->headers_;
        answer["bytes"] = args->response_->body_.size();
        // The log keeps the first 200 bytes, while bytes holds the full size: a 5000-byte body
        // logs 5000 and its first 200. A character cut in half there is replaced in log_call.
        answer["body"] = args->response_->body_.substr(0, 200);
      }
      log_call(answer);
      // Comes last because it destroys the response the lines above read, unless someone else
      // holds it.
      args->Release();
    }
  }

  std::string source_ = "about:blank";
  std::string secret_;
  UINT64 navigation_ = 0;
  std::size_t failed_ = 0;  // navigations failed so far
  int scripts_ = 0;
  bool page_played_ = false;
  handlers<ICoreWebView2NavigationStartingEventHandler> starting_;
  handlers<ICoreWebView2ContentLoadingEventHandler> loading_;
  handlers<ICoreWebView2SourceChangedEventHandler> source_changed_;
  handlers<ICoreWebView2NavigationCompletedEventHandler> completed_;
  handlers<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  handlers<ICoreWebView2WebResourceRequestedEventHandler> resources_;
};

// Owns the first reference to its web view. A host that got the view from get_CoreWebView2 holds a
// reference of its own, so the view can outlive the controller.
class controller final : public object<ICoreWebView2Controller> {
 public:
  controller() : view_(new web_view()) {}
  ~controller() override { view_->Release(); }
  STANDIN_UNUSED(3)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
  STANDIN_UNUSED(5)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    // Logs the size, not the position: left 10 and right 810 give a width of 800.
    log_call({{"call", "put_Bounds"}, {"width", bounds.right - bounds.left}, {"height", bounds.bottom - bounds.top}});
    return S_OK;
  }
  STANDIN_UNUSED(7)
  STANDIN_UNUSED(8)
  STANDIN_UNUSED(9)
  STANDIN_UNUSED(10)
  STANDIN_UNUSED(11)
  HRESULT STDMETHODCALLTYPE MoveFocus(int) override { return S_OK; }
  STANDIN_UNUSED(13)
  STANDIN_UNUSED(14)
  STANDIN_UNUSED(15)
  STANDIN_UNUSED(16)
  STANDIN_UNUSED(17)
  STANDIN_UNUSED(18)
  STANDIN_UNUSED(19)
  STANDIN_UNUSED(20)
  STANDIN_UNUSED(21)
  STANDIN_UNUSED(22)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Closing is only recorded; the view goes away when its references do.
    log_call({{"call", "Close"}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** result) override {
    view_->AddRef();
    *result = view_;
    return S_OK;
  }

 private:
  web_view* view_;
};

class environment_object final : public object<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // A handle value would differ between runs, so the log says whether the parent was a live
    // window at the time of the call.
    log_call({{"call", "CreateCoreWebView2Controller"}, {"parent", IsWindow(parent) != FALSE}});
    handler->AddRef();
    later::run([handler] {
      auto* created = new controller();
      handler->Invoke(S_OK, created);
      // Drops the creator's reference, so the controller lives on only if the handler added its
      // own.
      created->Release();
      handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    std::string body;
    if (content != nullptr) {
      // The size from Stat sets the buffer before reading; STATFLAG_NONAME avoids a name string
      // that would have to be freed.
      STATSTG stat{};
      content->Stat(&stat, STATFLAG_NONAME);
      body.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
      // Whoever filled the stream may have left its position at the end, where a read would return
      // nothing.
      LARGE_INTEGER start{};
      content->Seek(start, STREAM_SEEK_SET, nullptr);
      ULONG read = 0;
      content->Read(body.data(), static_cast<ULONG>(body.size()), &read);
      // Trims the buffer to what was actually read, so a short read leaves no zero bytes at the
      // end.
      body.resize(read);
    }
    *response = new resource_response(status, to_utf8(headers != nullptr ? headers : L""), std::move(body));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    *version = co_string("0.0.0.0-standin");
    return S_OK;
  }
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR, LPWSTR* version) {
  // The null version and the file-not-found code together play a machine without the runtime.
  // Otherwise the caller owns the returned string.
  if (environment("CORVIX_STANDIN_WEBVIEW2") == "missing-runtime") {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = co_string("0.0.0.0-standin");
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, IUnknown*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Logged before the state is looked at, so attempts that fail appear in the log too.
  log_call({{"call", "CreateCoreWebView2EnvironmentWithOptions"},
            {"userDataFolder", user_data_folder != nullptr ? to_utf8(user_data_folder) : ""}});
  const std::string state = environment("CORVIX_STANDIN_WEBVIEW2");
  // A missing runtime fails the call itself and the handler is never invoked, whereas
  // "failed-environment" returns S_OK here and delivers E_FAIL through the handler later.
  if (state == "missing-runtime") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  handler->AddRef();
  // The state is captured by value, so a change to the variable before the job runs has no effect
  // on it.
  later::run([handler, failed = state == "failed-environment"] {
    if (failed) {
      handler->Invoke(E_FAIL, nullptr);
    } else {
      auto* created = new environment_object();
      handler->Invoke(S_OK, created);
      created->Release();
    }
    handler->Release();
  });
  return S_OK;
}

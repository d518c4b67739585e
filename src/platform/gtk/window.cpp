/*
 * Puts one web view in one top-level GTK window and keeps track of where its page stands.
 * Addresses go through queue_load, which starts at most one load per turn of the event loop;
 * WebKit's signals then move the pending flag, the committed address and the document number in
 * page_. A failed load is sorted into a cause and offered to the load_failed callback. Closing the
 * window clears widget_ and view_, and the public methods check these before using GTK, so a
 * gtk_window can outlive its widgets. The signal, timer and idle callbacks hold a plain pointer to
 * the object.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/gtk/backend.h"
#include "platform/gtk/compat.h"
#include "platform/test_events.h"

namespace corvix::shell::platform::gtk {
namespace {

// The GTK and WebKit getters used here may return null, and building a std::string from null is
// undefined.
std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// What a failed top-level load tells the user, or nothing for loads that did
// not fail for want of the service: replaced by a newer load, stopped, turned
// into a download or refused by policy.
std::optional<load_failure> classify(const GError* failure, bool certificate_refused) {
  // The tests run from specific to general, and their order matters: the first match wins.
  if (failure == nullptr) return load_failure::other;
  if (g_error_matches(failure, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED) || failure->domain == WEBKIT_POLICY_ERROR ||
      failure->domain == WEBKIT_PLUGIN_ERROR || failure->domain == WEBKIT_DOWNLOAD_ERROR) {
    return std::nullopt;
  }
  // The mark counts even when the error itself has another domain, so it is tested before the
  // general network cases below.
  if (certificate_refused || failure->domain == G_TLS_ERROR) return load_failure::certificate;
  // Must stay ahead of the next test, which takes every remaining G_IO_ERROR. An unreachable host
  // gives no_network here, while a refused connection falls through to not_answering.
  if (failure->domain == G_RESOLVER_ERROR || g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
      g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE)) {
    return load_failure::no_network;
  }
  if (failure->domain == G_IO_ERROR || g_error_matches(failure, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT) ||
      g_error_matches(failure, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED)) {
    return load_failure::not_answering;
  }
  return load_failure::other;
}

}  // namespace

// The options are moved into options_ first, so the body must read options_; the parameter is
// already emptied.
gtk_window::gtk_window(WebKitWebContext* context, window_options options, std::function<void()> on_destroyed)
    : options_(std::move(options)), on_destroyed_(std::move(on_destroyed)) {
  WebKitUserContentManager* content =
      make_content_manager(options_.document_start_scripts, options_.bridge_channel, options_.bridge);
  // Built with g_object_new because the context and the content manager are both set at
  // construction.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       nullptr));
  g_object_unref(content);  // the web view holds it now

  widget_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget_);
  gtk_window_set_title(window, options_.title.c_str());
  gtk_window_set_default_size(window, options_.inner_size.width, options_.inner_size.height);
  gtk_compat::set_min_inner_size(window, options_.min_inner_size.width, options_.min_inner_size.height);
  if (options_.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // The container takes over the new view's floating reference. view_ is therefore a borrowed
  // pointer that is valid only as long as the window widget.
  gtk_container_add(GTK_CONTAINER(widget_), GTK_WIDGET(view_));

  // Connected before the first load is queued, so no event of that load is missed.
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(widget_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(widget_, "destroy", G_CALLBACK(on_destroy), this);

  gtk_widget_show_all(widget_);
  gtk_window_present(window);
  report_test_event("window-created", {{"label", options_.label}, {"title", options_.title}});
#if defined(CORVIX_TEST_EVENTS)
  if (const char* probe = std::getenv("CORVIX_TEST_PAGE_PROBE"); probe != nullptr && *probe != '\0') {
    start_page_probe(probe);
  }
#endif
  // Queued rather than loaded at once: a navigate() call in the same turn replaces this address
  // instead of racing it.
  queue_load(options_.address);
}

// Destroying the widget emits "destroy", so on_destroy and on_destroyed_ run from here while the
// members still exist. After the user has closed the window widget_ is null and nothing is
// destroyed twice.
gtk_window::~gtk_window() {
#if defined(CORVIX_TEST_EVENTS)
  stop_page_probe();
#endif
  cancel_queued_load();
  if (widget_ != nullptr) gtk_widget_destroy(widget_);
}

#if defined(CORVIX_TEST_EVENTS)
void gtk_window::start_page_probe(std::string expression) {
  probe_expression_ = std::move(expression);
  probe_cancel_ = g_cancellable_new();
  probe_timer_ = g_timeout_add(200, on_probe_tick, this);
}

// May be called repeatedly: on_destroy and the destructor both do so, and the cleared id and
// pointer turn the second call into a no-op.
void gtk_window::stop_page_probe() {
  if (probe_timer_ != 0) g_source_remove(probe_timer_);
  probe_timer_ = 0;
  if (probe_cancel_ != nullptr) {
    // A pending evaluation ends with G_IO_ERROR_CANCELLED and touches nothing.
    g_cancellable_cancel(probe_cancel_);
    g_object_unref(probe_cancel_);
    probe_cancel_ = nullptr;
  }
}

gboolean gtk_window::on_probe_tick(gpointer data) {
  auto* self = static_cast<gtk_window*>(data);
  // One evaluation at a time: a page slower than the 200 ms timer skips ticks instead of piling up
  // scripts. The timer itself keeps running.
  if (self->view_ == nullptr || self->probe_running_ || self->page_.navigation_pending) return G_SOURCE_CONTINUE;
  self->probe_running_ = true;
  // Exceptions thrown by the expression become a probeError object, and JSON.stringify makes the
  // result a string: a title of Home arrives as "Home" with its quotes. An expression that yields
  // undefined gives no string and is ignored later.
  const std::string script = "JSON.stringify((() => { try { return (" + self->probe_expression_ +
                             "); } catch (e) { return { probeError: String(e) }; } })())";
  webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, self->probe_cancel_, on_probe_result, self);
  return G_SOURCE_CONTINUE;
}

void gtk_window::on_probe_result(GObject* view, GAsyncResult* outcome, gpointer data) {
  GError* failure = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), outcome, &failure);
  // Tested before data is used, because after a cancellation the gtk_window may already be
  // deleted.
  if (failure != nullptr && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(failure);
    return;  // the window is gone
  }
  auto* self = static_cast<gtk_window*>(data);
  self->probe_running_ = false;
  std::string text;
  if (value != nullptr && jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw != nullptr ? raw : "";
    g_free(raw);
  }
  if (value != nullptr) g_object_unref(value);
  if (failure != nullptr) g_error_free(failure);
  // Empty means the evaluation failed or gave no string. Repeated values are dropped, so an event
  // marks a change.
  if (text.empty() || text == self->probe_last_) return;
  self->probe_last_ = text;
  // With exceptions turned off, text that is not valid JSON gives a discarded value instead of
  // throwing inside a C callback.
  report_test_event("page-probe", {{"uri", self->page_.committed_address},
                                   {"value", nlohmann::json::parse(text, nullptr, false)}});
}
#endif

// Success means only that the load is queued; a later failure is reported through on_load_failed.
result<void> gtk_window::navigate(std::string_view address) {
  if (view_ == nullptr) return error{"the window is closed"};
  report_test_event("navigate", {{"address", std::string(address)}});
  queue_load(std::string(address));
  return ok();
}

void gtk_window::queue_load(std::string address) {
  // The page on screen is about to be replaced: bridge calls wait for the new one.
  page_.navigation_pending = true;
  // True only when no address was waiting, so a turn has one idle source. Asking for A and then B
  // schedules once, overwrites A, and on_queued_load opens B.
  if (queued_.request(std::move(address))) {
    queued_load_ = g_idle_add_full(G_PRIORITY_DEFAULT, on_queued_load, this, nullptr);
  }
}

gboolean gtk_window::on_queued_load(gpointer data) {
  auto* self = static_cast<gtk_window*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise
  // cancel_queued_load would try to remove a source that no longer exists.
  self->queued_load_ = 0;
  const auto address = self->queued_.start();
  if (self->view_ != nullptr && address) webkit_web_view_load_uri(self->view_, address->c_str());
  // From here on the web view's load events keep the flag, as for any load.
  self->page_.navigation_pending = self->provisional_loads_ > 0;
  return G_SOURCE_REMOVE;
}

// The source and the address must go together. An address left waiting would make the next
// request() return false, and no load would be scheduled again.
void gtk_window::cancel_queued_load() {
  if (queued_load_ != 0) g_source_remove(queued_load_);
  queued_load_ = 0;
  queued_.cancel();
}

result<void> gtk_window::show() {
  if (widget_ == nullptr) return error{"the window is closed"};
  // Showing maps a hidden window; it never de-iconifies a minimised one.
  if (!gtk_widget_get_visible(widget_)) gtk_widget_show(widget_);
  return ok();
}

result<void> gtk_window::set_focus() {
  if (widget_ == nullptr) return error{"the window is closed"};
  // A hidden, minimised or already active window is left alone, and that counts as success.
  if (!gtk_widget_get_visible(widget_) || minimized() || gtk_window_is_active(GTK_WINDOW(widget_))) return ok();
  report_test_event("present", {{"label", options_.label}});
  gtk_compat::present_with_activation(GTK_WINDOW(widget_));
  return ok();
}

bool gtk_window::minimized() const { return (window_state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }

int gtk_window::scale() const { return widget_ != nullptr ? gtk_widget_get_scale_factor(widget_) : 1; }

// A closed window gives the default state. GDK measures in logical pixels, so each position and
// size is multiplied by the scale factor: a width of 800 at factor 2 is reported as 1600.
window_state gtk_window::state() const {
  window_state s;
  if (widget_ == nullptr) return s;
  GtkWindow* window = GTK_WINDOW(widget_);
  const int factor = scale();
  s.title = text_or_empty(gtk_window_get_title(window));
  s.scale_factor = factor;
  // There is no GdkWindow until the widget is realised; positions and sizes then stay zero.
  if (GdkWindow* surface = gtk_widget_get_window(widget_)) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(surface, &x, &y);
    s.inner_position = {x * factor, y * factor};
    s.inner_size = {gdk_window_get_width(surface) * factor, gdk_window_get_height(surface) * factor};
    GdkRectangle frame{};
    // The frame includes the window manager's decorations, unlike the origin and size read above.
    gdk_window_get_frame_extents(surface, &frame);
    s.outer_position = {frame.x * factor, frame.y * factor};
    s.outer_size = {frame.width * factor, frame.height * factor};
  }
  s.theme = gtk_compat::prefers_dark_theme() ? "dark" : "light";
  s.visible = gtk_widget_get_visible(widget_);
  s.focused = gtk_window_is_active(window);
  s.enabled = gtk_widget_get_sensitive(widget_);
  s.maximized = gtk_window_is_maximized(window);
  s.minimized = minimized();
  s.fullscreen = (window_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  // Follows resizable because toggle_maximize refuses to maximise a window of fixed size.
  s.maximizable = s.resizable;
  s.minimizable = true;
  s.closable = gtk_window_get_deletable(window);
  s.always_on_top = (window_state_ & GDK_WINDOW_STATE_ABOVE) != 0;
  return s;
}

std::optional<monitor> gtk_window::current_monitor() const {
  if (widget_ == nullptr) return std::nullopt;
  GdkWindow* surface = gtk_widget_get_window(widget_);
  if (surface == nullptr) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(surface);
  GdkMonitor* found = gdk_display_get_monitor_at_window(display, surface);
  if (found == nullptr) return std::nullopt;
  // A GdkMonitor does not carry its index, so the list is searched for the same pointer to give
  // describe_monitor its position.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == found) return describe_monitor(found, i);
  }
  return describe_monitor(found, 0);
}

result<void> gtk_window::toggle_maximize() {
  if (widget_ == nullptr) return error{"the window is closed"};
  GtkWindow* window = GTK_WINDOW(widget_);
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else if (gtk_window_get_resizable(window)) {
    gtk_window_maximize(window);
  }
  return ok();
}

// Translates the view's top left corner into the window's coordinates, then scales it: an offset
// of 40 at factor 2 gives 80.
physical_position gtk_window::web_view_position() const {
  if (view_ == nullptr || widget_ == nullptr) return {};
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view_), widget_, 0, 0, &x, &y);
  return {x * scale(), y * scale()};
}

physical_size gtk_window::web_view_size() const {
  if (view_ == nullptr) return {};
  return {gtk_widget_get_allocated_width(GTK_WIDGET(view_)) * scale(),
          gtk_widget_get_allocated_height(GTK_WIDGET(view_)) * scale()};
}

// The failed address stays the page's address: reloading the error page (its
// "Try again") loads the address again.
void gtk_window::show_error_page(const std::string& html, const std::string& address) {
  if (view_ == nullptr) return;
  webkit_web_view_load_alternate_html(view_, html.c_str(), address.c_str(), nullptr);
}

void gtk_window::run_script(std::string_view script) {
  if (view_ == nullptr) return;
  // The length is passed explicitly because a string_view need not end in a null character.
  // Without a callback, script errors are dropped along with the result.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Navigation state as the bridge needs it. A load that starts makes the page
// pending until a document commits; a provisional load that fails (or is
// cancelled by a newer one) ends its own pendency only. The counter copes
// with both orders in which WebKit reports a superseded load.
void gtk_window::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<gtk_window*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A mark left by an earlier load must not turn this one's failure into a certificate error.
      self->tls_failure_ = false;
      // If B replaces A, the count goes 1, 2, then 1 when A fails, so the page stays pending until
      // B commits. If A's failure comes first, it goes 1, 0, 1.
      ++self->provisional_loads_;
      self->page_.navigation_pending = true;
      report_test_event("load-started", {{"uri", text_or_empty(webkit_web_view_get_uri(view))}});
      break;
    // A redirect continues the same provisional load, so the count stays as it is.
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      // Reset rather than decremented: the commit settles the navigation whatever the count was.
      self->provisional_loads_ = 0;
      self->page_.navigation_pending = false;
      self->page_.committed_address = text_or_empty(webkit_web_view_get_uri(view));
      ++self->page_.document;
      report_test_event("load-committed", {{"uri", self->page_.committed_address}});
      break;
    case WEBKIT_LOAD_FINISHED: {
      std::string mime;
      if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view)) {
        if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
          mime = text_or_empty(webkit_uri_response_get_mime_type(response));
        }
      }
      report_test_event("load-finished", {{"uri", text_or_empty(webkit_web_view_get_uri(view))},
                                          {"mime", mime},
                                          {"title", text_or_empty(webkit_web_view_get_title(view))}});
      break;
    }
  }
}

gboolean gtk_window::on_load_failed(WebKitWebView*, WebKitLoadEvent event, const char* uri, GError* failure,
                                    gpointer data) {
  auto* self = static_cast<gtk_window*>(data);
  // A load that has committed was already taken off the count, so only earlier failures lower it,
  // and never below zero.
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED && self->provisional_loads_ > 0) {
    self->page_.navigation_pending = --self->provisional_loads_ > 0;
  }
  report_test_event("load-failed", {{"uri", text_or_empty(uri)}, {"error", failure ? failure->message : ""}});
  // Reads the mark and clears it in one step, so it explains this failure alone.
  const auto why = classify(failure, std::exchange(self->tls_failure_, false));
  // Not when a newer load is on its way: its outcome decides what shows.
  if (!why || !self->options_.load_failed || self->provisional_loads_ > 0 || self->queued_.waiting()) return FALSE;
  self->options_.load_failed(text_or_empty(uri), *why);
  return TRUE;  // the error page is shown instead of the web view's own
}

// WebKit reports a refused certificate here first, then as a plain load
// failure, which tells the cause by this mark.
gboolean gtk_window::on_load_failed_with_tls_errors(WebKitWebView*, const char*, GTlsCertificate*,
                                                    GTlsCertificateFlags, gpointer data) {
  static_cast<gtk_window*>(data)->tls_failure_ = true;
  return FALSE;
}

// Same-document navigations (history.pushState, fragments) change the address
// without a load; they stay on the same origin, so the committed address
// simply follows.
void gtk_window::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<gtk_window*>(data);
  // While a load is pending the web view may already show the new address although the old
  // document is still there; taking it would credit that document with an address it does not
  // have. An empty address means no document is committed, and it must stay empty.
  if (self->page_.navigation_pending || self->page_.committed_address.empty()) return;
  self->page_.committed_address = text_or_empty(webkit_web_view_get_uri(view));
}

// The page is gone with its process: nothing may call until a new document
// commits.
void gtk_window::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<gtk_window*>(data);
  self->page_.committed_address.clear();
  self->page_.navigation_pending = false;
  self->provisional_loads_ = 0;
  // The number changes without a commit, so anything that remembers the old one can tell its
  // document is gone.
  ++self->page_.document;
  report_test_event("web-process-terminated");
}

gboolean gtk_window::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // new_window_state holds the full set of flags, not just the changed ones, so it replaces the
  // stored value.
  static_cast<gtk_window*>(data)->window_state_ = event->new_window_state;
  return FALSE;
}

// Runs when the user closes the window and when the destructor destroys it.
void gtk_window::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<gtk_window*>(data);
#if defined(CORVIX_TEST_EVENTS)
  self->stop_page_probe();
#endif
  self->cancel_queued_load();
  // Cleared before on_destroyed_ is called, so a callback that uses this object finds it closed
  // and does not reach dying widgets.
  self->widget_ = nullptr;
  self->view_ = nullptr;
  self->page_ = {};
  if (self->on_destroyed_) self->on_destroyed_();
}

}  // namespace corvix::shell::platform::gtk

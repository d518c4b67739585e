// The GTK 3 + WebKitGTK 4.1 backend of the platform layer. Each facility has
// its own file: toolkit.cpp (start, loop, screens, directories), window.cpp
// (the window and its web view), bridge_transport.cpp (page scripts and the
// message channel), uri_scheme.cpp (the local protocol), single_instance.cpp.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/load_coalescer.h"
#include "platform/platform.h"

namespace corvix::shell::platform::gtk {

class gtk_window final : public app_window {
 public:
  // Creates the window with its web view in `context`, shows it and starts
  // loading options.address. `on_destroyed` runs once the window is gone.
  gtk_window(WebKitWebContext* context, window_options options, std::function<void()> on_destroyed);
  ~gtk_window() override;
  gtk_window(const gtk_window&) = delete;
  gtk_window& operator=(const gtk_window&) = delete;

  // shell::window
  result<void> navigate(std::string_view address) override;
  result<void> show() override;
  result<void> set_focus() override;

  // app_window
  [[nodiscard]] const std::string& label() const override { return options_.label; }
  [[nodiscard]] window_state state() const override;
  [[nodiscard]] std::optional<monitor> current_monitor() const override;
  result<void> toggle_maximize() override;
  [[nodiscard]] physical_position web_view_position() const override;
  [[nodiscard]] physical_size web_view_size() const override;
  [[nodiscard]] page_state page() const override { return page_; }
  void run_script(std::string_view script) override;
  void show_error_page(const std::string& html, const std::string& address) override;

  [[nodiscard]] bool destroyed() const noexcept { return widget_ == nullptr; }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* failure,
                                 gpointer self);
  static gboolean on_load_failed_with_tls_errors(WebKitWebView* view, const char* uri, GTlsCertificate*,
                                                 GTlsCertificateFlags, gpointer self);
  static void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  // Loads asked for in one turn of the event loop start at its end, newest
  // only (see load_coalescer.h).
  void queue_load(std::string address);
  static gboolean on_queued_load(gpointer self);
  void cancel_queued_load();

  [[nodiscard]] bool minimized() const;
  [[nodiscard]] int scale() const;

#if defined(CORVIX_TEST_EVENTS)
  // Development builds: CORVIX_TEST_PAGE_PROBE names a script expression that
  // is evaluated in the page every 200 ms; each new value is reported as a
  // "page-probe" test event, so the end-to-end tests can read what the page
  // shows.
  void start_page_probe(std::string expression);
  void stop_page_probe();
  static gboolean on_probe_tick(gpointer self);
  static void on_probe_result(GObject* view, GAsyncResult* outcome, gpointer self);
  std::string probe_expression_;
  std::string probe_last_;
  guint probe_timer_ = 0;
  GCancellable* probe_cancel_ = nullptr;
  bool probe_running_ = false;
#endif

  window_options options_;
  std::function<void()> on_destroyed_;
  GtkWidget* widget_ = nullptr;  // the GtkWindow; null once destroyed
  WebKitWebView* view_ = nullptr;
  page_state page_;
  int provisional_loads_ = 0;  // loads started and neither committed nor failed
  load_coalescer queued_;  // the newest load asked for in this turn
  guint queued_load_ = 0;  // the idle source that starts it
  bool tls_failure_ = false;  // the failing load's certificate was refused
  GdkWindowState window_state_ = static_cast<GdkWindowState>(0);
};

// Adds the document-start scripts (top frame only) to a fresh content
// manager and connects its message channel to `receiver`.
WebKitUserContentManager* make_content_manager(const std::vector<std::string>& scripts, const std::string& channel,
                                               bridge_receiver receiver);

// Registers a local protocol on `context`, answered by `handler` (which must
// outlive the context), and marks it secure.
void register_local_scheme(WebKitWebContext* context, const std::string& scheme, const scheme_handler* handler);

// A monitor in physical pixels.
monitor describe_monitor(GdkMonitor* gdk_monitor, int index);

}  // namespace corvix::shell::platform::gtk

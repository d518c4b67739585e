// The toolkit: GTK's start and main loop, the one WebKit web context (profile
// folders, local protocol, development trust), the windows, and the screen and
// folder queries.
#include <map>
#include <vector>

#include "platform/gtk/backend.h"
#include "platform/window_registry.h"

namespace corvix::shell::platform {
namespace gtk {
namespace {

// Folds null and "" into "no value", so callers of directory() never get an empty path.
std::optional<std::string> existing_text(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::string(text);
}

// Owns the web context, the scheme handlers and the windows, and drives the main loop. start()
// comes first: it creates context_, which register_scheme and trust_certificate_for_host pass on
// unchecked, while create_window answers an error without it. Everything here belongs to the
// thread that runs GTK.
class gtk_toolkit final : public toolkit {
 public:
  explicit gtk_toolkit(toolkit_options options) : options_(std::move(options)) {}

  ~gtk_toolkit() override {
    // Windows go first, while the context they were created in and the members their close
    // callback uses still exist. schemes_ is destroyed after this body, so the handlers outlast
    // the reference dropped below.
    windows_.clear();
    if (context_ != nullptr) g_object_unref(context_);
  }

  result<void> start() override {
    // The program's names come first: GTK reads them when it opens the
    // display (window class) and WebKit when it names its processes.
    g_set_prgname(options_.application_id.c_str());
    g_set_application_name(options_.application_name.c_str());
    // The checking form reports a missing display to the caller, where gtk_init would end the
    // process.
    if (!gtk_init_check(nullptr, nullptr)) return error{"cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)"};
    context_ = make_web_context();
    return ok();
  }

  [[nodiscard]] std::string version() const override {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
           "." + std::to_string(webkit_get_micro_version());
  }

  void register_scheme(const std::string& scheme, scheme_handler handler) override {
    // The handler gets its own heap allocation because register_local_scheme receives a plain
    // pointer to it; ownership stays in schemes_.
    auto& stored = schemes_[scheme] = std::make_unique<scheme_handler>(std::move(handler));
    register_local_scheme(context_, scheme, stored.get());
  }

  result<void> trust_certificate_for_host(const std::string& pem_path, const std::string& host) override {
    GError* failure = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(pem_path.c_str(), &failure);
    if (certificate == nullptr) {
      std::string message = failure != nullptr ? failure->message : "unreadable certificate";
      g_clear_error(&failure);
      return error{message};
    }
    // The exception covers this certificate on this host; other hosts keep the normal checks.
    webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host.c_str());
    g_object_unref(certificate);
    return ok();
  }

  result<app_window*> create_window(window_options options) override {
    if (context_ == nullptr) return error{"the toolkit is not started"};
    // Tested before construction, because the gtk_window constructor already shows the window and
    // starts loading; a taken label must fail before that happens.
    if (auto free = windows_.check_label_free(options.label); !free) return free.error_value();
    // Copied before options is moved from: the order in which the call's arguments are evaluated
    // is not fixed, so the closure must not read options.label itself.
    const std::string label = options.label;
    return static_cast<app_window*>(windows_.add(
        std::make_unique<gtk_window>(context_, std::move(options), [this, label] { window_closed(label); })));
  }

  app_window* find_window(std::string_view label) override { return windows_.find(label); }

  [[nodiscard]] std::vector<std::string> window_labels() const override { return windows_.labels(); }

  [[nodiscard]] std::vector<monitor> monitors() const override {
    std::vector<monitor> all;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return all;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      all.push_back(describe_monitor(gdk_display_get_monitor(display, i), i));
    }
    return all;
  }

  [[nodiscard]] std::optional<monitor> primary_monitor() const override {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // Walks the list rather than describing the primary directly, because describe_monitor needs
    // the index for its fallback name.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* candidate = gdk_display_get_monitor(display, i);
      // Without a primary monitor (some X servers name none) the first one.
      if (candidate == primary || primary == nullptr) return describe_monitor(candidate, i);
    }
    return std::nullopt;
  }

  [[nodiscard]] std::optional<monitor> monitor_from_point(double x, double y) const override {
    for (const auto& m : monitors()) {
      // Left and top edges belong to a monitor, right and bottom do not. With two monitors 1920
      // wide side by side, x = 1919 is on the first and x = 1920 on the second, so a shared edge
      // matches once. A point in a gap between monitors matches none.
      if (x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width &&
          y < m.position.y + m.size.height) {
        return m;
      }
    }
    return std::nullopt;
  }

  [[nodiscard]] std::optional<physical_position> cursor_position() const override {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* under = gdk_display_get_monitor_at_point(display, x, y);
    const int factor = under != nullptr ? gdk_monitor_get_scale_factor(under) : 1;
    // GDK reports the pointer in application pixels, scaled here by the monitor under it: (500,
    // 300) at factor 2 becomes (1000, 600). If no monitor is found, the factor is 1.
    return physical_position{x * factor, y * factor};
  }

  [[nodiscard]] std::optional<std::string> directory(user_directory which) const override {
    // The special folders at the end of the list may be unset for a user; GLib then answers null,
    // which existing_text turns into no value.
    switch (which) {
      case user_directory::home: return existing_text(g_get_home_dir());
      case user_directory::data: return existing_text(g_get_user_data_dir());
      case user_directory::config: return existing_text(g_get_user_config_dir());
      case user_directory::cache: return existing_text(g_get_user_cache_dir());
      case user_directory::state: return existing_text(g_get_user_state_dir());
      case user_directory::runtime: return existing_text(g_get_user_runtime_dir());
      case user_directory::temp: return existing_text(g_get_tmp_dir());
      case user_directory::desktop: return existing_text(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
      case user_directory::document: return existing_text(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
      case user_directory::download: return existing_text(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
      case user_directory::audio: return existing_text(g_get_user_special_dir(G_USER_DIRECTORY_MUSIC));
      case user_directory::picture: return existing_text(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
      case user_directory::video: return existing_text(g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS));
      case user_directory::public_share: return existing_text(g_get_user_special_dir(G_USER_DIRECTORY_PUBLIC_SHARE));
      case user_directory::templates: return existing_text(g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES));
    }
    return std::nullopt;
  }

  void run(std::function<void()> ready) override {
    ready_ = std::move(ready);
    // The ready callback runs first thing in the loop, before any event that
    // was queued while starting (a hand-off waiting on the receiver socket).
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<gtk_toolkit*>(data);
          // ready_ is emptied before the call, so the callback runs at most once and its captures
          // are released as soon as it returns.
          if (self->ready_) std::exchange(self->ready_, nullptr)();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    // A quit() that came before this point had no loop to end; the flag makes run return without
    // entering one.
    if (!quit_requested_) gtk_main();
  }

  void quit() override {
    // Set even when no loop is running, and not cleared again: a later run() returns without
    // looping.
    quit_requested_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

 private:
  // One context for the program: the web view's profile (cookies, local
  // storage, cache) lives in the user's data and cache folders under the
  // application identifier, kept across runs.
  WebKitWebContext* make_web_context() {
    // Yields <user data dir>/<application id>/webview; the cache folder has the same shape under
    // the user's cache dir.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), options_.application_id.c_str(), "webview", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), options_.application_id.c_str(), "webview", nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager, so this one can go.
    g_object_unref(data);
    // WebKit keeps cookies in memory unless given a file, so the base directories alone would not
    // carry them across runs.
    gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    g_free(cache_dir);
    g_free(data_dir);
    return context;
  }

  void window_closed(const std::string& label) {
    // Closing the main window ends the loop even if others are open; closing another window leaves
    // it running.
    if (label == options_.main_window_label) quit();
  }

  toolkit_options options_;
  // Null until start() has succeeded; one reference is held here and dropped in the destructor.
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<scheme_handler>> schemes_;
  window_registry<gtk_window> windows_;
  // Held from run() until the idle callback takes it.
  std::function<void()> ready_;
  bool quit_requested_ = false;
};

}  // namespace

monitor describe_monitor(GdkMonitor* gdk_monitor, int index) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(gdk_monitor, &area);
  // GDK's geometry is in application pixels, so position and size are both multiplied: 1920 x 1080
  // at (1920, 0) with factor 2 becomes 3840 x 2160 at (3840, 0).
  const int factor = gdk_monitor_get_scale_factor(gdk_monitor);
  const char* model = gdk_monitor_get_model(gdk_monitor);
  monitor m;
  // A monitor without a model name is named by its index, such as "monitor-0", so the name is
  // never empty.
  m.name = model != nullptr && *model != '\0' ? model : "monitor-" + std::to_string(index);
  m.position = {area.x * factor, area.y * factor};
  m.size = {area.width * factor, area.height * factor};
  m.scale_factor = factor;
  return m;
}

}  // namespace gtk

void debug_note(std::string_view note) {
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  g_debug("%.*s", static_cast<int>(note.size()), note.data());
}

std::unique_ptr<toolkit> make_toolkit(toolkit_options options) {
  return std::make_unique<gtk::gtk_toolkit>(std::move(options));
}

}  // namespace corvix::shell::platform

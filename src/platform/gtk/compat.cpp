/*
 * Sets a window's minimum size, brings a window forward and detects a dark theme: three
 * independent helpers that keep no state between calls.
 */
#include "platform/gtk/compat.h"

#include <gdk/gdkx.h>

#include <string>

namespace corvix::shell::platform::gtk::gtk_compat {

void set_min_inner_size(GtkWindow* window, int width, int height) {
  GdkGeometry hints{};
  hints.min_width = width;
  hints.min_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void present_with_activation(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // The server time is asked for through the window's own surface, so a window not yet realized,
  // which has none, takes the plain path below.
  if (surface != nullptr && GDK_IS_X11_DISPLAY(gdk_window_get_display(surface))) {
    gtk_window_present_with_time(window, gdk_x11_get_server_time(surface));
    return;
  }
  gtk_window_present(window);
}

bool prefers_dark_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  std::string name = theme_name != nullptr ? theme_name : "";
  g_free(theme_name);
  // Lowered in ASCII so that "Adwaita-Dark" and "Adwaita-dark" both match; either the name or the
  // preference is enough.
  for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
  return prefer_dark || name.find("dark") != std::string::npos;
}

}  // namespace corvix::shell::platform::gtk::gtk_compat

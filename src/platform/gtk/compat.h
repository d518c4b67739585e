// Toolkit quirks, each in one small helper, so the backend reads as plain
// GTK 3 + WebKitGTK 4.1 code. Delete a helper when the quirk it covers is gone.
#pragma once

#include <gtk/gtk.h>

namespace corvix::shell::platform::gtk::gtk_compat {

// GTK 3 ignores the geometry widget since 3.20 and applies the hints to the
// whole toplevel; without client-side decorations that is the inner area,
// which is what the minimum size is about.
void set_min_inner_size(GtkWindow* window, int width, int height);

// Brings a window to the foreground the way the window manager accepts: on
// X11 with the server's current time as the activation time (a request with
// no time is what focus-stealing prevention refuses), elsewhere with the
// toolkit's plain present.
void present_with_activation(GtkWindow* window);

// True when the desktop's GTK theme is dark (the dark-theme preference, or a
// theme whose name says so).
bool prefers_dark_theme();

}  // namespace corvix::shell::platform::gtk::gtk_compat

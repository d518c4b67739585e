// System quirks, each in one small helper, so the backend reads as plain
// Win32 + WebView2 code. Delete a helper when the quirk it covers is gone.
#pragma once

#include <windows.h>

namespace corvix::shell::platform::win32::compat {

// Windows gives the foreground only to a process that received the last
// input event (foreground lock): a window raised from a hand-off is refused.
// A simulated press and release of the left Alt key counts as input, so after
// a refusal the request is made once more after one.
void bring_to_foreground(HWND window);

// Per-monitor DPI (the manifest makes the process per-monitor aware): the
// scale of a monitor and of the monitor a window is on, 1.0 at 96 dpi.
// Systems or wine versions without the per-monitor calls answer 96 dpi.
[[nodiscard]] UINT window_dpi(HWND window);
[[nodiscard]] UINT system_dpi();
[[nodiscard]] double monitor_scale(HMONITOR monitor);

// The outer size of a window whose client area is `inner` physical pixels,
// with these styles, at `dpi` (the frame grows with the scale).
[[nodiscard]] SIZE outer_size(SIZE inner, DWORD style, DWORD extended_style, UINT dpi);

// True when the user chose the dark mode for applications (Windows 10 1809+
// keeps it in the Personalize key; older systems have no such setting).
[[nodiscard]] bool prefers_dark_theme();

}  // namespace corvix::shell::platform::win32::compat

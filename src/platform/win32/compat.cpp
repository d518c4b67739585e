/*
 * Wraps foreground, DPI, frame size and theme queries so that callers get a usable answer when a
 * system call fails. DPI lookups fall back from the window or monitor to the system value, then to
 * the default.
 */
#include "platform/win32/compat.h"

#include <shellscalingapi.h>

namespace corvix::shell::platform::win32::compat {
namespace {

constexpr UINT default_dpi = USER_DEFAULT_SCREEN_DPI;

void press_and_release_alt() {
  INPUT keys[2]{};
  keys[0].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_LMENU;
  keys[1].type = INPUT_KEYBOARD;
  keys[1].ki.wVk = VK_LMENU;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

}  // namespace

void bring_to_foreground(HWND window) {
  // The key press is simulated only after a refusal; the second result is not checked.
  if (SetForegroundWindow(window)) return;
  press_and_release_alt();
  SetForegroundWindow(window);
}

UINT window_dpi(HWND window) {
  const UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
  return dpi != 0 ? dpi : system_dpi();
}

UINT system_dpi() {
  const UINT dpi = GetDpiForSystem();
  return dpi != 0 ? dpi : default_dpi;
}

double monitor_scale(HMONITOR monitor) {
  UINT x = 0;
  UINT y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0) x = system_dpi();
  // At 144 dpi this gives 144 / 96 = 1.5.
  return static_cast<double>(x) / default_dpi;
}

SIZE outer_size(SIZE inner, DWORD style, DWORD extended_style, UINT dpi) {
  RECT frame{0, 0, inner.cx, inner.cy};
  if (!AdjustWindowRectExForDpi(&frame, style, FALSE, extended_style, dpi)) {
    AdjustWindowRectEx(&frame, style, FALSE, extended_style);
  }
  // The adjusted left and top can be negative, so the size is the difference between edges.
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// Starts from light, so a missing or non-DWORD value gives false.
bool prefers_dark_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

}  // namespace corvix::shell::platform::win32::compat

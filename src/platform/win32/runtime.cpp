/*
 * Looks up the installed WebView2 Runtime's version in the registry, trying the machine-wide key
 * first and the user's key only when that gives nothing.
 */
#include "platform/win32/runtime.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace corvix::shell::platform::win32 {
namespace {

std::optional<std::string> read_version(HKEY root, DWORD view) {
  const std::wstring key(runtime_client_key);
  wchar_t value[128];
  DWORD size = sizeof value;
  // RegGetValueW terminates the string itself; a value too long for the buffer fails and counts as
  // missing.
  if (RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ | view, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::string version = to_utf8(value);
  if (version.empty() || version == "0.0.0.0") return std::nullopt;
  return version;
}

}  // namespace

std::optional<std::string> installed_runtime_version() {
  if (auto machine = read_version(HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY)) return machine;
  return read_version(HKEY_CURRENT_USER, 0);
}

}  // namespace corvix::shell::platform::win32

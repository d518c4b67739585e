// Small COM helpers for the WebView2 backend: an owning interface pointer, a
// handler object that forwards Invoke to a function, and the strings the
// runtime returns (allocated with CoTaskMemAlloc).
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/win32/text.h"
#include "platform/win32/webview2.h"

namespace corvix::shell::platform::win32 {

// Owns one reference to an interface.
template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  com_ptr(std::nullptr_t) {}
  // Takes a new reference to `raw`.
  static com_ptr share(T* raw) {
    if (raw != nullptr) raw->AddRef();
    return com_ptr(raw);
  }
  com_ptr(const com_ptr& other) : raw_(other.raw_) {
    if (raw_ != nullptr) raw_->AddRef();
  }
  com_ptr(com_ptr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  com_ptr& operator=(com_ptr other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~com_ptr() { reset(); }

  void reset() {
    if (raw_ != nullptr) std::exchange(raw_, nullptr)->Release();
  }
  [[nodiscard]] T* get() const noexcept { return raw_; }
  T* operator->() const noexcept { return raw_; }
  explicit operator bool() const noexcept { return raw_ != nullptr; }
  // For out-parameters: releases what is held, then lends the slot.
  T** put() {
    reset();
    return &raw_;
  }

 private:
  explicit com_ptr(T* adopted) : raw_(adopted) {}
  T* raw_ = nullptr;
};

// A COM object implementing one handler interface whose Invoke forwards to
// `invoke`. Reference counted; created with one reference, which the creator
// hands on (the runtime takes its own).
template <class Interface, class... Args>
class handler final : public Interface {
 public:
  using function = std::function<HRESULT(Args...)>;

  static com_ptr<Interface> make(function invoke) {
    com_ptr<Interface> owned;
    *owned.put() = new handler(std::move(invoke));
    return owned;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, webview2::iid_of<Interface>())) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_ ? invoke_(args...) : S_OK; }

 private:
  explicit handler(function invoke) : invoke_(std::move(invoke)) {}
  std::atomic<ULONG> references_{1};
  function invoke_;
};

// Calls `get` with a string out-parameter (a string the callee allocates with
// CoTaskMemAlloc), frees the string and answers it as UTF-8: "" for a failed
// call or a null string.
//   read_string([&](LPWSTR* out) { return view->get_Source(out); })
template <class Get>
std::string read_string(Get&& get) {
  LPWSTR text = nullptr;
  const HRESULT outcome = get(&text);
  std::string utf8 = SUCCEEDED(outcome) && text != nullptr ? to_utf8(text) : std::string();
  if (text != nullptr) CoTaskMemFree(text);
  return utf8;
}

}  // namespace corvix::shell::platform::win32

#pragma once
// The few COM objects the host hands to WebView2 (completion and event handlers), without WRL: one
// reference-counted object per handler interface, whose Invoke runs a function of ours.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace brimwell {

template <class Interface, const IID& kIid, class Method = decltype(&Interface::Invoke)>
class ComHandler;

template <class Interface, const IID& kIid, class... Args>
class ComHandler<Interface, kIid, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public Interface {
 public:
  using Body = std::function<HRESULT(Args...)>;

  // The new object, holding the one reference the caller owns.
  static Interface* make(Body body) { return new ComHandler(std::move(body)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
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
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_ ? body_(args...) : S_OK; }

 private:
  explicit ComHandler(Body body) : body_(std::move(body)) {}
  std::atomic<ULONG> references_{1};
  Body body_;
};

// Owns one reference of a COM object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(ComPtr other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }
  // Takes over a reference the caller owns.
  static ComPtr adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out parameter: lets go of what it held.
  T** put() {
    *this = ComPtr();
    return &p_;
  }
  template <class U>
  ComPtr<U> as(const IID& iid) const {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

// A new handler object whose Invoke runs `body`, held by the pointer returned.
template <class Interface, const IID& kIid, class Body>
ComPtr<Interface> make_handler(Body body) {
  return ComPtr<Interface>::adopt(ComHandler<Interface, kIid>::make(std::move(body)));
}

// A text WebView2 hands over (CoTaskMemAlloc'ed), freed when this goes.
class CoText {
 public:
  CoText() = default;
  CoText(const CoText&) = delete;
  CoText& operator=(const CoText&) = delete;
  ~CoText() { ::CoTaskMemFree(p_); }
  LPWSTR* put() {
    ::CoTaskMemFree(p_);
    p_ = nullptr;
    return &p_;
  }
  const wchar_t* get() const { return p_ ? p_ : L""; }

 private:
  LPWSTR p_ = nullptr;
};

}  // namespace brimwell

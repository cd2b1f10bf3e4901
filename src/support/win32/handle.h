#pragma once
// A kernel handle, closed on every path out of its scope. The system gives INVALID_HANDLE_VALUE back
// from some calls and null from others for "no handle"; both count as none here.
#include <windows.h>

#include <utility>

namespace brimwell {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Where a call that hands a handle back through a pointer puts it; holds none before the call.
  HANDLE* out() { return &handle_; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes the handle held, if any, and holds `handle` instead.
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (*this) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace brimwell

#pragma once
// Sets (or, with nullptr, unsets) an environment variable for a test's length, then puts the old
// value back.
#include <windows.h>

#include <optional>
#include <string>

namespace brimwell {

class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n > 0 && n < buffer.size()) old_ = buffer.substr(0, n);
    ::SetEnvironmentVariableW(name, value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

}  // namespace brimwell

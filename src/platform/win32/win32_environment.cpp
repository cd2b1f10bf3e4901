/*
 * Implements Environment on Windows. Variables are read through environment_value and converted
 * strictly to UTF-8. Folders come from the known-folder, temp-path and module-name APIs, each with
 * its own rule for retrying or bounding the buffer.
 */
#include "platform/win32/win32_environment.h"

#include <windows.h>
// windows.h first: the shell headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace brimwell {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  // A failed call or an empty path gives nothing; the buffer is freed on every path, and
  // CoTaskMemFree accepts null.
  if (SUCCEEDED(result) && path != nullptr && *path != L'\0') folder = std::filesystem::path(path);
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::optional<std::wstring> environment_value(const std::wstring& name) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    // Clearing the last error first tells a set-but-empty variable (0 with no error) apart from an
    // unset one.
    const DWORD n = ::GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    // A buffer that is too small makes the call return the size needed, terminator included; the
    // loop retries because the variable may grow between calls.
    buffer.resize(n);
  }
}

std::optional<std::string> Win32Environment::variable(std::string_view name) {
  const std::wstring key = widen(name);
  // An empty name, or one with an embedded NUL, cannot name a variable, so it counts as unset.
  if (key.find(L'\0') != std::wstring::npos || key.empty()) return std::nullopt;
  const auto value = environment_value(key);
  if (!value) return std::nullopt;
  // A value with an unpaired surrogate has no UTF-8 form; U+FFFD in its place would name another
  // folder, so such a value counts as unset.
  return narrow_strict(*value);
}

std::optional<std::filesystem::path> Win32Environment::roaming_app_data() {
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> Win32Environment::local_app_data() {
  return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> Win32Environment::temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  // A result past the buffer is the size the path would need, so the path did not fit.
  if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, n));
}

std::optional<std::filesystem::path> Win32Environment::executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
    // A result equal to the buffer size means the path was cut off; the buffer doubles until it
    // reaches 32768 characters, then the call gives up.
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace brimwell

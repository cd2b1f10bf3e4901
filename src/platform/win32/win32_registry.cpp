/*
 * Carries out the registry operations through the Win32 registry API. Each method first turns away
 * a key path or value name that holds a NUL. It then opens the key, or creates it, under the root
 * picked by the hive, and calls one registry function. Any status other than success becomes an
 * OsError built from that status. OpenKey closes the handle on every return, and no state is kept
 * between calls, so each method opens its own key.
 */
#include "platform/win32/win32_registry.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace brimwell {
namespace {

// Any hive other than LocalMachine goes to HKEY_CURRENT_USER.
HKEY root_of(Hive hive) {
  return hive == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Closes the key on every path.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  // The registry call writes the opened handle through this pointer, and from then on this object
  // owns and closes it.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  // Stays null until a call succeeds, so the destructor closes only a key that was really opened.
  HKEY key_ = nullptr;
};

// A text with a NUL inside would reach the registry cut short, naming another key or value.
bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// On a NUL, or when the open fails, `out` keeps a null handle and the caller returns the error
// before using it.
Expected<void, OsError> open_key(Hive hive, std::string_view key, REGSAM access, OpenKey& out) {
  if (holds_nul(key)) return unexpected(os_error_from(ERROR_INVALID_PARAMETER));
  const LSTATUS status = ::RegOpenKeyExW(root_of(hive), widen(key).c_str(), 0, access, out.out());
  if (status != ERROR_SUCCESS) return unexpected(os_error_from(static_cast<unsigned long>(status)));
  return {};
}

}  // namespace

Expected<RegValue, OsError> Win32Registry::query_value(Hive hive, std::string_view key,
                                                       std::string_view name) {
  if (holds_nul(name)) return unexpected(os_error_from(ERROR_INVALID_PARAMETER));
  OpenKey open;
  if (auto opened = open_key(hive, key, KEY_READ, open); !opened)
    return unexpected(std::move(opened.error()));
  const std::wstring value_name = widen(name);
  RegValue value;
  // The buffer starts at 64 bytes. For a 200-byte value the first query gives ERROR_MORE_DATA with
  // size 200, the buffer grows to max(200, 128) = 200, and the next pass succeeds.
  value.data.resize(64);
  for (;;) {
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(value.data.size());
    const LSTATUS status =
        ::RegQueryValueExW(open.get(), value_name.c_str(), nullptr, &type, value.data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // The value may grow between two queries: ask again with what the registry reported.
      value.data.resize(std::max<std::size_t>(size, value.data.size() * 2));
      continue;
    }
    if (status != ERROR_SUCCESS) return unexpected(os_error_from(static_cast<unsigned long>(status)));
    // The type number the registry reported is cast to RegType without any check.
    value.type = static_cast<RegType>(type);
    // On success `size` holds the bytes actually written, so a 10-byte value trims the 64-byte
    // buffer down to 10.
    value.data.resize(size);
    return value;
  }
}

// REG_OPTION_NON_VOLATILE keeps the key across restarts, and an existing key is opened, not
// replaced. The handle is never used; it is only closed.
Expected<void, OsError> Win32Registry::create_key(Hive hive, std::string_view key) {
  if (holds_nul(key)) return unexpected(os_error_from(ERROR_INVALID_PARAMETER));
  OpenKey open;
  const LSTATUS status =
      ::RegCreateKeyExW(root_of(hive), widen(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, open.out(), nullptr);
  if (status != ERROR_SUCCESS) return unexpected(os_error_from(static_cast<unsigned long>(status)));
  return {};
}

Expected<void, OsError> Win32Registry::set_value(Hive hive, std::string_view key, std::string_view name,
                                                 const RegValue& value) {
  if (holds_nul(name)) return unexpected(os_error_from(ERROR_INVALID_PARAMETER));
  OpenKey open;
  // Opens with KEY_SET_VALUE and does not create, so the key must already exist. Without it the
  // call fails with the open's status.
  if (auto opened = open_key(hive, key, KEY_SET_VALUE, open); !opened)
    return unexpected(std::move(opened.error()));
  const LSTATUS status = ::RegSetValueExW(open.get(), widen(name).c_str(), 0, static_cast<DWORD>(value.type),
                                          value.data.data(), static_cast<DWORD>(value.data.size()));
  if (status != ERROR_SUCCESS) return unexpected(os_error_from(static_cast<unsigned long>(status)));
  return {};
}

Expected<void, OsError> Win32Registry::delete_value(Hive hive, std::string_view key, std::string_view name) {
  if (holds_nul(name)) return unexpected(os_error_from(ERROR_INVALID_PARAMETER));
  OpenKey open;
  if (auto opened = open_key(hive, key, KEY_SET_VALUE, open); !opened)
    return unexpected(std::move(opened.error()));
  // A value that is not there comes back as the registry's own failure status, not as success.
  const LSTATUS status = ::RegDeleteValueW(open.get(), widen(name).c_str());
  if (status != ERROR_SUCCESS) return unexpected(os_error_from(static_cast<unsigned long>(status)));
  return {};
}

Expected<std::vector<std::string>, OsError> Win32Registry::enum_subkeys(Hive hive, std::string_view key) {
  OpenKey open;
  if (auto opened = open_key(hive, key, KEY_READ, open); !opened)
    return unexpected(std::move(opened.error()));
  std::vector<std::string> names;
  // Key names are at most 255 characters.
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    // Reset before every call, because the call replaces it with the name's length without its
    // terminator. 256 leaves room for a 255-character name plus the NUL.
    DWORD length = 256;
    const LSTATUS status =
        ::RegEnumKeyExW(open.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Indexes run from 0 until the registry reports no more items. A key with no subkeys returns
    // an empty list.
    if (status == ERROR_NO_MORE_ITEMS) return names;
    if (status != ERROR_SUCCESS) return unexpected(os_error_from(static_cast<unsigned long>(status)));
    // The name is cut at the reported length, so the terminator is never copied.
    names.push_back(narrow(std::wstring_view(name, length)));
  }
}

}  // namespace brimwell

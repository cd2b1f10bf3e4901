#include "support/win32/extended_path.h"

#include <windows.h>

namespace brimwell {

std::optional<std::wstring> extended_path(const std::filesystem::path& path) {
  std::wstring text = path.native();
  if (text.empty() || text.find(L'\0') != std::wstring::npos) return std::nullopt;
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';
  if (!text.starts_with(L"\\\\?\\")) {
    // The first call gives the size needed including the terminating NUL, the second the length
    // written without it; a result that does not fit the first size is refused.
    const DWORD n = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::nullopt;
    std::wstring full(n, L'\0');
    const DWORD written = ::GetFullPathNameW(text.c_str(), n, full.data(), nullptr);
    if (written == 0 || written >= n) return std::nullopt;
    full.resize(written);
    text = full.starts_with(L"\\\\.\\") ? full
           : full.starts_with(L"\\\\")  ? L"\\\\?\\UNC\\" + full.substr(2)
                                        : L"\\\\?\\" + full;
  }
  // A final separator would have the system resolve a link in the last part.
  while (text.size() > 4 && text.back() == L'\\' && text[text.size() - 2] != L':') text.pop_back();
  return text;
}

std::wstring extended_child(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

std::wstring plain_path(const std::wstring& extended) {
  // \\?\UNC\server\share becomes \\server\share: the eight prefix characters give way to two
  // backslashes.
  if (extended.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + extended.substr(8);
  if (extended.starts_with(L"\\\\?\\")) return extended.substr(4);
  return extended;
}

bool create_extended_folders(const std::wstring& folder) {
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return true;
  const DWORD code = ::GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return true;
  if (code != ERROR_PATH_NOT_FOUND) return false;
  const std::size_t slash = folder.find_last_of(L'\\');
  // Nothing above a drive or a share to make: "\\?\C:" or "\\?\UNC\server\share" is missing itself.
  if (slash == std::wstring::npos || slash <= 7) return false;
  const std::wstring parent = folder.substr(0, slash);
  if (parent.ends_with(L':') || parent == L"\\\\?\\UNC") return false;
  if (!create_extended_folders(parent)) return false;
  // Another process may make the folder once its parent exists, so a folder that already exists
  // counts as success here too.
  return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace brimwell

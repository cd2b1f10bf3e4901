#include "support/win32/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace brimwell {
namespace {

using Clock = std::chrono::steady_clock;

// How long other handles may hold up a save before it fails. A reader holds a small file only for
// moments, but a reader in a loop leaves short gaps, and a loaded machine spreads them: waits of
// 700 ms have been seen under Wine, whose rename never replaces a file that is open.
constexpr auto kRetryFor = std::chrono::seconds(2);

bool held_by_another(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

bool rename_by_handle_unsupported(DWORD code) {
  return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION;
}

// The extended rename request of Windows 10 1709 (information class 22), which the toolchain's
// headers name only for later targets: flags in place of the plain request's "replace" byte.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
struct RenameRequest {
  DWORD flags;
  HANDLE root_directory;
  DWORD name_bytes;
  wchar_t name[1];
};
static_assert(offsetof(RenameRequest, name) == offsetof(FILE_RENAME_INFO, FileName));

// A rename through the handle to a bare name stays in the file's own folder.
DWORD rename_by_handle(HANDLE file, const std::wstring& name) {
  const std::size_t size = offsetof(RenameRequest, name) + (name.size() + 1) * sizeof(wchar_t);
  std::vector<std::byte> storage(size);
  auto* request = reinterpret_cast<RenameRequest*>(storage.data());
  request->flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  request->root_directory = nullptr;
  request->name_bytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), request->name);
  request->name[name.size()] = L'\0';
  if (::SetFileInformationByHandle(file, kFileRenameInfoEx, request, static_cast<DWORD>(size))) return 0;
  return ::GetLastError();
}

DWORD move_over(const std::wstring& temporary, const std::wstring& target) {
  // MOVEFILE_REPLACE_EXISTING replaces a link standing under the target's name; nothing is written
  // through it.
  if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return ::GetLastError();
}

}  // namespace

unsigned long replace_with_temporary(void* file, const std::wstring& temporary, const std::wstring& target) {
  const std::size_t slash = target.find_last_of(L'\\');
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  HANDLE open = file;
  const auto give_up = Clock::now() + kRetryFor;
  for (;;) {
    DWORD code = 0;
    if (open != nullptr && open != INVALID_HANDLE_VALUE) {
      code = rename_by_handle(open, name);
      if (rename_by_handle_unsupported(code)) {
        // The rename by path needs the temporary closed: it was opened without sharing.
        ::CloseHandle(open);
        open = nullptr;
        code = move_over(temporary, target);
      }
    } else {
      code = move_over(temporary, target);
    }
    if (code == 0 || !held_by_another(code) || Clock::now() >= give_up) {
      if (open != nullptr && open != INVALID_HANDLE_VALUE) ::CloseHandle(open);
      return code;
    }
    // Short pauses: a reader holds a small file only for moments, and each gap between them is short.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace brimwell

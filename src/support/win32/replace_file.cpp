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

constexpr DWORD kRenameIgnoreReadOnly = 0x40;  // FILE_RENAME_FLAG_IGNORE_READONLY_ATTRIBUTE

// A rename through the handle to a bare name stays in the file's own folder.
DWORD rename_by_handle(HANDLE file, const std::wstring& name, ReadOnlyEntry read_only) {
  const std::size_t size = offsetof(RenameRequest, name) + (name.size() + 1) * sizeof(wchar_t);
  std::vector<std::byte> storage(size);
  auto* request = reinterpret_cast<RenameRequest*>(storage.data());
  request->flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS |
                   (read_only == ReadOnlyEntry::Remove ? kRenameIgnoreReadOnly : 0);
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

bool is_read_only(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Clears the mark of the file that stands under `path` now, never following a link there.
bool clear_read_only_at(const std::wstring& path) {
  HANDLE entry = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  const bool cleared = clear_read_only(entry);
  ::CloseHandle(entry);
  return cleared;
}

// Runs `attempt` until it succeeds, fails for a reason other than another handle, or the time is up.
template <class Attempt>
DWORD retry_while_held(Attempt&& attempt) {
  const auto give_up = Clock::now() + kRetryFor;
  for (;;) {
    const DWORD code = attempt();
    if (code == 0 || !held_by_another(code) || Clock::now() >= give_up) return code;
    // Short pauses: a reader holds a small file only for moments, and each gap between them is short.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

unsigned long move_aside(const std::wstring& from, const std::wstring& to) {
  return retry_while_held([&]() -> DWORD {
    // Without MOVEFILE_REPLACE_EXISTING: whatever has that name already stays.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    return ::GetLastError();
  });
}

unsigned long replace_with_temporary(void* file, const std::wstring& temporary, const std::wstring& target,
                                     ReadOnlyEntry read_only) {
  const std::size_t slash = target.find_last_of(L'\\');
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  // Checked first: not every system refuses to rename over a marked file (Wine does not).
  if (read_only == ReadOnlyEntry::Refuse && is_read_only(target)) {
    ::CloseHandle(file);
    return ERROR_FILE_READ_ONLY;
  }
  HANDLE open = file;
  const DWORD code = retry_while_held([&]() -> DWORD {
    DWORD code = 0;
    if (open != nullptr && open != INVALID_HANDLE_VALUE) {
      code = rename_by_handle(open, name, read_only);
      if (rename_by_handle_unsupported(code)) {
        // The rename by path needs the temporary closed: it was opened without sharing.
        ::CloseHandle(open);
        open = nullptr;
        code = move_over(temporary, target);
      }
    } else {
      code = move_over(temporary, target);
    }
    if (code == ERROR_ACCESS_DENIED && is_read_only(target)) {
      // The rename by path cannot ignore the mark: the program's own store has it cleared first.
      if (read_only == ReadOnlyEntry::Refuse || !clear_read_only_at(target)) return ERROR_FILE_READ_ONLY;
      code = open != nullptr && open != INVALID_HANDLE_VALUE ? rename_by_handle(open, name, read_only)
                                                             : move_over(temporary, target);
    }
    return code;
  });
  if (open != nullptr && open != INVALID_HANDLE_VALUE) ::CloseHandle(open);
  return code;
}

}  // namespace brimwell

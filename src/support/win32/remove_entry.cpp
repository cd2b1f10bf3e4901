#include "support/win32/remove_entry.h"

namespace brimwell {
namespace {

// The extended disposition request (information class 21) and its flags, which the toolchain's
// headers name only for later targets.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

bool unsupported(DWORD code) {
  return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION;
}

DWORD classic_delete(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition)) return 0;
  return ::GetLastError();
}

}  // namespace

bool clear_read_only(HANDLE entry) {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return false;
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Zero times leave the times as they are.
  basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
  return ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) != 0;
}

DWORD remove_by_handle(HANDLE entry, ReadOnlyEntry read_only) {
  DWORD flags = kDispositionDelete | kDispositionPosixSemantics;
  if (read_only == ReadOnlyEntry::Remove) flags |= kDispositionIgnoreReadOnly;
  if (::SetFileInformationByHandle(entry, kFileDispositionInfoEx, &flags, sizeof flags)) return 0;
  const DWORD code = ::GetLastError();
  // A system that knows the request but not the read-only flag (1709, 1803) answers as if it knew
  // neither.
  if (!unsupported(code) && !(code == ERROR_ACCESS_DENIED && read_only == ReadOnlyEntry::Remove)) return code;
  const DWORD classic = classic_delete(entry);
  if (classic == ERROR_ACCESS_DENIED && read_only == ReadOnlyEntry::Remove && clear_read_only(entry))
    return classic_delete(entry);
  return classic;
}

}  // namespace brimwell

#pragma once
// Removing an opened file or folder through its handle, so that what goes is what was checked. Where
// the system has it (Windows 10 1709 and later, on NTFS), the removal has POSIX semantics: the name is
// gone at once even while other handles are open, instead of lingering "delete pending" and failing
// every open of that name with "access denied" until the last handle closes. Elsewhere (FAT, shares,
// Wine, which answers ERROR_INVALID_PARAMETER) the classic deletion is used.
#include <windows.h>

namespace brimwell {

enum class ReadOnlyEntry {
  Refuse,  // another program's file: its read-only mark is respected
  Remove,  // the program's own store, or what a forced cleaning removes
};

// 0 or the Win32 error code. With ReadOnlyEntry::Remove a read-only entry goes too; the handle then
// needs FILE_WRITE_ATTRIBUTES where the system cannot ignore the mark itself.
DWORD remove_by_handle(HANDLE entry, ReadOnlyEntry read_only);

// Clears the read-only mark through the handle (opened with FILE_WRITE_ATTRIBUTES); false when the
// entry had none or it could not be cleared.
bool clear_read_only(HANDLE entry);

}  // namespace brimwell

#pragma once
// Putting a written temporary file in place of another in the same folder, while other programs may
// have that file open (a reader of ours, a virus scanner, an indexer). A plain rename over a file that
// is open fails with "access denied" on Windows even when the reader shares delete access; a rename
// with POSIX semantics does not, where the system has it (Windows 10 1709 and later). Elsewhere, and
// while someone holds the file without delete sharing, the rename is tried again for up to two seconds.
// A read-only target is either replaced all the same (the program's own store) or refused at once
// (another program's file, whose mark says it is not to be changed): a retry would not lift the mark.
#include <string>

#include "support/win32/remove_entry.h"

namespace brimwell {

// `file` is the temporary's handle, opened with DELETE access, its content written and flushed; it is
// closed here on every path. `temporary` and `target` are full paths in the same folder. Gives 0 or
// the Win32 error code of the last attempt; the temporary file is left for the caller on failure.
unsigned long replace_with_temporary(void* file, const std::wstring& temporary, const std::wstring& target,
                                     ReadOnlyEntry read_only);

// Renames `from` to `to` in the same folder, never over an existing `to`, waiting out other handles
// on `from` as a replacement does. Gives 0 or the Win32 error code of the last attempt.
unsigned long move_aside(const std::wstring& from, const std::wstring& to);

}  // namespace brimwell

#pragma once
// How a folder is held open while the names below it are worked on. The access includes reading the
// folder's entries because the system checks sharing only for opens that ask to read, write or
// delete: one that asks for attributes alone blocks nothing, and the folder could be renamed and a
// junction put in its place while it is "held". Without delete sharing, neither this program nor
// another can rename or remove a held folder; its entries are still read, written and replaced.
#include <windows.h>

namespace brimwell {

inline constexpr DWORD kHeldFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
inline constexpr DWORD kHeldFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace brimwell

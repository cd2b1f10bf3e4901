#pragma once
// Whether two handles name one file (the same volume and file index). A file behind a reparse point
// that is no link is opened a second time, as the system presents it; that second open goes by name,
// so it must still be the file whose kind the first open checked, not a link put there meanwhile.
#include <windows.h>

namespace brimwell {

inline bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace brimwell

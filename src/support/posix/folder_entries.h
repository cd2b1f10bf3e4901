#pragma once
// Walking the entries of a folder opened as a descriptor, which stays open for the caller: fdopendir
// takes over the descriptor it is given, so the walk works on a copy of it.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace brimwell {

// Calls visit(const dirent&) for every entry but "." and ".."; gives 0, or the errno that ended the
// walk. What the visit does to errno never reads as a failure of the walk.
template <class Visit>
int for_each_folder_entry(int folder, Visit visit) {
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int code = errno;
    ::close(copy);
    return code;
  }
  // The copy shares its position with the caller's descriptor, which an earlier walk left at the end.
  ::rewinddir(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(*entry);
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  return code;
}

}  // namespace brimwell

#pragma once
// Files outside the program's own stores: the temporary folders and other programs' settings files.
// The program runs as administrator over folders its user can write, so every name below an opened
// folder is one path component that is never followed when it is a link: a link is reported as one,
// and removing it removes the link itself. Working from opened folders (not from path texts) also
// means that a folder swapped for a link after it was opened cannot redirect what follows.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"

namespace brimwell {

enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
  std::string name;
  EntryKind kind;
  bool operator==(const FolderEntry&) const = default;
};

struct FileFault {
  enum class Kind {
    Missing,    // nothing has that name
    Link,       // the name is a link (or junction), which is not followed
    WrongKind,  // a file where a folder was asked for, or the reverse
    Other,      // refused (in use, access denied, too large, ...)
  };
  Kind kind = Kind::Other;
  std::string message;  // "message (os error N)" or the program's own text
};

template <class T>
using FileResult = Expected<T, FileFault>;

class Folder {
 public:
  virtual ~Folder() = default;
  // The entries, "." and ".." left out, in no particular order.
  virtual FileResult<std::vector<FolderEntry>> entries() = 0;
  virtual FileResult<std::unique_ptr<Folder>> open_folder(std::string_view name) = 0;
  // Creates the folder when nothing has that name, then opens it.
  virtual FileResult<std::unique_ptr<Folder>> make_folder(std::string_view name) = 0;
  // The whole content of a regular file; a larger file than max_bytes is refused.
  virtual FileResult<std::string> read_file(std::string_view name, std::size_t max_bytes) = 0;
  // Replaces the file whole (a temporary file renamed over it), creating it when missing.
  virtual FileResult<void> write_file(std::string_view name, std::string_view content) = 0;
  // Gives a regular file (never a link or a folder) a new name in this folder, one that nothing has
  // yet: a name that is taken is refused and what has it stays.
  virtual FileResult<void> rename_file_to_new(std::string_view name, std::string_view new_name) = 0;
  // Removes a file, a link or any other entry that is not a folder.
  virtual FileResult<void> remove_file(std::string_view name) = 0;
  // Removes an empty folder.
  virtual FileResult<void> remove_folder(std::string_view name) = 0;
  // The same, and an entry marked read-only goes too, as a forced removal takes it. Where the system
  // has no such mark these are the plain removals.
  virtual FileResult<void> remove_file_forced(std::string_view name) { return remove_file(name); }
  virtual FileResult<void> remove_folder_forced(std::string_view name) { return remove_folder(name); }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The user's temporary folder (%TEMP%) and the Windows one (C:\Windows\Temp); nothing when unknown.
  virtual std::optional<std::filesystem::path> user_temp_folder() = 0;
  virtual std::optional<std::filesystem::path> windows_temp_folder() = 0;
  // Opens a folder by its full path. Links above the last part are the system's own and are followed;
  // the last part must be a folder, not a link.
  virtual FileResult<std::unique_ptr<Folder>> open_folder(const std::filesystem::path& path) = 0;
};

}  // namespace brimwell

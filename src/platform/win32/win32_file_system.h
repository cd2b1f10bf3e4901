#pragma once
// The file system of a Windows run. An opened folder keeps its handle without FILE_SHARE_DELETE, so
// nobody can rename, remove or swap it for a link while we work in it, and every name below it is one
// component opened with FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction is reported, never
// followed. Paths are used in their \\?\ form, so a name such as "CON" or one ending in a dot is the
// entry of that name and never a device or a trimmed name.
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/file_system.h"

namespace brimwell {

class Win32FileSystem : public FileSystem {
 public:
  std::optional<std::filesystem::path> user_temp_folder() override;
  std::optional<std::filesystem::path> windows_temp_folder() override;
  FileResult<std::unique_ptr<Folder>> open_folder(const std::filesystem::path& path) override;
};

}  // namespace brimwell

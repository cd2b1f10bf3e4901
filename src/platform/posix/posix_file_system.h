#pragma once
// The file system of a Linux run. Opened folders are descriptors, and every name below one is reached
// with the *at calls and O_NOFOLLOW, so a link is never followed. The two temporary folders are given
// at construction: in a Linux run they are folders of the simulated Windows, never the machine's own.
#include <filesystem>
#include <optional>

#include "platform/file_system.h"

namespace brimwell {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem(std::optional<std::filesystem::path> user_temp,
                  std::optional<std::filesystem::path> windows_temp)
      : user_temp_(std::move(user_temp)), windows_temp_(std::move(windows_temp)) {}

  std::optional<std::filesystem::path> user_temp_folder() override { return user_temp_; }
  std::optional<std::filesystem::path> windows_temp_folder() override { return windows_temp_; }
  FileResult<std::unique_ptr<Folder>> open_folder(const std::filesystem::path& path) override;

 private:
  std::optional<std::filesystem::path> user_temp_;
  std::optional<std::filesystem::path> windows_temp_;
};

}  // namespace brimwell

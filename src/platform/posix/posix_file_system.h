#pragma once
// The file system of a Linux run. Opened folders are descriptors, and every name below one is reached
// with the *at calls and O_NOFOLLOW, so a link is never followed. The two temporary folders are given
// at construction: in a Linux run they are folders of the simulated Windows, never the machine's own.
// They lie in the program's data folder (`data_folder`): a folder below that one is reached from it
// one part at a time, so a link put in place of "simulated-windows" cannot send the temp cleaning
// elsewhere.
#include <filesystem>
#include <optional>

#include "platform/file_system.h"

namespace brimwell {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem(std::optional<std::filesystem::path> user_temp,
                  std::optional<std::filesystem::path> windows_temp,
                  std::optional<std::filesystem::path> data_folder = std::nullopt)
      : user_temp_(std::move(user_temp)),
        windows_temp_(std::move(windows_temp)),
        data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> user_temp_folder() override { return user_temp_; }
  std::optional<std::filesystem::path> windows_temp_folder() override { return windows_temp_; }
  FileResult<std::unique_ptr<Folder>> open_folder(const std::filesystem::path& path) override;

 private:
  std::optional<std::filesystem::path> user_temp_;
  std::optional<std::filesystem::path> windows_temp_;
  std::optional<std::filesystem::path> data_folder_;
};

}  // namespace brimwell

#pragma once
// A file system in memory for tests: folders, files and links made by the test, entries that refuse
// removal as a file in use does, and a listing of everything left afterwards.
//   FakeFileSystem files;
//   files.set_user_temp_folder("/users/me/Temp");
//   files.add_file("/users/me/Temp/a.log", "x");
//   files.make_busy("/users/me/Temp/a.log");
// Paths are written with '/'; a link has no target and is never followed. Used from one thread at a time.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace brimwell {

class FakeFileSystem : public FileSystem {
 public:
  struct Node {
    EntryKind kind = EntryKind::Folder;
    std::string content;
    std::map<std::string, std::shared_ptr<Node>, std::less<>> children;
    bool busy = false;
  };

  FakeFileSystem();

  std::optional<std::filesystem::path> user_temp_folder() override { return user_temp_; }
  std::optional<std::filesystem::path> windows_temp_folder() override { return windows_temp_; }
  FileResult<std::unique_ptr<Folder>> open_folder(const std::filesystem::path& path) override;

  void set_user_temp_folder(std::optional<std::filesystem::path> path) { user_temp_ = std::move(path); }
  void set_windows_temp_folder(std::optional<std::filesystem::path> path) { windows_temp_ = std::move(path); }

  // Each creates the folders above it.
  void add_folder(const std::filesystem::path& path);
  void add_file(const std::filesystem::path& path, std::string content);
  void add_link(const std::filesystem::path& path);
  // The entry cannot be removed or replaced (a file in use).
  void make_busy(const std::filesystem::path& path);

  bool exists(const std::filesystem::path& path) const;
  // A file's content; nothing when there is no file at the path.
  std::optional<std::string> file_text(const std::filesystem::path& path) const;
  // Every entry below the path, as paths relative to it ("a", "a/b.txt"), folders with a final '/'
  // and links with a final '@'.
  std::set<std::string> tree(const std::filesystem::path& path) const;

 private:
  std::shared_ptr<Node> find(const std::filesystem::path& path) const;
  std::shared_ptr<Node> make(const std::filesystem::path& path, EntryKind kind);

  std::shared_ptr<Node> root_;
  std::optional<std::filesystem::path> user_temp_;
  std::optional<std::filesystem::path> windows_temp_;
};

}  // namespace brimwell

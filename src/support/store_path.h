#pragma once
// Where a store file or folder lies, in two parts: the root, the data folder, which may be a link the
// user made (it is reached as the system resolves it, with everything above it), and the parts below
// it, the folders the program makes and the file's name, each of which is reached from the folder
// above it and never through a link. The program runs elevated over a folder its user can write: a
// link put in place of restore_points or presets/custom must not send a write, a read or a deletion
// anywhere else.
//
//   StorePath folder(data_folder, "restore_points");
//   write_store_file(folder / "index.json", text);
//
// A plain path converts to one whose root is its parent folder, so only its last part is guarded.
#include <filesystem>

namespace brimwell {

class StorePath {
 public:
  StorePath() = default;
  // Implicit on purpose: a file whose folder is the user's own needs nothing more than its path.
  StorePath(const std::filesystem::path& path) : root_(path.parent_path()), below_(path.filename()) {}
  StorePath(std::filesystem::path root, std::filesystem::path below)
      : root_(std::move(root)), below_(std::move(below)) {}

  // A name in this folder, guarded like the folder itself.
  StorePath operator/(const std::filesystem::path& name) const { return StorePath(root_, below_ / name); }
  // The folder that holds this path (the root holds itself).
  StorePath parent_path() const { return StorePath(root_, below_.parent_path()); }
  std::filesystem::path filename() const { return below_.filename(); }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& below() const { return below_; }
  // The whole path, for messages and for the calls that take one.
  std::filesystem::path full() const { return below_.empty() ? root_ : root_ / below_; }

  bool operator==(const StorePath&) const = default;

 private:
  std::filesystem::path root_;
  std::filesystem::path below_;
};

}  // namespace brimwell

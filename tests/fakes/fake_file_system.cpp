/*
 * Keeps a tree of shared Node objects rooted at root_, which tests fill through add_folder,
 * add_file and add_link (all via make) and inspect through find-based queries such as exists,
 * file_text and tree. Code under test reaches the tree through open_folder, which returns
 * FakeFolder handles that each hold a shared pointer to one folder node. Every handle operation
 * works on that node's children map, so a change made through a handle shows up in later test
 * queries and in other handles to the same node. Failures come back as FileFault values whose kind
 * and text mimic operating-system messages, and a node's busy flag makes writes, renames and
 * removals refuse it.
 */
#include "fakes/fake_file_system.h"

#include <functional>

namespace brimwell {
namespace {

using Node = FakeFileSystem::Node;
using Kind = FileFault::Kind;

// Returned for an absent name or path by open_folder, read_file, rename_file_to_new and both
// removals.
FileFault missing() {
  return {Kind::Missing, "No such file or directory (os error 2)"};
}
// Returned when an entry marked by make_busy is written over, renamed or removed; its kind is
// Other, so the message text is what tells it apart from other faults.
FileFault busy() {
  return {Kind::Other,
          "The process cannot access the file because it is being used by another process. "
          "(os error 32)"};
}

// Keeps only the names below the root, so "/users/me/Temp" and "users/me/Temp" both give {"users",
// "me", "Temp"}; the empty element a trailing separator yields is skipped, so "a/b/" gives {"a",
// "b"}.
std::vector<std::string> parts_of(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  return parts;
}

// A handle on one folder node; the shared pointer keeps the node alive even after it is removed
// from its parent, so the handle still works on the detached subtree.
class FakeFolder : public Folder {
 public:
  explicit FakeFolder(std::shared_ptr<Node> node) : node_(std::move(node)) {}

  FileResult<std::vector<FolderEntry>> entries() override {
    std::vector<FolderEntry> out;
    // Entries come out in the map's key order, so a listing is the same on every run.
    for (const auto& [name, child] : node_->children) out.push_back({name, child->kind});
    return out;
  }

  FileResult<std::unique_ptr<Folder>> open_folder(std::string_view name) override {
    // The map's transparent comparator finds a string_view key without building a std::string.
    const auto it = node_->children.find(name);
    if (it == node_->children.end()) return unexpected(missing());
    return open(it->second);
  }

  FileResult<std::unique_ptr<Folder>> make_folder(std::string_view name) override {
    // operator[] inserts an empty slot for a new name, and a default Node is a Folder, so a new
    // name becomes an empty folder. An existing entry of any kind is kept, and open then refuses
    // it if it is a file or link.
    auto& slot = node_->children[std::string(name)];
    if (!slot) slot = std::make_shared<Node>();
    return open(slot);
  }

  FileResult<std::string> read_file(std::string_view name, std::size_t max_bytes) override {
    const auto it = node_->children.find(name);
    // The checks run in order: missing, link, other non-file, then size. A 10-byte file fails with
    // max_bytes 9 and is returned whole with max_bytes 10.
    if (it == node_->children.end()) return unexpected(missing());
    const Node& node = *it->second;
    if (node.kind == EntryKind::Link) return unexpected(FileFault{Kind::Link, "Is a link"});
    if (node.kind != EntryKind::File)
      return unexpected(FileFault{Kind::WrongKind, "Is a directory (os error 21)"});
    if (node.content.size() > max_bytes) return unexpected(FileFault{Kind::Other, "File is too large"});
    return node.content;
  }

  FileResult<void> write_file(std::string_view name, std::string_view content) override {
    // operator[] may create a null slot for a new name, and the checks below pass for it. An
    // existing link or file is replaced by a new node rather than edited, so anything still
    // holding the old node keeps the old content.
    auto& slot = node_->children[std::string(name)];
    // Busy is checked before kind, so a busy folder reports the in-use fault.
    if (slot && slot->busy) return unexpected(busy());
    if (slot && slot->kind == EntryKind::Folder)
      return unexpected(FileFault{Kind::WrongKind, "Is a directory (os error 21)"});
    slot = std::make_shared<Node>(Node{EntryKind::File, std::string(content), {}, false});
    return {};
  }

  // Only a plain file that is not busy is renamed, and only to a name not yet used in the same
  // folder, so a rename never overwrites.
  FileResult<void> rename_file_to_new(std::string_view name, std::string_view new_name) override {
    const auto it = node_->children.find(name);
    if (it == node_->children.end()) return unexpected(missing());
    if (it->second->kind == EntryKind::Link) return unexpected(FileFault{Kind::Link, "Is a link"});
    if (it->second->kind != EntryKind::File)
      return unexpected(FileFault{Kind::WrongKind, "Is a directory (os error 21)"});
    if (it->second->busy) return unexpected(busy());
    if (node_->children.contains(new_name))
      return unexpected(FileFault{Kind::Other, "File exists (os error 17)"});
    // The pointer is taken before erase, which invalidates the iterator and drops the map's
    // reference; the same node, content included, goes in under the new name.
    auto node = it->second;
    node_->children.erase(it);
    node_->children.emplace(std::string(new_name), std::move(node));
    return {};
  }

  FileResult<void> remove_file(std::string_view name) override {
    const auto it = node_->children.find(name);
    if (it == node_->children.end()) return unexpected(missing());
    // Links are removed just like files; only folders are refused.
    if (it->second->kind == EntryKind::Folder)
      return unexpected(FileFault{Kind::WrongKind, "Is a directory (os error 21)"});
    if (it->second->busy) return unexpected(busy());
    node_->children.erase(it);
    return {};
  }

  // The checks run kind, busy, then emptiness, so a busy folder that has children reports the
  // in-use fault.
  FileResult<void> remove_folder(std::string_view name) override {
    const auto it = node_->children.find(name);
    if (it == node_->children.end()) return unexpected(missing());
    if (it->second->kind != EntryKind::Folder)
      return unexpected(FileFault{Kind::WrongKind, "Not a directory (os error 20)"});
    if (it->second->busy) return unexpected(busy());
    if (!it->second->children.empty())
      return unexpected(FileFault{Kind::Other, "Directory not empty (os error 39)"});
    node_->children.erase(it);
    return {};
  }

  // Shared by FakeFileSystem::open_folder and the handle methods, so a path and a name get the
  // same faults for links and non-folders.
  static FileResult<std::unique_ptr<Folder>> open(const std::shared_ptr<Node>& node) {
    if (node->kind == EntryKind::Link) return unexpected(FileFault{Kind::Link, "Is a link"});
    if (node->kind != EntryKind::Folder)
      return unexpected(FileFault{Kind::WrongKind, "Not a directory (os error 20)"});
    return std::unique_ptr<Folder>(std::make_unique<FakeFolder>(node));
  }

 private:
  std::shared_ptr<Node> node_;
};

}  // namespace

// A default Node is an empty folder, which serves as the root.
FakeFileSystem::FakeFileSystem() : root_(std::make_shared<Node>()) {}

FileResult<std::unique_ptr<Folder>> FakeFileSystem::open_folder(const std::filesystem::path& path) {
  // Without this check find would return the root, because an empty path has no parts.
  if (path.empty()) return unexpected(missing());
  auto node = find(path);
  if (!node) return unexpected(missing());
  return FakeFolder::open(node);
}

// A file or link reached while parts remain yields nullptr, so "/a.txt/b" counts as absent rather
// than as the wrong kind. A path with no parts, such as "/", returns the root.
std::shared_ptr<Node> FakeFileSystem::find(const std::filesystem::path& path) const {
  std::shared_ptr<Node> node = root_;
  for (const std::string& part : parts_of(path)) {
    if (node->kind != EntryKind::Folder) return nullptr;
    const auto it = node->children.find(part);
    if (it == node->children.end()) return nullptr;
    node = it->second;
  }
  return node;
}

// Each missing part is created as a folder node and existing nodes are reused as they are, so
// add_file("/x/y/z.txt") also makes x and y as folders.
std::shared_ptr<Node> FakeFileSystem::make(const std::filesystem::path& path, EntryKind kind) {
  std::shared_ptr<Node> node = root_;
  const auto parts = parts_of(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto& slot = node->children[parts[i]];
    if (!slot) slot = std::make_shared<Node>();
    // Only the last part gets the requested kind; an existing node there keeps its content and
    // children.
    if (i + 1 == parts.size()) slot->kind = kind;
    node = slot;
  }
  return node;
}

void FakeFileSystem::add_folder(const std::filesystem::path& path) {
  make(path, EntryKind::Folder);
}
void FakeFileSystem::add_file(const std::filesystem::path& path, std::string content) {
  make(path, EntryKind::File)->content = std::move(content);
}
void FakeFileSystem::add_link(const std::filesystem::path& path) {
  make(path, EntryKind::Link);
}
// Does nothing when the path is absent; nothing in this file clears the flag.
void FakeFileSystem::make_busy(const std::filesystem::path& path) {
  if (auto node = find(path)) node->busy = true;
}

bool FakeFileSystem::exists(const std::filesystem::path& path) const {
  return find(path) != nullptr;
}

std::optional<std::string> FakeFileSystem::file_text(const std::filesystem::path& path) const {
  auto node = find(path);
  // Folders and links give nothing, just as absent paths do.
  if (!node || node->kind != EntryKind::File) return std::nullopt;
  return node->content;
}

std::set<std::string> FakeFileSystem::tree(const std::filesystem::path& path) const {
  std::set<std::string> out;
  // The recursion goes through a std::function so the lambda can call itself. A folder a holding
  // b.txt and a link c gives {"a/", "a/b.txt", "a/c@"}.
  const std::function<void(const Node&, const std::string&)> walk = [&](const Node& node,
                                                                        const std::string& prefix) {
    for (const auto& [name, child] : node.children) {
      const std::string here = prefix + name;
      switch (child->kind) {
        case EntryKind::Folder:
          out.insert(here + "/");
          walk(*child, here + "/");
          break;
        case EntryKind::Link:
          out.insert(here + "@");
          break;
        // Files, and any kind other than Folder and Link, are listed by their bare name.
        default:
          out.insert(here);
      }
    }
  };
  // An absent path gives an empty set, and so does a file path, because a file has no children.
  if (auto node = find(path)) walk(*node, "");
  return out;
}

}  // namespace brimwell

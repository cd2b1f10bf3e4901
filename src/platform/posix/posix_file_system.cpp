#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/posix/errno_text.h"
#include "support/file_descriptor.h"
#include "support/posix/folder_entries.h"

namespace brimwell {
namespace {

FileFault fault(FileFault::Kind kind, int code) {
  return {kind, os_error_text(errno_error(code))};
}

FileFault fault(int code) {
  switch (code) {
    case ENOENT:
      return fault(FileFault::Kind::Missing, code);
    case ENOTDIR:
    case EISDIR:
      return fault(FileFault::Kind::WrongKind, code);
    default:
      return fault(FileFault::Kind::Other, code);
  }
}

// A failed open of `name` with O_NOFOLLOW: ELOOP or ENOTDIR may mean a link, so the entry itself is
// looked at to say which.
FileFault open_fault(int dir_fd, const char* name, int code) {
  struct stat st {};
  if (code != ENOENT && ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return fault(FileFault::Kind::Link, code);
  }
  return fault(code);
}

// One path component: a name that could reach another folder is refused before any call.
std::optional<FileFault> invalid_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return FileFault{FileFault::Kind::Other, "Invalid file name"};
  }
  return std::nullopt;
}

EntryKind kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class PosixFolder : public Folder {
 public:
  explicit PosixFolder(int fd) : fd_(fd) {}

  FileResult<std::vector<FolderEntry>> entries() override {
    std::vector<FolderEntry> out;
    const int code = for_each_folder_entry(fd_.get(), [&](const dirent& entry) {
      EntryKind kind = EntryKind::Other;
      switch (entry.d_type) {
        case DT_DIR:
          kind = EntryKind::Folder;
          break;
        case DT_REG:
          kind = EntryKind::File;
          break;
        case DT_LNK:
          kind = EntryKind::Link;
          break;
        case DT_UNKNOWN: {
          struct stat st {};
          if (::fstatat(fd_.get(), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) kind = kind_of(st.st_mode);
          break;
        }
        default:
          break;
      }
      out.push_back({std::string(entry.d_name), kind});
    });
    if (code != 0) return unexpected(fault(code));
    return out;
  }

  FileResult<std::unique_ptr<Folder>> open_folder(std::string_view name) override {
    if (auto bad = invalid_name(name)) return unexpected(std::move(*bad));
    const std::string n(name);
    const int fd = ::openat(fd_.get(), n.c_str(), kFolderFlags);
    if (fd < 0) return unexpected(open_fault(fd_.get(), n.c_str(), errno));
    return std::unique_ptr<Folder>(std::make_unique<PosixFolder>(fd));
  }

  FileResult<std::unique_ptr<Folder>> make_folder(std::string_view name) override {
    if (auto bad = invalid_name(name)) return unexpected(std::move(*bad));
    const std::string n(name);
    if (::mkdirat(fd_.get(), n.c_str(), 0777) != 0) {
      if (errno != EEXIST) return unexpected(fault(errno));
      return open_folder(name);
    }
    const int fd = ::openat(fd_.get(), n.c_str(), kFolderFlags);
    if (fd < 0) return unexpected(open_fault(fd_.get(), n.c_str(), errno));
    // A folder made in the user's folder is theirs, as a new file in it is: made by the elevated
    // program it would belong to root, and the user could no longer write their own settings in it.
    struct stat owner {};
    if (::fstat(fd_.get(), &owner) == 0) (void)::fchown(fd, owner.st_uid, owner.st_gid);
    return std::unique_ptr<Folder>(std::make_unique<PosixFolder>(fd));
  }

  FileResult<std::string> read_file(std::string_view name, std::size_t max_bytes) override {
    if (auto bad = invalid_name(name)) return unexpected(std::move(*bad));
    const std::string n(name);
    // Non-blocking, so a FIFO put in the file's place cannot hold the open.
    FileDescriptor fd(
        ::openat(fd_.get(), n.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return unexpected(open_fault(fd_.get(), n.c_str(), errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return unexpected(fault(errno));
    if (S_ISDIR(st.st_mode)) return unexpected(fault(FileFault::Kind::WrongKind, EISDIR));
    if (!S_ISREG(st.st_mode)) return unexpected(FileFault{FileFault::Kind::Other, "Not a regular file"});
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
      return unexpected(FileFault{FileFault::Kind::Other, "File is too large"});
    }
    std::string content;
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return unexpected(fault(errno));
      }
      if (got == 0) break;
      content.append(buffer, static_cast<std::size_t>(got));
      if (content.size() > max_bytes)
        return unexpected(FileFault{FileFault::Kind::Other, "File is too large"});
    }
    return content;
  }

  FileResult<void> write_file(std::string_view name, std::string_view content) override {
    if (auto bad = invalid_name(name)) return unexpected(std::move(*bad));
    const std::string n(name);
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        "." + n + ".brimwell-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    FileDescriptor fd(
        ::openat(fd_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return unexpected(fault(errno));
    const auto discard = [&](int code) {
      ::unlinkat(fd_.get(), temp.c_str(), 0);
      return unexpected(fault(code));
    };
    // The file belongs to the user whose folder it is in, not to the elevated program: keep the owner
    // and mode of the file it replaces, or take the folder's owner for a new one.
    struct stat owner {};
    const bool replaces =
        ::fstatat(fd_.get(), n.c_str(), &owner, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(owner.st_mode);
    if (replaces) {
      (void)::fchmod(fd.get(), owner.st_mode & 07777);
      (void)::fchown(fd.get(), owner.st_uid, owner.st_gid);
    } else if (::fstat(fd_.get(), &owner) == 0) {
      (void)::fchown(fd.get(), owner.st_uid, owner.st_gid);
    }
    if (auto failed = write_all(fd.get(), content)) return discard(*failed == 0 ? EIO : *failed);
    if (::fsync(fd.get()) != 0) return discard(errno);
    if (fd.close() != 0) return discard(errno);
    if (::renameat(fd_.get(), temp.c_str(), fd_.get(), n.c_str()) != 0) return discard(errno);
    return {};
  }

  FileResult<void> rename_file_to_new(std::string_view name, std::string_view new_name) override {
    if (auto bad = invalid_name(name)) return unexpected(std::move(*bad));
    if (auto bad = invalid_name(new_name)) return unexpected(std::move(*bad));
    const std::string from(name), to(new_name);
    struct stat st {};
    if (::fstatat(fd_.get(), from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return unexpected(fault(errno));
    if (S_ISLNK(st.st_mode)) return unexpected(fault(FileFault::Kind::Link, ELOOP));
    if (S_ISDIR(st.st_mode)) return unexpected(fault(FileFault::Kind::WrongKind, EISDIR));
    if (!S_ISREG(st.st_mode)) return unexpected(FileFault{FileFault::Kind::Other, "Not a regular file"});
    // link + unlink, not rename: rename would replace whatever has the new name. Flags 0: the name
    // itself is linked, never what it might point to.
    if (::linkat(fd_.get(), from.c_str(), fd_.get(), to.c_str(), 0) != 0) return unexpected(fault(errno));
    if (::unlinkat(fd_.get(), from.c_str(), 0) != 0) {
      const int code = errno;
      ::unlinkat(fd_.get(), to.c_str(), 0);
      return unexpected(fault(code));
    }
    return {};
  }

  FileResult<void> remove_file(std::string_view name) override {
    if (auto bad = invalid_name(name)) return unexpected(std::move(*bad));
    const std::string n(name);
    if (::unlinkat(fd_.get(), n.c_str(), 0) != 0) return unexpected(fault(errno));
    return {};
  }

  FileResult<void> remove_folder(std::string_view name) override {
    if (auto bad = invalid_name(name)) return unexpected(std::move(*bad));
    const std::string n(name);
    if (::unlinkat(fd_.get(), n.c_str(), AT_REMOVEDIR) != 0) return unexpected(fault(errno));
    return {};
  }

 private:
  FileDescriptor fd_;
};

}  // namespace

FileResult<std::unique_ptr<Folder>> PosixFileSystem::open_folder(const std::filesystem::path& path) {
  if (path.empty()) return unexpected(FileFault{FileFault::Kind::Missing, "Empty path"});
  // A final separator would make the system resolve a link in the last part.
  std::filesystem::path last = path.lexically_normal();
  if (!last.has_filename()) last = last.parent_path();
  if (data_folder_) {
    const std::filesystem::path below = last.lexically_relative(data_folder_->lexically_normal());
    if (!below.empty() && below != "." && *below.begin() != "..") {
      // The data folder itself may be the user's own link; the folders the program keeps below it
      // never are.
      const int root = ::open(data_folder_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) return unexpected(fault(errno));
      std::unique_ptr<Folder> folder = std::make_unique<PosixFolder>(root);
      for (const std::filesystem::path& part : below) {
        auto child = folder->open_folder(part.string());
        if (!child) return child;
        folder = std::move(*child);
      }
      return folder;
    }
  }
  const int fd = ::open(last.c_str(), kFolderFlags);
  if (fd < 0) return unexpected(open_fault(AT_FDCWD, last.c_str(), errno));
  return std::unique_ptr<Folder>(std::make_unique<PosixFolder>(fd));
}

}  // namespace brimwell

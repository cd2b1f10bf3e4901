#include "support/store_file.h"

// The store machinery on POSIX system calls.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

#include "support/posix/folder_entries.h"

namespace brimwell {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMarker = ".tmp";
// Folders are only passed through (their names looked up, files opened, made, renamed and removed in
// them), which needs the right to search them, not to list them: a folder the user may pass through
// but not list still holds a store that can be read and written.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder itself opened to read its entries or to flush it, which a pass-through handle cannot.
FileDescriptor readable_folder(int folder) {
  return FileDescriptor(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Makes a change of the folder's entries durable. Best effort: the change itself is already made.
void sync_folder(int folder) {
  const FileDescriptor readable = readable_folder(folder);
  if (readable.get() >= 0) ::fsync(readable.get());
}

// "nothing stands there": the name, or a folder above it, does not exist.
bool names_nothing(int code) {
  return code == ENOENT || code == ENOTDIR;
}

// One folder below an opened one, never through a link; with `create`, made first when missing.
Expected<FileDescriptor, StoreFault> open_child_folder(int parent, const fs::path& part, bool create) {
  const std::string name = part.string();
  if (name.empty() || name == "." || name == "..") return unexpected(os_fault(EINVAL));
  if (create && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
    return unexpected(os_fault(errno));
  FileDescriptor fd(::openat(parent, name.c_str(), kFolderFlags));
  if (fd.get() >= 0) return fd;
  const int code = errno;
  struct stat info {};
  if ((code == ELOOP || code == ENOTDIR) &&
      ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return unexpected(StoreFault{ELOOP, std::string(kFolderIsLink)});
  }
  return unexpected(os_fault(code));
}

// The root as the system resolves it (the user may have made it a link), then every folder of
// `below` one at a time from the one above.
Expected<FileDescriptor, StoreFault> open_folder_at(const fs::path& root, const fs::path& below,
                                                    bool create) {
  const fs::path start = root.empty() ? fs::path(".") : root;
  if (create) {
    std::error_code ignored;  // the open below says what is wrong
    fs::create_directories(start, ignored);
  }
  FileDescriptor fd(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return unexpected(os_fault(errno));
  for (const fs::path& part : below) {
    auto child = open_child_folder(fd.get(), part, create);
    if (!child) return unexpected(std::move(child.error()));
    fd = std::move(*child);
  }
  return fd;
}

// The folder that holds the path's last part, and that part's name.
struct Holder {
  FileDescriptor folder;
  std::string name;
};
Expected<Holder, StoreFault> open_holder(const StorePath& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return unexpected(os_fault(EINVAL));
  auto folder = open_folder_at(path.root(), path.below().parent_path(), false);
  if (!folder) return unexpected(std::move(folder.error()));
  return Holder{std::move(*folder), name};
}

// "<dir>/.<name>.tmp<pid>-<n>": unique among the running processes, never ending in ".json".
std::string temporary_name_for(const std::string& name) {
  static std::atomic<unsigned long> counter{0};
  std::string temporary = ".";
  temporary += name;
  temporary += kTemporaryMarker;
  temporary += std::to_string(::getpid());
  temporary += "-";
  temporary += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  return temporary;
}

// Creates a fresh temporary file beside the store. A name already taken can only be a file stranded
// by a process that had the same process id before and died mid-write; it is left alone and the
// next name is tried, so that leftover never makes a save fail.
int create_temporary_for(const Holder& holder, std::string& temporary, unsigned mode) {
  constexpr int kAttempts = 1 << 16;
  for (int attempt = 0;; ++attempt) {
    temporary = temporary_name_for(holder.name);
    const int fd = ::openat(holder.folder.get(), temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST || attempt + 1 == kAttempts) return fd;
  }
}

// The writer's process id in a temporary name ".<store>.tmp<pid>-<n>" of the store `name`, or of
// any store when `name` is empty; nothing for any other name.
std::optional<pid_t> temporary_writer(std::string_view entry, std::string_view name) {
  if (!entry.starts_with('.')) return std::nullopt;
  const std::size_t marker = name.empty() ? entry.rfind(kTemporaryMarker) : name.size() + 1;
  if (marker == std::string_view::npos || marker < 2) return std::nullopt;
  if (!name.empty() && entry.substr(1, name.size()) != name) return std::nullopt;
  if (entry.substr(marker, kTemporaryMarker.size()) != kTemporaryMarker) return std::nullopt;
  entry.remove_prefix(marker + kTemporaryMarker.size());
  const std::size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == entry.size()) return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(entry.data(), entry.data() + dash, pid);
  if (ec != std::errc() || end != entry.data() + dash || pid <= 0) return std::nullopt;
  for (const char c : entry.substr(dash + 1))
    if (c < '0' || c > '9') return std::nullopt;
  return pid;
}

// Walks the entries of an opened folder; its descriptor stays open for the caller.
template <class Visit>
Expected<void, StoreFault> for_each_entry(const FileDescriptor& folder, Visit visit) {
  const FileDescriptor readable = readable_folder(folder.get());
  if (readable.get() < 0) return unexpected(os_fault(errno));
  const int code = for_each_folder_entry(readable.get(), [&](const dirent& entry) { visit(entry.d_name); });
  if (code != 0) return unexpected(os_fault(code));
  return {};
}

// A writer killed mid-write leaves its temporary file behind; once that process is gone nobody will
// finish or remove it, so the next writer does: of the store `name`, or of any store when it is empty.
// A live process (or one of another user, which kill cannot probe) keeps its file.
void remove_dead_writers_files(const FileDescriptor& folder, std::string_view name) {
  const pid_t self = ::getpid();
  (void)for_each_entry(folder, [&](std::string_view entry) {
    const auto pid = temporary_writer(entry, name);
    if (!pid || *pid == self) return;
    if (::kill(*pid, 0) != 0 && errno == ESRCH) ::unlinkat(folder.get(), std::string(entry).c_str(), 0);
  });
}

void remove_stale_temporaries(const Holder& holder) {
  remove_dead_writers_files(holder.folder, holder.name);
}

}  // namespace

std::string os_error_details(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool store_file_exists(const StorePath& path) {
  struct stat info {};
  if (path.below().empty()) {
    return ::stat(path.root().empty() ? "." : path.root().c_str(), &info) == 0 || !names_nothing(errno);
  }
  auto holder = open_holder(path);
  if (!holder) return !names_nothing(holder.error().code);
  return ::fstatat(holder->folder.get(), holder->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ||
         !names_nothing(errno);
}

Expected<void, std::string> create_store_folder(const StorePath& folder) {
  auto made = open_folder_at(folder.root(), folder.below(), true);
  if (!made) return unexpected(std::move(made.error().details));
  return {};
}

Expected<void, std::string> remove_store_file(const StorePath& path) {
  auto holder = open_holder(path);
  if (!holder) return unexpected(std::move(holder.error().details));
  struct stat info {};
  if (::fstatat(holder->folder.get(), holder->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return unexpected(os_error_details(errno));
  if (S_ISDIR(info.st_mode)) return unexpected(os_error_details(EISDIR));
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return unexpected(std::string(kNotRegularFile));
  // Flags 0: a folder swapped in meanwhile is refused by the system itself.
  if (::unlinkat(holder->folder.get(), holder->name.c_str(), 0) != 0)
    return unexpected(os_error_details(errno));
  sync_folder(holder->folder.get());
  return {};
}

void remove_dead_temporaries(const StorePath& folder) {
  if (auto opened = open_folder_at(folder.root(), folder.below(), false))
    remove_dead_writers_files(*opened, {});
}

Expected<std::int64_t, std::string> store_file_modified(const StorePath& path) {
  auto holder = open_holder(path);
  if (!holder) return unexpected(std::move(holder.error().details));
  struct stat info {};
  if (::fstatat(holder->folder.get(), holder->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return unexpected(os_error_details(errno));
  return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
}

Expected<std::vector<std::string>, std::string> list_store_folder(const StorePath& folder) {
  auto opened = open_folder_at(folder.root(), folder.below(), false);
  if (!opened) return unexpected(std::move(opened.error().details));
  std::vector<std::string> names;
  auto listed = for_each_entry(*opened, [&](std::string_view name) { names.emplace_back(name); });
  if (!listed) return unexpected(std::move(listed.error().details));
  return names;
}

Expected<FileDescriptor, StoreFault> open_regular_file(const StorePath& path, int flags, unsigned mode) {
  auto holder = open_holder(path);
  if (!holder) return unexpected(std::move(holder.error()));
  // Non-blocking only for the open itself: a FIFO would otherwise hold the thread until a writer came.
  FileDescriptor fd(::openat(holder->folder.get(), holder->name.c_str(),
                             flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (fd.get() < 0) return unexpected(os_fault(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unexpected(os_fault(errno));
  if (S_ISDIR(info.st_mode)) return unexpected(os_fault(EISDIR));
  if (!S_ISREG(info.st_mode)) return unexpected(StoreFault{EINVAL, std::string(kNotRegularFile)});
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Expected<void, StoreFault> replace_regular_file(const StorePath& path, std::string_view content,
                                                unsigned mode) {
  if (auto refused = oversize_text(content)) return unexpected(std::move(*refused));
  auto holder = open_holder(path);
  if (!holder) return unexpected(std::move(holder.error()));
  remove_stale_temporaries(*holder);
  std::string temporary;
  FileDescriptor fd(create_temporary_for(*holder, temporary, mode));
  if (fd.get() < 0) return unexpected(os_fault(errno));

  // The first failure wins; later steps run only while there is none (the close always runs).
  int error = 0;
  if (const auto failed = write_all(fd.get(), content)) error = *failed != 0 ? *failed : EIO;
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (fd.close() != 0 && error == 0) error = errno;
  // rename replaces a link planted under the store's name; it never writes through it.
  const int folder = holder->folder.get();
  if (error == 0 && ::renameat(folder, temporary.c_str(), folder, holder->name.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return unexpected(os_fault(error));
  }
  // Makes the rename itself durable.
  sync_folder(folder);
  return {};
}
Expected<std::uint64_t, StoreFault> file_size(const FileDescriptor& file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return unexpected(os_fault(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

bool ends_without_line_feed(const FileDescriptor& file) {
  const auto size = file_size(file);
  if (!size || *size == 0) return false;
  char last = '\n';
  return ::pread(file.get(), &last, 1, static_cast<off_t>(*size - 1)) == 1 && last != '\n';
}

Expected<std::size_t, StoreFault> read_some(const FileDescriptor& file, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return unexpected(os_fault(errno));
  }
}

Expected<void, StoreFault> append_whole(const FileDescriptor& file, std::string_view bytes) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return unexpected(os_fault(errno));
  const auto failed = write_all(file.get(), bytes);
  if (!failed) return {};
  // Best effort: when even the cut fails, the reader's own checks still name the damaged line.
  while (::ftruncate(file.get(), info.st_size) != 0 && errno == EINTR) {
  }
  if (*failed == 0) return unexpected(StoreFault{EIO, "failed to write whole buffer"});
  return unexpected(os_fault(*failed));
}

Expected<FileLock, StoreFault> FileLock::take(const StorePath& path) {
  auto fd = open_regular_file(path, O_RDWR | O_CREAT, 0600);
  if (!fd) return unexpected(std::move(fd.error()));
  while (::flock(fd->get(), LOCK_EX) != 0) {
    if (errno != EINTR) return unexpected(os_fault(errno));
  }
  return FileLock(std::move(*fd));
}

void FileLock::unlock() {
  if (fd_.get() >= 0) ::flock(fd_.get(), LOCK_UN);
}

Expected<fs::path, std::string> set_aside_unparsable_store(const StorePath& path, std::int64_t unix_seconds) {
  auto holder = open_holder(path);
  if (!holder) return unexpected(std::move(holder.error().details));
  const int folder = holder->folder.get();
  // Only a regular file is set aside: a link planted under the store's name is not the user's data.
  struct stat info {};
  if (::fstatat(folder, holder->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return unexpected(os_error_details(errno));
  if (!S_ISREG(info.st_mode)) return unexpected(std::string(kNotRegularFile));
  const std::string base = holder->name + ".unreadable-" + std::to_string(unix_seconds);
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    // link + unlink, not rename: rename would silently replace an earlier set-aside copy.
    // Flags 0: the name itself is linked, never what it might point to.
    if (::linkat(folder, holder->name.c_str(), folder, aside.c_str(), 0) == 0) {
      if (::unlinkat(folder, holder->name.c_str(), 0) != 0) {
        const int code = errno;
        ::unlinkat(folder, aside.c_str(), 0);
        return unexpected(os_error_details(code));
      }
      sync_folder(folder);
      const fs::path kept = path.parent_path().full() / aside;
      std::fprintf(stderr, "[store] %s could not be parsed; kept as %s\n", path.full().c_str(), kept.c_str());
      return kept;
    }
    if (errno != EEXIST) return unexpected(os_error_details(errno));
  }
  return unexpected(os_error_details(EEXIST));
}

}  // namespace brimwell

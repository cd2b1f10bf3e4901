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

namespace brimwell {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMarker = ".tmp";

// "<dir>/.<name>.tmp<pid>-<n>": unique among the running processes, never ending in ".json".
fs::path temporary_path_for(const fs::path& path) {
  static std::atomic<unsigned long> counter{0};
  std::string name = ".";
  name += path.filename().string();
  name += kTemporaryMarker;
  name += std::to_string(::getpid());
  name += "-";
  name += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  return path.parent_path() / name;
}

// Makes the rename itself durable. Best effort: the new content is already in place when this runs.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Creates a fresh temporary file beside `path`. A name already taken can only be a file stranded by
// a process that had the same process id before and died mid-write; it is left alone and the next
// name is tried, so that leftover never makes a save fail.
int create_temporary_for(const fs::path& path, fs::path& temporary, unsigned mode) {
  constexpr int kAttempts = 1 << 16;
  for (int attempt = 0;; ++attempt) {
    temporary = temporary_path_for(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST || attempt + 1 == kAttempts) return fd;
  }
}

// The writer's process id in a temporary name of this store, or nothing for any other name.
std::optional<pid_t> temporary_writer(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

// A writer killed mid-write leaves its temporary file behind; once that process is gone nobody will
// finish or remove it, so the next writer of the store does. A live process (or one of another
// user, which kill cannot probe) keeps its file.
void remove_stale_temporaries(const fs::path& path) {
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + path.filename().string() + std::string(kTemporaryMarker);
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const auto pid = temporary_writer(entry->d_name, prefix);
    if (!pid || *pid == self) continue;
    if (::kill(*pid, 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

std::string os_error_details(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool store_file_exists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Expected<FileDescriptor, StoreFault> open_regular_file(const fs::path& path, int flags, unsigned mode) {
  // Non-blocking only for the open itself: a FIFO would otherwise hold the thread until a writer came.
  FileDescriptor fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (fd.get() < 0) return unexpected(os_fault(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unexpected(os_fault(errno));
  if (S_ISDIR(info.st_mode)) return unexpected(os_fault(EISDIR));
  if (!S_ISREG(info.st_mode)) return unexpected(StoreFault{EINVAL, std::string(kNotRegularFile)});
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Expected<void, StoreFault> replace_regular_file(const fs::path& path, std::string_view content,
                                                unsigned mode) {
  remove_stale_temporaries(path);
  fs::path temporary;
  FileDescriptor fd(create_temporary_for(path, temporary, mode));
  if (fd.get() < 0) return unexpected(os_fault(errno));

  // The first failure wins; later steps run only while there is none (the close always runs).
  int error = 0;
  if (const auto failed = write_all(fd.get(), content)) error = *failed != 0 ? *failed : EIO;
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (fd.close() != 0 && error == 0) error = errno;
  // rename replaces a link planted under the store's name; it never writes through it.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return unexpected(os_fault(error));
  }
  sync_folder(path.parent_path());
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

Expected<FileLock, StoreFault> FileLock::take(const fs::path& path) {
  auto fd = open_regular_file(path, O_RDWR | O_CREAT, 0600);
  if (!fd) return unexpected(std::move(fd.error()));
  while (::flock(fd->get(), LOCK_EX) != 0) {
    if (errno != EINTR) return unexpected(os_fault(errno));
  }
  return FileLock(std::move(*fd));
}

Expected<fs::path, std::string> set_aside_unparsable_store(const fs::path& path, std::int64_t unix_seconds) {
  // Only a regular file is set aside: a link planted under the store's name is not the user's data.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return unexpected(os_error_details(errno));
  if (!S_ISREG(info.st_mode)) return unexpected(std::string(kNotRegularFile));
  const std::string base = path.filename().string() + ".unreadable-" + std::to_string(unix_seconds);
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = path.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
    // link + unlink, not rename: rename would silently replace an earlier set-aside copy.
    // Flags 0: the name itself is linked, never what it might point to.
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), 0) == 0) {
      if (::unlink(path.c_str()) != 0) {
        const int code = errno;
        ::unlink(aside.c_str());
        return unexpected(os_error_details(code));
      }
      sync_folder(path.parent_path());
      std::fprintf(stderr, "[store] %s could not be parsed; kept as %s\n", path.c_str(), aside.c_str());
      return aside;
    }
    if (errno != EEXIST) return unexpected(os_error_details(errno));
  }
  return unexpected(os_error_details(EEXIST));
}

}  // namespace brimwell

#include "support/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "support/file_descriptor.h"

namespace brimwell {
namespace fs = std::filesystem;

namespace {

// "<dir>/.<name>.tmp<pid>-<n>": unique among the running processes, never ending in ".json".
fs::path temporary_path_for(const fs::path& path) {
  static std::atomic<unsigned long> counter{0};
  std::string name = ".";
  name += path.filename().string();
  name += ".tmp";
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
int create_temporary_for(const fs::path& path, fs::path& temporary) {
  constexpr int kAttempts = 1 << 16;
  for (int attempt = 0;; ++attempt) {
    temporary = temporary_path_for(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || attempt + 1 == kAttempts) return fd;
  }
}

}  // namespace

std::string os_error_details(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // no overlong forms
      if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (n - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

bool store_file_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Expected<std::string, std::string> read_store_text(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return unexpected(os_error_details(errno));
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_details(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) return unexpected(std::string(kInvalidUtf8));
  return text;
}

Expected<void, std::string> create_store_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return unexpected(os_error_details(error.value()));
  // create_directories reports success when the path exists as something other than a folder.
  if (!fs::is_directory(folder, error)) return unexpected(os_error_details(ENOTDIR));
  return {};
}

Expected<void, std::string> write_store_file(const fs::path& path, std::string_view content) {
  fs::path temporary;
  FileDescriptor fd(create_temporary_for(path, temporary));
  if (fd.get() < 0) return unexpected(os_error_details(errno));

  // The first failure wins; later steps run only while there is none (the close always runs).
  int error = 0;
  if (const auto failed = write_all(fd.get(), content)) error = *failed != 0 ? *failed : EIO;
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (fd.close() != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return unexpected(os_error_details(error));
  }
  sync_folder(path.parent_path());
  return {};
}

Expected<fs::path, std::string> set_aside_unparsable_store(const fs::path& path, std::int64_t unix_seconds) {
  const std::string base = path.filename().string() + ".unreadable-" + std::to_string(unix_seconds);
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = path.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
    // link + unlink, not rename: rename would silently replace an earlier set-aside copy.
    if (::link(path.c_str(), aside.c_str()) == 0) {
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

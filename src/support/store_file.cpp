/*
 * Holds the parts of store I/O that need no system calls of their own: the UTF-8 check, the size
 * checks, and a whole-file read built on open_regular_file, file_size and read_some.
 * read_store_text and write_store_file pass through read_regular_file and replace_regular_file and
 * keep only the failure's details text. FileLock's move assignment and destructor release the held
 * lock through unlock before the descriptor is replaced or dropped.
 */
#include "support/store_file.h"

#include <fcntl.h>

#include <cerrno>

// The parts of the store machinery that are the same on every system; the system calls are in
// posix/ and win32/, chosen once in CMake.

namespace brimwell {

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
    // A sequence cut off by the end of the text is refused before any byte past it is read.
    if (n - i < length) return false;
    // For E2 82 AC, the second byte 0x82 lies in 80..BF and the loop checks 0xAC, so i advances by
    // 3; E0 80 80 fails here, since 0x80 is below 0xA0.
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

Expected<std::string, std::string> read_store_text(const StorePath& path) {
  auto text = read_regular_file(path);
  if (!text) return unexpected(std::move(text.error().details));
  if (!is_valid_utf8(*text)) return unexpected(std::string(kInvalidUtf8));
  return std::move(*text);
}

// With nothing below, the whole path is the root, which the system resolves, links included.
Expected<void, std::string> create_store_folder(const std::filesystem::path& folder) {
  return create_store_folder(StorePath(folder, {}));
}

Expected<void, std::string> write_store_file(const StorePath& path, std::string_view content) {
  auto written = replace_regular_file(path, content);
  if (!written) return unexpected(std::move(written.error().details));
  return {};
}

StoreFault os_fault(int code) {
  return StoreFault{code, os_error_details(code)};
}

std::optional<StoreFault> oversize_text(std::string_view content) {
  if (content.size() <= kStoreSizeLimit) return std::nullopt;
  return StoreFault{EFBIG, std::string(kTextTooLarge)};
}

Expected<std::string, StoreFault> read_regular_file(const StorePath& path, std::uint64_t limit) {
  auto fd = open_regular_file(path, O_RDONLY);
  if (!fd) return unexpected(std::move(fd.error()));
  const auto size = file_size(*fd);
  if (!size) return unexpected(std::move(size.error()));
  const auto too_large = [] { return StoreFault{EFBIG, std::string(kFileTooLarge)}; };
  // The size is checked before anything is read.
  if (*size > limit) return unexpected(too_large());
  std::string text;
  text.reserve(static_cast<std::size_t>(*size));
  char buffer[65536];
  for (;;) {
    auto n = read_some(*fd, buffer, sizeof buffer);
    if (!n) return unexpected(std::move(n.error()));
    // A read of 0 bytes marks the end of the file.
    if (*n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (text.size() + *n > limit) return unexpected(too_large());
    text.append(buffer, *n);
  }
  return text;
}

Expected<FileDescriptor, StoreFault> open_log_file(const StorePath& path, LogAccess access) {
  // Read does not create a missing log, so opening it fails; Append creates it and writes at its
  // end.
  return open_regular_file(path, access == LogAccess::Read ? O_RDONLY : O_RDWR | O_APPEND | O_CREAT);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // Without this check, a self-assignment would unlock the lock the object still holds.
  if (this != &other) {
    unlock();
    fd_ = std::move(other.fd_);
  }
  return *this;
}

FileLock::~FileLock() {
  unlock();
}

}  // namespace brimwell

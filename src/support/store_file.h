#pragma once
// Whole-file I/O for the JSON stores. A store is read whole and written whole; a write goes to a
// temporary file in the same folder (a name that does not end in ".json", so folder listings of
// stores never pick it up), is flushed to the disk, and is then renamed over the old file. A crash at
// any moment leaves either the old content or the new, never a torn file.
//
// Every file of the data folder is opened without following a link and must be a regular file: a
// link planted in the folder is refused instead of being read or written through, and a FIFO or a
// device is never waited on or read without end. Stores are read whole up to kStoreSizeLimit.
//
// Failures carry the text a CommandError puts in its details: the system's message and
// " (os error N)", "stream did not contain valid UTF-8" for text that is not UTF-8, or the texts of
// the checks above.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "support/file_descriptor.h"

namespace brimwell {

inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kFileTooLarge = "file is larger than the 64 MiB limit";
// The most a store file may hold; a bigger one is refused before anything is read.
inline constexpr std::uint64_t kStoreSizeLimit = std::uint64_t{64} << 20;

// Why a file operation failed: the errno (EINVAL for a file that is not a regular one, EFBIG for one
// above the size limit) and the text a CommandError carries in its details.
struct StoreFault {
  int code = 0;
  std::string details;
};

// The failure text of a system call: "message (os error N)".
std::string os_error_details(int code);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Whether the path's own metadata can be read (it exists, as a file, a link or anything else).
bool store_file_exists(const std::filesystem::path& path);

// The whole file as UTF-8 text.
Expected<std::string, std::string> read_store_text(const std::filesystem::path& path);

// Creates the folder and every missing folder above it; an existing folder is no error.
Expected<void, std::string> create_store_folder(const std::filesystem::path& folder);

// Moves a store whose text cannot be parsed out of the way, to "<name>.unreadable-<unix seconds>"
// beside it (a further "-N" when that name is taken), so the next save cannot destroy what the user
// had; one stderr line names the new file. Gives the new path.
Expected<std::filesystem::path, std::string> set_aside_unparsable_store(const std::filesystem::path& path,
                                                                        std::int64_t unix_seconds);

// Replaces the file's whole content atomically (see above). The folder must exist. Temporary files
// of this store left by writers that are no longer running are removed first.
Expected<void, std::string> write_store_file(const std::filesystem::path& path, std::string_view content);

// The building blocks of the functions above, for the other files of the data folder (the audit log,
// the simulated registry and PowerShell journal).

// Opens a regular file, never through a link. `flags` are open(2) flags (O_CREAT needs `mode`).
Expected<FileDescriptor, StoreFault> open_regular_file(const std::filesystem::path& path, int flags,
                                                      unsigned mode = 0666);
// The whole regular file, at most `limit` bytes (bigger: kFileTooLarge).
Expected<std::string, StoreFault> read_regular_file(const std::filesystem::path& path,
                                                   std::uint64_t limit = kStoreSizeLimit);
// write_store_file with the fault's code kept.
Expected<void, StoreFault> replace_regular_file(const std::filesystem::path& path, std::string_view content,
                                               unsigned mode = 0666);
// A log file of the data folder opened to read it, or to append to it (created when missing).
enum class LogAccess { Read, Append };
Expected<FileDescriptor, StoreFault> open_log_file(const std::filesystem::path& path, LogAccess access);
// The open file's size in bytes.
Expected<std::uint64_t, StoreFault> file_size(const FileDescriptor& file);
// Whether the file is not empty and its last byte is not a line feed (a torn last line).
bool ends_without_line_feed(const FileDescriptor& file);
// Reads up to `size` bytes at the file's position, retrying reads the system interrupts; 0 at the end.
Expected<std::size_t, StoreFault> read_some(const FileDescriptor& file, char* buffer, std::size_t size);

// Appends the bytes to a file opened for appending. A write that fails part way is cut back to the
// file's length before it, so no torn fragment stays behind. The caller serialises appends.
Expected<void, StoreFault> append_whole(const FileDescriptor& file, std::string_view bytes);
// The fault of a failed system call: its errno and "message (os error N)".
StoreFault os_fault(int code);

// An exclusive advisory lock on a lock file (created when missing, never through a link), held
// against other processes until the object is destroyed.
class FileLock {
 public:
  static Expected<FileLock, StoreFault> take(const std::filesystem::path& path);
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

 private:
  explicit FileLock(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;  // closing it releases the lock
};

}  // namespace brimwell

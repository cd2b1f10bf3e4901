#pragma once
// Whole-file I/O for the JSON stores. A store is read whole and written whole; a write goes to a
// temporary file in the same folder (a name that does not end in ".json", so folder listings of
// stores never pick it up), is flushed to the disk, and is then renamed over the old file. A crash at
// any moment leaves either the old content or the new, never a torn file.
//
// Every file of the data folder is opened without following a link and must be a regular file: a
// link planted in the folder is refused instead of being read or written through, and a FIFO or a
// device is never waited on or read without end. The folders between the data folder and the file
// (StorePath) are reached one at a time from the one above, never through a link either. Stores are
// read whole up to kStoreSizeLimit, and a text larger than that is never written, so nothing is
// saved that could not be read back.
//
// Failures carry the text a CommandError puts in its details: the system's message and
// " (os error N)", "stream did not contain valid UTF-8" for text that is not UTF-8, or the texts of
// the checks above.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"
#include "support/file_descriptor.h"
#include "support/store_path.h"

namespace brimwell {

inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kFileTooLarge = "file is larger than the 64 MiB limit";
inline constexpr std::string_view kTextTooLarge =
    "text is larger than the 64 MiB limit of a store file; nothing was written";
inline constexpr std::string_view kFolderIsLink =
    "a folder of the data folder is a link, which is not followed";
// The most a store file may hold; a bigger one is refused before anything is read, and a bigger text
// before anything is written.
inline constexpr std::uint64_t kStoreSizeLimit = std::uint64_t{64} << 20;

// Why a file operation failed: the errno (EINVAL for a file that is not a regular one, EFBIG for one
// above the size limit, ELOOP for a link in place of a folder) and the text a CommandError carries
// in its details.
struct StoreFault {
  int code = 0;
  std::string details;
};

// The failure text of a system call: "message (os error N)".
std::string os_error_details(int code);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// False only when nothing stands there: the name, or a folder above it, does not exist (a file where
// a folder belongs holds nothing either). A name that cannot be examined for another reason (no
// access, a link in place of a folder) counts as there, so the read that follows fails with the
// store's own failure text instead of the store passing for empty.
bool store_file_exists(const StorePath& path);

// The whole file as UTF-8 text.
Expected<std::string, std::string> read_store_text(const StorePath& path);

// Creates the folder and every missing folder above it; an existing folder is no error, anything
// else standing there is.
Expected<void, std::string> create_store_folder(const StorePath& folder);
// The same for a folder given by its path alone (the data folder): the system resolves all of it,
// links included.
Expected<void, std::string> create_store_folder(const std::filesystem::path& folder);

// Removes a regular file or a link (the link itself); a folder or anything else is refused and stays.
Expected<void, std::string> remove_store_file(const StorePath& path);

// The names in a folder ("." and ".." left out), in the order the system lists them.
Expected<std::vector<std::string>, std::string> list_store_folder(const StorePath& folder);

// Moves a store whose text cannot be parsed out of the way, to "<name>.unreadable-<unix seconds>"
// beside it (a further "-N" when that name is taken), so the next save cannot destroy what the user
// had; one stderr line names the new file. Gives the new path.
Expected<std::filesystem::path, std::string> set_aside_unparsable_store(const StorePath& path,
                                                                        std::int64_t unix_seconds);

// Replaces the file's whole content atomically (see above). The folder must exist. Temporary files
// of this store left by writers that are no longer running are removed first.
Expected<void, std::string> write_store_file(const StorePath& path, std::string_view content);

// For a folder whose files are named by fresh ids (restore_points, presets/custom): a name that a dead
// writer left a temporary under never comes back, so its next writer would never see it. Removes the
// temporaries of every store in the folder whose writers are no longer running. Best effort.
void remove_dead_temporaries(const StorePath& folder);

// When the file (never what a link points to) last changed, in nanoseconds since the Unix epoch.
Expected<std::int64_t, std::string> store_file_modified(const StorePath& path);

// The building blocks of the functions above, for the other files of the data folder (the audit log,
// the simulated registry and PowerShell journal).

// Opens a regular file, never through a link. `flags` are open(2) flags (O_CREAT needs `mode`).
Expected<FileDescriptor, StoreFault> open_regular_file(const StorePath& path, int flags,
                                                       unsigned mode = 0666);
// The whole regular file, at most `limit` bytes (bigger: kFileTooLarge).
Expected<std::string, StoreFault> read_regular_file(const StorePath& path,
                                                    std::uint64_t limit = kStoreSizeLimit);
// write_store_file with the fault's code kept.
Expected<void, StoreFault> replace_regular_file(const StorePath& path, std::string_view content,
                                                unsigned mode = 0666);
// kTextTooLarge (EFBIG) for a text above kStoreSizeLimit, checked before any file is touched.
std::optional<StoreFault> oversize_text(std::string_view content);
// A log file of the data folder opened to read it, or to append to it (created when missing).
enum class LogAccess { Read, Append };
Expected<FileDescriptor, StoreFault> open_log_file(const StorePath& path, LogAccess access);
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
// against other processes until the object is destroyed, which unlocks the file and closes it.
class FileLock {
 public:
  static Expected<FileLock, StoreFault> take(const StorePath& path);
  FileLock(FileLock&& other) noexcept = default;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(FileDescriptor fd) : fd_(std::move(fd)) {}
  void unlock();
  FileDescriptor fd_;
};

}  // namespace brimwell

// The store machinery on the Windows API. Files are opened by CreateFileW with
// FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or junction planted in the data folder is the file
// that is checked (and refused), never what it points to; the checked handle then becomes a C runtime
// descriptor, which the platform-neutral code reads and writes. Faults keep the errno the callers
// compare with (ENOENT, EISDIR ...) and carry the system's own code in their text.
#include <windows.h>
// windows.h first.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

#include "support/store_file.h"
#include "support/win32/wide_text.h"

namespace brimwell {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMarker = ".tmp";

int errno_for(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

StoreFault win32_fault(DWORD code) {
  return StoreFault{errno_for(code), system_error_text(code)};
}
StoreFault last_fault() {
  return win32_fault(::GetLastError());
}

// open(2)-style flags to CreateFileW's access and disposition.
struct OpenMode {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
};
OpenMode open_mode(int flags) {
  OpenMode mode;
  const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  if (access == O_WRONLY) mode.access = GENERIC_WRITE;
  if (access == O_RDWR) mode.access = GENERIC_READ | GENERIC_WRITE;
  if ((flags & O_APPEND) != 0) mode.access |= FILE_APPEND_DATA;
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
    mode.disposition = CREATE_NEW;
  } else if ((flags & O_CREAT) != 0) {
    mode.disposition = (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else if ((flags & O_TRUNC) != 0) {
    mode.disposition = TRUNCATE_EXISTING;
  }
  return mode;
}

// Opens the name itself (a link is opened as the link) and checks that it is a regular file.
Expected<HANDLE, StoreFault> open_checked(const fs::path& path, int flags) {
  const OpenMode mode = open_mode(flags);
  HANDLE handle =
      ::CreateFileW(path.c_str(), mode.access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, mode.disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A folder cannot be opened as a file: report it as such.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return unexpected(StoreFault{EISDIR, system_error_text(code)});
    }
    return unexpected(win32_fault(code));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  const DWORD type = ::GetFileType(handle);
  if (!known || type != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    const bool folder = known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    ::CloseHandle(handle);
    if (folder) return unexpected(StoreFault{EISDIR, std::string(kNotRegularFile)});
    return unexpected(StoreFault{EINVAL, std::string(kNotRegularFile)});
  }
  return handle;
}

Expected<FileDescriptor, StoreFault> as_descriptor(HANDLE handle, int flags) {
  const int crt_flags = (flags & (O_RDONLY | O_WRONLY | O_RDWR | O_APPEND)) | O_BINARY;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), crt_flags);
  if (fd < 0) {
    ::CloseHandle(handle);
    return unexpected(StoreFault{EMFILE, os_error_details(EMFILE)});
  }
  return FileDescriptor(fd);
}

HANDLE handle_of(const FileDescriptor& file) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(file.get()));
}

// "<dir>/.<name>.tmp<pid>-<n>": unique among the running processes, never ending in ".json".
fs::path temporary_path_for(const fs::path& path) {
  static std::atomic<unsigned long> counter{0};
  std::wstring name = L".";
  name += path.filename().native();
  name += widen(kTemporaryMarker);
  name += std::to_wstring(::GetCurrentProcessId());
  name += L"-";
  name += std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed));
  return path.parent_path() / name;
}

std::optional<DWORD> temporary_writer(std::wstring_view name, std::wstring_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find(L'-');
  if (dash == 0 || dash == std::wstring_view::npos) return std::nullopt;
  DWORD pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return std::nullopt;
    pid = pid * 10 + static_cast<DWORD>(name[i] - L'0');
  }
  return pid;
}

// Whether a process of that id still runs. A process we may not open is taken as running.
bool process_running(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

// A writer killed mid-write leaves its temporary file behind; once that process is gone nobody will
// finish or remove it, so the next writer of the store does.
void remove_stale_temporaries(const fs::path& path) {
  const fs::path folder = path.parent_path().empty() ? fs::path(L".") : path.parent_path();
  const std::wstring prefix = L"." + path.filename().native() + widen(kTemporaryMarker);
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder / (prefix + L"*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const DWORD self = ::GetCurrentProcessId();
  do {
    const auto pid = temporary_writer(found.cFileName, prefix);
    if (!pid || *pid == self || process_running(*pid)) continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      ::DeleteFileW((folder / found.cFileName).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace

std::string os_error_details(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool store_file_exists(const fs::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Expected<FileDescriptor, StoreFault> open_regular_file(const fs::path& path, int flags, unsigned) {
  auto handle = open_checked(path, flags);
  if (!handle) return unexpected(std::move(handle.error()));
  return as_descriptor(*handle, flags);
}

Expected<void, StoreFault> replace_regular_file(const fs::path& path, std::string_view content, unsigned) {
  remove_stale_temporaries(path);
  fs::path temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  // A name already taken can only be a file stranded by an earlier process of the same id.
  for (int attempt = 0; attempt < (1 << 16) && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = temporary_path_for(path);
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
      return unexpected(last_fault());
  }
  if (handle == INVALID_HANDLE_VALUE) return unexpected(win32_fault(ERROR_FILE_EXISTS));

  std::optional<StoreFault> failure;
  while (!content.empty() && !failure) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    if (!::WriteFile(handle, content.data(), chunk, &written, nullptr) || written == 0) {
      failure = last_fault();
    } else {
      content.remove_prefix(written);
    }
  }
  if (!failure && !::FlushFileBuffers(handle)) failure = last_fault();
  ::CloseHandle(handle);
  // MoveFileExW replaces a link planted under the store's name; it never writes through it.
  if (!failure &&
      !::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = last_fault();
  }
  if (failure) {
    ::DeleteFileW(temporary.c_str());
    return unexpected(std::move(*failure));
  }
  return {};
}

Expected<std::uint64_t, StoreFault> file_size(const FileDescriptor& file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(file), &size)) return unexpected(last_fault());
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool ends_without_line_feed(const FileDescriptor& file) {
  const auto size = file_size(file);
  if (!size || *size == 0) return false;
  // Read at an offset, then put the position back: the file may be read on from where it was.
  const __int64 position = ::_lseeki64(file.get(), 0, SEEK_CUR);
  char last = '\n';
  const bool read = ::_lseeki64(file.get(), static_cast<__int64>(*size - 1), SEEK_SET) >= 0 &&
                    ::_read(file.get(), &last, 1) == 1;
  ::_lseeki64(file.get(), position, SEEK_SET);
  return read && last != '\n';
}

Expected<std::size_t, StoreFault> read_some(const FileDescriptor& file, char* buffer, std::size_t size) {
  const int n = ::_read(file.get(), buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
  if (n < 0) return unexpected(os_fault(errno));
  return static_cast<std::size_t>(n);
}

Expected<void, StoreFault> append_whole(const FileDescriptor& file, std::string_view bytes) {
  const auto before = file_size(file);
  if (!before) return unexpected(std::move(before.error()));
  const auto failed = write_all(file.get(), bytes);
  if (!failed) return {};
  // Best effort: when even the cut fails, the reader's own checks still name the damaged line.
  ::_chsize_s(file.get(), static_cast<__int64>(*before));
  if (*failed == 0) return unexpected(StoreFault{EIO, "failed to write whole buffer"});
  return unexpected(os_fault(*failed));
}

Expected<FileLock, StoreFault> FileLock::take(const fs::path& path) {
  auto fd = open_regular_file(path, O_RDWR | O_CREAT, 0600);
  if (!fd) return unexpected(std::move(fd.error()));
  OVERLAPPED whole{};
  // Blocks until no other process holds the file; closing the descriptor releases it.
  if (!::LockFileEx(handle_of(*fd), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return unexpected(last_fault());
  }
  return FileLock(std::move(*fd));
}

Expected<fs::path, std::string> set_aside_unparsable_store(const fs::path& path, std::int64_t unix_seconds) {
  // Only a regular file is set aside: a link planted under the store's name is not the user's data.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return unexpected(last_fault().details);
  if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return unexpected(std::string(kNotRegularFile));
  }
  const std::wstring base = path.filename().native() + L".unreadable-" + std::to_wstring(unix_seconds);
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = path.parent_path() / (n == 0 ? base : base + L"-" + std::to_wstring(n));
    // Without MOVEFILE_REPLACE_EXISTING: an earlier set-aside copy is never replaced.
    if (::MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
      std::fprintf(stderr, "[store] %s could not be parsed; kept as %s\n", narrow(path.native()).c_str(),
                   narrow(aside.native()).c_str());
      return aside;
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
      return unexpected(win32_fault(code).details);
  }
  return unexpected(win32_fault(ERROR_FILE_EXISTS).details);
}

}  // namespace brimwell

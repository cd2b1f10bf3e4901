// The store machinery on the Windows API. Files are opened by CreateFileW with
// FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or junction planted in the data folder is the file
// that is checked (and refused), never what it points to; the checked handle then becomes a C runtime
// descriptor, which the platform-neutral code reads and writes. The folders below the data folder
// are opened the same way, one at a time from the root down, and held open without delete sharing
// while the file is worked on: none of them can be renamed or replaced by a junction meanwhile, so
// the whole path still names the folders that were checked. Only name surrogates (symbolic links,
// junctions) count as links; other reparse points (cloud placeholders, deduplicated files) are the
// files and folders they stand for. Faults keep the errno the callers compare with (ENOENT, EISDIR
// ...) and carry the system's own code in their text.
#include <windows.h>
// windows.h first.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "support/store_file.h"
#include "support/win32/extended_path.h"
#include "support/win32/folder_hold.h"
#include "support/win32/handle.h"
#include "support/win32/remove_entry.h"
#include "support/win32/reparse_tag.h"
#include "support/win32/replace_file.h"
#include "support/win32/same_file.h"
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

// "nothing stands there": the name, or a folder above it, does not exist.
bool names_nothing(int code) {
  return code == ENOENT || code == ENOTDIR;
}

// Whether the opened object is a symbolic link or a junction (a name surrogate). An object whose tag
// cannot be read is taken as one: refusing is the safe side.
bool is_name_surrogate(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return is_name_surrogate_tag(tag.ReparseTag);
}

// What an opened name is: a link is never what it points to.
enum class Kind { File, Folder, Link, Other };
struct Opened {
  Handle handle;
  Kind kind = Kind::Other;
  BY_HANDLE_FILE_INFORMATION info{};
};
Expected<Opened, StoreFault> classify(Handle handle) {
  Opened opened{std::move(handle)};
  if (!::GetFileInformationByHandle(opened.handle.get(), &opened.info)) return unexpected(last_fault());
  const DWORD attributes = opened.info.dwFileAttributes;
  if (is_name_surrogate(opened.handle.get(), attributes)) {
    opened.kind = Kind::Link;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    opened.kind = Kind::Folder;
  } else {
    opened.kind = ::GetFileType(opened.handle.get()) == FILE_TYPE_DISK ? Kind::File : Kind::Other;
  }
  return opened;
}

// Opens the name itself, whatever it is (a link as the link), to look at it or, with DELETE, remove it.
Expected<Opened, StoreFault> open_entry(const fs::path& path, DWORD access) {
  Handle handle(::CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return unexpected(last_fault());
  return classify(std::move(handle));
}

// The folders from the root down to the one that holds a store's file, each held open without
// delete sharing so that none of them can be renamed, removed or replaced while it is held.
struct HeldFolders {
  std::vector<Handle> handles;
  fs::path folder;  // the whole path of the last one
};

// Opens one folder, never through a name surrogate (the root may be one: the user's own link).
Expected<Handle, StoreFault> hold_folder(const fs::path& path, bool root) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (root ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle handle(::CreateFileW(path.c_str(), kHeldFolderAccess, kHeldFolderShare, nullptr, OPEN_EXISTING,
                              flags, nullptr));
  if (!handle) return unexpected(last_fault());
  auto opened = classify(std::move(handle));
  if (!opened) return unexpected(std::move(opened.error()));
  if (opened->kind == Kind::Link) return unexpected(StoreFault{ELOOP, std::string(kFolderIsLink)});
  if (opened->kind != Kind::Folder)
    return unexpected(StoreFault{ENOTDIR, system_error_text(ERROR_DIRECTORY)});
  return std::move(opened->handle);
}

Expected<HeldFolders, StoreFault> hold_folders(const fs::path& root, const fs::path& below, bool create) {
  HeldFolders held;
  // In the \\?\ form: a store path may be longer than the classic limit, and a share
  // (\\server\share) is opened as it is.
  auto root_path = extended_path(root.empty() ? fs::path(L".") : root);
  if (!root_path) return unexpected(StoreFault{EINVAL, system_error_text(ERROR_INVALID_NAME)});
  held.folder = fs::path(*root_path);
  // The open below says what is wrong when the folders cannot be made.
  if (create) (void)create_extended_folders(*root_path);
  auto first = hold_folder(held.folder, true);
  if (!first) return unexpected(std::move(first.error()));
  held.handles.push_back(std::move(*first));
  for (const fs::path& part : below) {
    if (part.empty() || part == L"." || part == L"..")
      return unexpected(StoreFault{EINVAL, system_error_text(ERROR_INVALID_NAME)});
    held.folder = fs::path(extended_child(held.folder.native(), part.native()));
    if (create && !::CreateDirectoryW(held.folder.c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return unexpected(last_fault());
    }
    auto next = hold_folder(held.folder, false);
    if (!next) return unexpected(std::move(next.error()));
    held.handles.push_back(std::move(*next));
  }
  return held;
}

// The held folders of a store's file and the file's whole path.
struct HeldFile {
  HeldFolders folders;
  fs::path path;
};
Expected<HeldFile, StoreFault> hold_file(const StorePath& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == L"." || name == L"..")
    return unexpected(StoreFault{EINVAL, system_error_text(ERROR_INVALID_NAME)});
  auto folders = hold_folders(path.root(), path.below().parent_path(), false);
  if (!folders) return unexpected(std::move(folders.error()));
  fs::path whole(extended_child(folders->folder.native(), name.native()));
  return HeldFile{std::move(*folders), std::move(whole)};
}

// Opens the name itself (a link is opened as the link) and checks that it is a regular file. A file
// behind another kind of reparse point is opened again as the system presents it, so its content is
// read through the driver that owns it, and must still be the same file.
Expected<HANDLE, StoreFault> open_checked(const fs::path& path, int flags) {
  const OpenMode mode = open_mode(flags);
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  Handle handle(::CreateFileW(path.c_str(), mode.access, kShare, nullptr, mode.disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    const DWORD code = ::GetLastError();
    // A folder cannot be opened as a file: report it as such.
    if (code == ERROR_ACCESS_DENIED) {
      if (auto entry = open_entry(path, 0); entry && entry->kind == Kind::Folder) {
        return unexpected(StoreFault{EISDIR, system_error_text(code)});
      }
    }
    return unexpected(win32_fault(code));
  }
  auto opened = classify(std::move(handle));
  if (!opened) return unexpected(std::move(opened.error()));
  if (opened->kind == Kind::Folder) return unexpected(StoreFault{EISDIR, std::string(kNotRegularFile)});
  if (opened->kind != Kind::File) return unexpected(StoreFault{EINVAL, std::string(kNotRegularFile)});
  if ((opened->info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return opened->handle.release();

  Handle plain(::CreateFileW(path.c_str(), mode.access, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
  if (!plain) return unexpected(last_fault());
  if (!same_file(plain.get(), opened->handle.get())) {
    return unexpected(StoreFault{EINVAL, std::string(kNotRegularFile)});
  }
  return plain.release();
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
  const std::wstring& whole = path.native();
  return fs::path(whole.substr(0, whole.find_last_of(L'\\') + 1) + name);
}

// The writer's process id in a temporary name ".<store>.tmp<pid>-<n>" of the store `name`, or of
// any store when `name` is empty; nothing for any other name.
std::optional<DWORD> temporary_writer(std::wstring_view entry, std::wstring_view name) {
  const std::wstring marker_text = widen(kTemporaryMarker);
  if (!entry.starts_with(L'.')) return std::nullopt;
  const std::size_t marker = name.empty() ? entry.rfind(marker_text) : name.size() + 1;
  if (marker == std::wstring_view::npos || marker < 2) return std::nullopt;
  if (!name.empty() && entry.substr(1, name.size()) != name) return std::nullopt;
  if (entry.substr(marker, marker_text.size()) != marker_text) return std::nullopt;
  entry.remove_prefix(marker + marker_text.size());
  const std::size_t dash = entry.find(L'-');
  if (dash == 0 || dash == std::wstring_view::npos || dash + 1 == entry.size()) return std::nullopt;
  DWORD pid = 0;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (i == dash) continue;
    if (entry[i] < L'0' || entry[i] > L'9') return std::nullopt;
    if (i < dash) pid = pid * 10 + static_cast<DWORD>(entry[i] - L'0');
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

// Puts the written temporary file in the store's place; closes `file` on every path. Other handles
// on the store (a reader of this program, a virus scanner, an indexer) are waited out for a while.
std::optional<StoreFault> put_in_place(Handle file, const fs::path& temporary, const fs::path& target) {
  if (const DWORD code =
          replace_with_temporary(file.release(), temporary.native(), target.native(), ReadOnlyEntry::Remove);
      code != 0)
    return win32_fault(code);
  return std::nullopt;
}

// A writer killed mid-write leaves its temporary file behind; once that process is gone nobody will
// finish or remove it, so the next writer does: of the store `name`, or of any store when it is empty.
void remove_dead_writers_files(const fs::path& folder, std::wstring_view name) {
  WIN32_FIND_DATAW found{};
  HANDLE search =
      ::FindFirstFileW(extended_child(folder.native(), L"." + std::wstring(name) + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const DWORD self = ::GetCurrentProcessId();
  do {
    const auto pid = temporary_writer(found.cFileName, name);
    if (!pid || *pid == self || process_running(*pid)) continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      ::DeleteFileW(extended_child(folder.native(), found.cFileName).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

void remove_stale_temporaries(const HeldFile& file) {
  remove_dead_writers_files(file.folders.folder, file.path.filename().native());
}

}  // namespace

std::string os_error_details(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool store_file_exists(const StorePath& path) {
  if (path.below().empty()) {
    const auto root = extended_path(path.root().empty() ? fs::path(L".") : path.root());
    if (!root) return false;
    return ::GetFileAttributesW(root->c_str()) != INVALID_FILE_ATTRIBUTES ||
           !names_nothing(last_fault().code);
  }
  auto held = hold_file(path);
  if (!held) return !names_nothing(held.error().code);
  return ::GetFileAttributesW(held->path.c_str()) != INVALID_FILE_ATTRIBUTES ||
         !names_nothing(last_fault().code);
}

Expected<void, std::string> create_store_folder(const StorePath& folder) {
  auto held = hold_folders(folder.root(), folder.below(), true);
  if (!held) return unexpected(std::move(held.error().details));
  return {};
}

Expected<void, std::string> remove_store_file(const StorePath& path) {
  auto held = hold_file(path);
  if (!held) return unexpected(std::move(held.error().details));
  // The check and the removal work on one handle, so what is removed is what was checked; a link
  // (to a file or a folder) is removed itself.
  // FILE_WRITE_ATTRIBUTES: a store marked read-only is the program's own all the same.
  auto entry = open_entry(held->path, DELETE | FILE_WRITE_ATTRIBUTES);
  if (!entry) return unexpected(std::move(entry.error().details));
  if (entry->kind == Kind::Folder) return unexpected(os_error_details(EISDIR));
  if (entry->kind == Kind::Other) return unexpected(std::string(kNotRegularFile));
  if (const DWORD code = remove_by_handle(entry->handle.get(), ReadOnlyEntry::Remove); code != 0)
    return unexpected(win32_fault(code).details);
  return {};
}

void remove_dead_temporaries(const StorePath& folder) {
  if (auto held = hold_folders(folder.root(), folder.below(), false))
    remove_dead_writers_files(held->folder, {});
}

Expected<std::int64_t, std::string> store_file_modified(const StorePath& path) {
  auto held = hold_file(path);
  if (!held) return unexpected(std::move(held.error().details));
  auto entry = open_entry(held->path, 0);
  if (!entry) return unexpected(std::move(entry.error().details));
  // 100 ns ticks since 1601.
  const FILETIME& written = entry->info.ftLastWriteTime;
  const std::int64_t ticks =
      static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime);
  return (ticks - 116'444'736'000'000'000) * 100;
}

Expected<std::vector<std::string>, std::string> list_store_folder(const StorePath& folder) {
  auto held = hold_folders(folder.root(), folder.below(), false);
  if (!held) return unexpected(std::move(held.error().details));
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(extended_child(held->folder.native(), L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    return unexpected(last_fault().details);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A name with an unpaired surrogate (only another program makes one) has no exact UTF-8 form: a
    // lossy one would name another file, and opening that would fail the whole listing's reader.
    if (auto exact = narrow_strict(name)) names.push_back(std::move(*exact));
  } while (::FindNextFileW(search, &found));
  const DWORD code = ::GetLastError();
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) return unexpected(win32_fault(code).details);
  return names;
}

Expected<FileDescriptor, StoreFault> open_regular_file(const StorePath& path, int flags, unsigned) {
  auto held = hold_file(path);
  if (!held) return unexpected(std::move(held.error()));
  auto handle = open_checked(held->path, flags);
  if (!handle) return unexpected(std::move(handle.error()));
  return as_descriptor(*handle, flags);
}

Expected<void, StoreFault> replace_regular_file(const StorePath& path, std::string_view content, unsigned) {
  if (auto refused = oversize_text(content)) return unexpected(std::move(*refused));
  auto held = hold_file(path);
  if (!held) return unexpected(std::move(held.error()));
  remove_stale_temporaries(*held);
  fs::path temporary;
  Handle handle;
  // A name already taken can only be a file stranded by an earlier process of the same id.
  for (int attempt = 0; attempt < (1 << 16) && !handle; ++attempt) {
    temporary = temporary_path_for(held->path);
    handle = Handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle && ::GetLastError() != ERROR_FILE_EXISTS) return unexpected(last_fault());
  }
  if (!handle) return unexpected(win32_fault(ERROR_FILE_EXISTS));

  std::optional<StoreFault> failure;
  while (!content.empty() && !failure) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    if (!::WriteFile(handle.get(), content.data(), chunk, &written, nullptr) || written == 0) {
      failure = last_fault();
    } else {
      content.remove_prefix(written);
    }
  }
  if (!failure && !::FlushFileBuffers(handle.get())) failure = last_fault();
  if (!failure) failure = put_in_place(std::move(handle), temporary, held->path);
  if (failure) {
    handle.reset();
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

Expected<FileLock, StoreFault> FileLock::take(const StorePath& path) {
  auto fd = open_regular_file(path, O_RDWR | O_CREAT, 0600);
  if (!fd) return unexpected(std::move(fd.error()));
  OVERLAPPED whole{};
  // Blocks until no other process holds the file.
  if (!::LockFileEx(handle_of(*fd), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return unexpected(last_fault());
  }
  return FileLock(std::move(*fd));
}

void FileLock::unlock() {
  // Closing the handle also ends the lock, but only once the system gets to it: the next holder
  // should not wait on that.
  if (fd_.get() < 0) return;
  OVERLAPPED whole{};
  ::UnlockFileEx(handle_of(fd_), 0, MAXDWORD, MAXDWORD, &whole);
}

Expected<fs::path, std::string> set_aside_unparsable_store(const StorePath& path, std::int64_t unix_seconds) {
  auto held = hold_file(path);
  if (!held) return unexpected(std::move(held.error().details));
  const fs::path& store = held->path;
  // Only a regular file is set aside: a link planted under the store's name is not the user's data.
  {
    auto entry = open_entry(store, 0);
    if (!entry) return unexpected(std::move(entry.error().details));
    if (entry->kind != Kind::File) return unexpected(std::string(kNotRegularFile));
  }
  const std::wstring base = store.filename().native() + L".unreadable-" + std::to_wstring(unix_seconds);
  for (int n = 0; n < 1000; ++n) {
    fs::path aside(
        extended_child(held->folders.folder.native(), n == 0 ? base : base + L"-" + std::to_wstring(n)));
    // Never over an earlier set-aside copy; a reader of the store is waited out as a save waits.
    const DWORD code = move_aside(store.native(), aside.native());
    if (code == 0) {
      std::fprintf(stderr, "[store] %s could not be parsed; kept as %s\n",
                   narrow(plain_path(store.native())).c_str(), narrow(plain_path(aside.native())).c_str());
      return aside;
    }
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
      return unexpected(win32_fault(code).details);
  }
  return unexpected(win32_fault(ERROR_FILE_EXISTS).details);
}

}  // namespace brimwell

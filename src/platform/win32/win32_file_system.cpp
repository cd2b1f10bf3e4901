#include "platform/win32/win32_file_system.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_environment.h"
#include "support/win32/extended_path.h"
#include "support/win32/folder_hold.h"
#include "support/win32/handle.h"
#include "support/win32/remove_entry.h"
#include "support/win32/reparse_tag.h"
#include "support/win32/replace_file.h"
#include "support/win32/same_file.h"

namespace brimwell {
namespace {

FileFault fault(FileFault::Kind kind, DWORD code) {
  return {kind, os_error_text(os_error_from(code))};
}

FileFault fault(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return fault(FileFault::Kind::Missing, code);
    case ERROR_DIRECTORY:
      return fault(FileFault::Kind::WrongKind, code);
    default:
      return fault(FileFault::Kind::Other, code);
  }
}

FileFault last_fault() {
  return fault(::GetLastError());
}

FileFault link_fault() {
  return {FileFault::Kind::Link, "The name is a link, which is not followed"};
}

FileFault folder_fault() {
  return {FileFault::Kind::WrongKind, "The name is a folder"};
}

FileFault not_folder_fault() {
  return fault(FileFault::Kind::WrongKind, ERROR_DIRECTORY);
}

FileFault too_large_fault() {
  return {FileFault::Kind::Other, "File is too large"};
}

// One path component, as UTF-16. A separator, a drive or stream colon, "." or ".." could reach another
// entry than the one named, and text that does not survive the conversion would name another file.
std::optional<std::wstring> component(std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::wstring wide = widen(name);
  if (narrow(wide) != name) return std::nullopt;
  return wide;
}

FileFault invalid_name() {
  return {FileFault::Kind::Other, "Invalid file name"};
}

// Only links lead elsewhere; a cloud placeholder or a deduplicated file is a reparse point too, and is
// the file itself.
bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && is_name_surrogate_tag(reparse_tag);
}

bool is_folder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct Entry {
  Handle handle;
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
  bool link() const { return is_link(attributes, reparse_tag); }
  bool folder() const { return is_folder(attributes); }
  // A reparse point that is no link: its content is reached only by opening it normally.
  bool placeholder() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !link(); }
};

// Opens the entry itself, whatever it is: a folder (backup semantics) or a file, and a link as the
// link. The attributes are those of the object opened, so a check on them holds for what follows.
FileResult<Entry> open_entry(const std::wstring& path, DWORD access, DWORD share) {
  Handle handle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return unexpected(last_fault());
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info))
    return unexpected(last_fault());
  return Entry{std::move(handle), info.FileAttributes, info.ReparseTag};
}

// The placeholder opened as a file, so that its filter supplies the content (opened as a reparse
// point, a deduplicated file reads as zeros). The name is opened again, so it must still be the file
// whose kind was checked: a link put in its place since then would be followed to another file.
FileResult<Handle> open_content(const std::wstring& path, const Entry& entry) {
  Handle handle(::CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return unexpected(last_fault());
  if (!same_file(handle.get(), entry.handle.get())) return unexpected(link_fault());
  return handle;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Deletes the entry through the handle its kind was checked on; a link goes, never what it points at.
FileResult<void> delete_opened(const Entry& entry, ReadOnlyEntry read_only) {
  if (const DWORD code = remove_by_handle(entry.handle.get(), read_only); code != 0)
    return unexpected(fault(code));
  return {};
}

// Opens an entry to remove it. A forced removal also asks to change attributes (to clear a read-only
// mark where the system cannot ignore it); an entry that refuses that is opened without it.
FileResult<Entry> open_to_remove(const std::wstring& path, ReadOnlyEntry read_only) {
  constexpr DWORD kAccess = DELETE | FILE_READ_ATTRIBUTES;
  if (read_only == ReadOnlyEntry::Remove) {
    if (auto entry = open_entry(path, kAccess | FILE_WRITE_ATTRIBUTES, kShareAll)) return entry;
  }
  return open_entry(path, kAccess, kShareAll);
}

class Win32Folder : public Folder {
 public:
  Win32Folder(Handle handle, std::wstring path) : handle_(std::move(handle)), path_(std::move(path)) {}

  FileResult<std::vector<FolderEntry>> entries() override {
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = child(L"*");
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FolderEntry> out;
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return out;
      return unexpected(fault(code));
    }
    DWORD code = ERROR_NO_MORE_FILES;
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      // For a reparse point the find data carries its tag.
      const EntryKind kind = is_link(data.dwFileAttributes, data.dwReserved0) ? EntryKind::Link
                             : is_folder(data.dwFileAttributes)               ? EntryKind::Folder
                                                                              : EntryKind::File;
      out.push_back({narrow(name), kind});
    } while (::FindNextFileW(find, &data) || (code = ::GetLastError()) != ERROR_NO_MORE_FILES);
    ::FindClose(find);
    if (code != ERROR_NO_MORE_FILES) return unexpected(fault(code));
    return out;
  }

  FileResult<std::unique_ptr<Folder>> open_folder(std::string_view name) override {
    auto wide = component(name);
    if (!wide) return unexpected(invalid_name());
    return open_folder_at(child(*wide));
  }

  FileResult<std::unique_ptr<Folder>> make_folder(std::string_view name) override {
    auto wide = component(name);
    if (!wide) return unexpected(invalid_name());
    const std::wstring path = child(*wide);
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return unexpected(last_fault());
    return open_folder_at(path);
  }

  FileResult<std::string> read_file(std::string_view name, std::size_t max_bytes) override {
    auto wide = component(name);
    if (!wide) return unexpected(invalid_name());
    const std::wstring path = child(*wide);
    auto entry = open_entry(path, GENERIC_READ, kShareAll);
    if (!entry) return unexpected(std::move(entry.error()));
    if (entry->link()) return unexpected(link_fault());
    if (entry->folder()) return unexpected(folder_fault());
    if (::GetFileType(entry->handle.get()) != FILE_TYPE_DISK)
      return unexpected(FileFault{FileFault::Kind::Other, "Not a regular file"});
    if (entry->placeholder()) {
      auto content = open_content(path, *entry);
      if (!content) return unexpected(std::move(content.error()));
      entry->handle = std::move(*content);
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(entry->handle.get(), &size)) return unexpected(last_fault());
    if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) return unexpected(too_large_fault());
    std::string content;
    content.reserve(static_cast<std::size_t>(size.QuadPart));
    // Read to the end rather than to the size seen: the file may grow, and the limit still holds.
    char buffer[65536];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(entry->handle.get(), buffer, sizeof buffer, &got, nullptr))
        return unexpected(last_fault());
      if (got == 0) break;
      content.append(buffer, got);
      if (content.size() > max_bytes) return unexpected(too_large_fault());
    }
    return content;
  }

  FileResult<void> write_file(std::string_view name, std::string_view content) override {
    auto wide = component(name);
    if (!wide) return unexpected(invalid_name());
    const std::wstring target = child(*wide);
    // A rename cannot replace a folder; say which kind stands there rather than "access denied".
    if (auto existing = open_entry(target, FILE_READ_ATTRIBUTES, kShareAll); existing && existing->folder()) {
      return unexpected(existing->link() ? link_fault() : folder_fault());
    }
    static std::atomic<unsigned> counter{0};
    const std::wstring temp = child(L"." + *wide + L".brimwell-" + std::to_wstring(::GetCurrentProcessId()) +
                                    L"-" + std::to_wstring(counter.fetch_add(1)));
    // DELETE: the rename that replaces the target goes through this handle where the system can.
    Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return unexpected(last_fault());
    const auto discard = [&](DWORD code) {
      file.reset();
      ::DeleteFileW(temp.c_str());
      return unexpected(fault(code));
    };
    for (std::size_t done = 0; done < content.size();) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 24));
      DWORD wrote = 0;
      if (!::WriteFile(file.get(), content.data() + done, chunk, &wrote, nullptr))
        return discard(::GetLastError());
      if (wrote == 0) return discard(ERROR_WRITE_FAULT);
      done += wrote;
    }
    if (!::FlushFileBuffers(file.get())) return discard(::GetLastError());
    // Renaming over a link replaces the link itself; nothing is written through it.
    // Another program's file marked read-only is refused at once, as that program asked.
    if (const DWORD code = replace_with_temporary(file.release(), temp, target, ReadOnlyEntry::Refuse);
        code != 0)
      return discard(code);
    return {};
  }

  FileResult<void> rename_file_to_new(std::string_view name, std::string_view new_name) override {
    auto wide = component(name);
    auto wide_new = component(new_name);
    if (!wide || !wide_new) return unexpected(invalid_name());
    auto entry = open_entry(child(*wide), FILE_READ_ATTRIBUTES, kShareAll);
    if (!entry) return unexpected(std::move(entry.error()));
    if (entry->link()) return unexpected(link_fault());
    if (entry->folder()) return unexpected(folder_fault());
    entry->handle.reset();
    // Without MOVEFILE_REPLACE_EXISTING a taken name is refused; a link put in the file's place since
    // the check is moved itself, never followed.
    if (!::MoveFileExW(child(*wide).c_str(), child(*wide_new).c_str(), 0)) return unexpected(last_fault());
    return {};
  }

  FileResult<void> remove_file(std::string_view name) override {
    return remove_file(name, ReadOnlyEntry::Refuse);
  }
  FileResult<void> remove_file_forced(std::string_view name) override {
    return remove_file(name, ReadOnlyEntry::Remove);
  }
  FileResult<void> remove_folder(std::string_view name) override {
    return remove_folder(name, ReadOnlyEntry::Refuse);
  }
  FileResult<void> remove_folder_forced(std::string_view name) override {
    return remove_folder(name, ReadOnlyEntry::Remove);
  }

  FileResult<void> remove_file(std::string_view name, ReadOnlyEntry read_only) {
    auto wide = component(name);
    if (!wide) return unexpected(invalid_name());
    auto entry = open_to_remove(child(*wide), read_only);
    if (!entry) return unexpected(std::move(entry.error()));
    if (entry->folder() && !entry->link()) return unexpected(folder_fault());
    return delete_opened(*entry, read_only);
  }

  FileResult<void> remove_folder(std::string_view name, ReadOnlyEntry read_only) {
    auto wide = component(name);
    if (!wide) return unexpected(invalid_name());
    auto entry = open_to_remove(child(*wide), read_only);
    if (!entry) return unexpected(std::move(entry.error()));
    if (entry->link()) return unexpected(link_fault());
    if (!entry->folder()) return unexpected(not_folder_fault());
    return delete_opened(*entry, read_only);
  }

  static FileResult<std::unique_ptr<Folder>> open_folder_at(std::wstring path) {
    // Held (folder_hold.h): while the handle is open the folder cannot be renamed or removed, so its
    // path keeps naming it.
    auto entry = open_entry(path, kHeldFolderAccess, kHeldFolderShare);
    if (!entry) return unexpected(std::move(entry.error()));
    if (entry->link()) return unexpected(link_fault());
    if (!entry->folder()) return unexpected(not_folder_fault());
    return std::unique_ptr<Folder>(std::make_unique<Win32Folder>(std::move(entry->handle), std::move(path)));
  }

 private:
  std::wstring child(const std::wstring& name) const {
    return path_.back() == L'\\' ? path_ + name : path_ + L'\\' + name;
  }

  Handle handle_;
  std::wstring path_;  // in its \\?\ form
};

std::filesystem::path without_final_separator(std::wstring text) {
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  return std::filesystem::path(std::move(text));
}

}  // namespace

// The TEMP variable itself, as the cleaning's "$env:TEMP" names it. GetTempPathW would read TMP first
// and, with neither set, answer the profile folder or the Windows folder, whose contents are no
// temporary files.
std::optional<std::filesystem::path> Win32FileSystem::user_temp_folder() {
  auto value = environment_value(L"TEMP");
  if (!value || value->empty()) return std::nullopt;
  return without_final_separator(std::move(*value));
}

std::optional<std::filesystem::path> Win32FileSystem::windows_temp_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  return without_final_separator(std::wstring(buffer, n)) / L"Temp";
}

FileResult<std::unique_ptr<Folder>> Win32FileSystem::open_folder(const std::filesystem::path& path) {
  if (path.empty()) return unexpected(FileFault{FileFault::Kind::Missing, "Empty path"});
  auto full = extended_path(path);
  if (!full) return unexpected(FileFault{FileFault::Kind::Other, "Invalid path"});
  return Win32Folder::open_folder_at(std::move(*full));
}

}  // namespace brimwell

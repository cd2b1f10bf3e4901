// The file system of a Windows run on real folders: links are reported and never entered, files are
// replaced whole, names are single components, and a folder in use keeps its place.
#include "platform/win32/win32_file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "scoped_variable.h"
#include "system/temp_cleaning.h"

namespace brimwell {
namespace {

namespace fs = std::filesystem;
using Kind = FileFault::Kind;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Reads a whole file as raw bytes through the standard library rather than the code under test, so
// results can be checked independently.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes any missing parent folders first, so fixtures can write nested files in one call.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A junction: the link a user can make without any privilege, written as the reparse data the file
// system keeps for it (tag, lengths, then the NT target and the printed target, each NUL-ended).
bool make_junction(const fs::path& link, const fs::path& target) {
  // A junction starts as an ordinary empty folder that then receives the reparse data.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // The reparse flag opens the folder itself for writing, and backup semantics are what let
  // CreateFileW open a folder at all.
  HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool made = false;
  if (handle != INVALID_HANDLE_VALUE) {
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    const WORD substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const WORD print_bytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
    const WORD data_bytes = static_cast<WORD>(8 + substitute_bytes + 2 + print_bytes + 2);
    // Zero-filled, so the reserved header word and both terminating NULs need no writes of their
    // own.
    std::vector<BYTE> buffer(8 + data_bytes, 0);
    const auto put16 = [&](std::size_t at, WORD value) { std::memcpy(&buffer[at], &value, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&buffer[0], &tag, 4);
    put16(4, data_bytes);
    put16(8, 0);
    put16(10, substitute_bytes);
    // The print name begins right after the substitute name and its NUL.
    put16(12, static_cast<WORD>(substitute_bytes + 2));
    put16(14, print_bytes);
    // Both names live in one path buffer that starts at byte 16, after the 8-byte header and the
    // four 16-bit fields.
    std::memcpy(&buffer[16], substitute.data(), substitute_bytes);
    std::memcpy(&buffer[16 + substitute_bytes + 2], print.data(), print_bytes);
    DWORD returned = 0;
    made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                             static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
    ::CloseHandle(handle);
  }
  // A failed attempt leaves no plain folder behind under the link's name.
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made;
}

// A folder link by whichever means the system allows; false when it allows none.
bool make_folder_link(const fs::path& link, const fs::path& target) {
  // A symbolic link is tried first, allowed without privilege where the system permits it; a
  // junction is the fallback.
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      !make_junction(link, target)) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  // Success counts only if the entry really is a reparse point.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  // Made, but as an ordinary folder or file: no use as a link.
  ::RemoveDirectoryW(link.c_str());
  ::DeleteFileW(link.c_str());
  return false;
}

}  // namespace

// Lets gtest print a FolderEntry in failure messages, with its kind as a number.
void PrintTo(const FolderEntry& entry, std::ostream* out) {
  *out << '{' << entry.name << ", " << static_cast<int>(entry.kind) << '}';
}

namespace {

class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shared by every test in the process, so with the process id and tick count each fixture gets
    // its own root.
    static std::atomic<unsigned> counter{0};
    auto temp = files_.user_temp_folder();
    ASSERT_TRUE(temp);
    root_ = *temp / ("brimwell-fs-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                     std::to_string(::GetTickCount64()) + "-" + std::to_string(counter.fetch_add(1)));
    ASSERT_TRUE(fs::create_directory(root_)) << root_.string();
    // The victim folder is where the links point, so tests can prove its file survives.
    write(root_ / "victim" / "precious.txt", "keep");
    write(root_ / "base" / "file.txt", "hello");
    fs::create_directory(root_ / "base" / "folder");
    // Stays false where the system allows no link; the tests that need one skip or expect one
    // entry fewer.
    has_link_ = make_folder_link(root_ / "base" / "folder-link", root_ / "victim");
    // base_ is opened through the code under test, and most calls below work relative to it.
    auto opened = files_.open_folder(root_ / "base");
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    base_ = std::move(*opened);
  }

  void TearDown() override {
    // Closes the held base folder first, since an opened folder cannot be removed while the handle
    // stays open.
    base_.reset();
    // Not std::filesystem::remove_all: it would enter a folder link, and it names entries by plain
    // paths, where "CON" is the console.
    if (!root_.empty()) {
      // The code under test empties the root but leaves the root itself, which is then removed
      // directly.
      EXPECT_EQ(clean_temp_folder(files_, root_).kept, 0u);
      EXPECT_TRUE(::RemoveDirectoryW(root_.c_str()));
    }
  }

  // Write temporaries are taken to be the dot-prefixed names in base, so an empty result means
  // none was left behind.
  std::vector<std::string> names_starting_with_dot() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(root_ / "base")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) out.push_back(name);
    }
    return out;
  }

  Win32FileSystem files_;
  fs::path root_;
  bool has_link_ = false;
  std::unique_ptr<Folder> base_;
};

TEST_F(Win32FileSystemTest, TempFoldersAreTheSystemOnes) {
  auto user = files_.user_temp_folder();
  auto windows = files_.windows_temp_folder();
  ASSERT_TRUE(user && windows);
  for (const fs::path& folder : {*user, *windows}) {
    EXPECT_TRUE(folder.is_absolute()) << folder.string();
    // A folder with a filename has no final separator.
    EXPECT_TRUE(folder.has_filename()) << "no final separator: " << folder.string();
  }
  wchar_t system_folder[MAX_PATH + 1];
  ASSERT_GT(::GetWindowsDirectoryW(system_folder, MAX_PATH + 1), 0u);
  // The Windows temp folder is always the Temp folder below the Windows directory.
  EXPECT_EQ(*windows, fs::path(system_folder) / "Temp");
  EXPECT_TRUE(fs::is_directory(*user));
}

TEST_F(Win32FileSystemTest, ListsEntriesWithLinksAsLinks) {
  // The entry's UTF-16 name must come back as UTF-8, two bytes for the accented letter and three
  // for the CJK one.
  write(root_ / "base" / L"caf\u00e9 \u4e2d.txt", "x");
  auto entries = base_->entries();
  ASSERT_TRUE(entries.has_value()) << entries.error().message;
  std::vector<FolderEntry> expected = {{"file.txt", EntryKind::File},
                                       {"folder", EntryKind::Folder},
                                       {"caf\xc3\xa9 \xe4\xb8\xad.txt", EntryKind::File}};
  // A link is reported as a link, never as the folder it points at.
  if (has_link_) expected.push_back({"folder-link", EntryKind::Link});
  EXPECT_THAT(*entries, ::testing::UnorderedElementsAreArray(expected));

  auto empty = base_->open_folder("folder");
  ASSERT_TRUE(empty.has_value());
  // The newly opened plain folder has no entries.
  EXPECT_THAT((*empty)->entries().value(), IsEmpty());
}

TEST_F(Win32FileSystemTest, OpeningReportsWhatStandsInTheWay) {
  struct Case {
    std::string name;
    Kind kind;
  };
  // Besides a file and a missing name, each case is something other than one plain component: a
  // dot name, a separator, a stream, a drive, a NUL, bytes that are not UTF-8, or nothing.
  for (const Case& c : std::vector<Case>{{"file.txt", Kind::WrongKind},
                                         {"missing", Kind::Missing},
                                         {".", Kind::Other},
                                         {"..", Kind::Other},
                                         {"folder\\..\\file.txt", Kind::Other},
                                         {"folder/x", Kind::Other},
                                         {"file.txt:stream", Kind::Other},
                                         {"C:", Kind::Other},
                                         {std::string("fol\0der", 7), Kind::Other},
                                         {"bad\xff", Kind::Other},
                                         {"", Kind::Other}}) {
    SCOPED_TRACE(c.name);
    auto opened = base_->open_folder(c.name);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, c.kind) << opened.error().message;
    // Only a missing name is made; nothing else becomes a folder.
    EXPECT_EQ(base_->make_folder(c.name).has_value(), c.kind == Kind::Missing);
  }
  // Of all the cases only missing was made, and the x that folder/x names was never made.
  EXPECT_TRUE(fs::is_directory(root_ / "base" / "missing"));
  EXPECT_FALSE(fs::exists(root_ / "base" / "x"));
  // Making a folder that already exists succeeds.
  EXPECT_TRUE(base_->make_folder("folder").has_value());

  // Opening by full path is looser than opening by name: a trailing backslash and a .. inside the
  // path are both accepted.
  EXPECT_TRUE(files_.open_folder(root_).has_value());
  EXPECT_TRUE(files_.open_folder(root_.wstring() + L"\\").has_value());
  EXPECT_TRUE(files_.open_folder(root_ / "base" / ".." / "victim").has_value());
  EXPECT_EQ(files_.open_folder(root_ / "base" / "file.txt").error().kind, Kind::WrongKind);
  EXPECT_EQ(files_.open_folder(root_ / "nothing").error().kind, Kind::Missing);
  // A missing parent also reports Missing, as does an empty path.
  EXPECT_EQ(files_.open_folder(root_ / "nothing" / "deeper").error().kind, Kind::Missing);
  EXPECT_EQ(files_.open_folder(fs::path()).error().kind, Kind::Missing);
  // The system's own message and code.
  EXPECT_THAT(files_.open_folder(root_ / "nothing").error().message, ::testing::EndsWith("(os error 2)"));
}

TEST_F(Win32FileSystemTest, AFolderLinkIsReportedAndNeverEntered) {
  if (!has_link_) GTEST_SKIP() << "this system makes neither folder symbolic links nor junctions";
  // Every operation on the link's name stops at the link, including opening by full path with or
  // without a trailing backslash.
  EXPECT_EQ(base_->open_folder("folder-link").error().kind, Kind::Link);
  EXPECT_EQ(base_->make_folder("folder-link").error().kind, Kind::Link);
  EXPECT_EQ(base_->read_file("folder-link", 100).error().kind, Kind::Link);
  EXPECT_EQ(base_->remove_folder("folder-link").error().kind, Kind::Link);
  EXPECT_EQ(base_->write_file("folder-link", "x").error().kind, Kind::Link);
  EXPECT_EQ(files_.open_folder(root_ / "base" / "folder-link").error().kind, Kind::Link);
  EXPECT_EQ(files_.open_folder((root_ / "base" / "folder-link").wstring() + L"\\").error().kind, Kind::Link);

  // remove_file removes the link itself; symlink_status then checks the link and not its target,
  // and the target's file is untouched.
  ASSERT_TRUE(base_->remove_file("folder-link").has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "base" / "folder-link")));
  EXPECT_EQ(read(root_ / "victim" / "precious.txt"), "keep");
}

TEST_F(Win32FileSystemTest, ReadsOnlyFilesWithinTheLimit) {
  // The limit is a size cap: hello is exactly 5 bytes, so a limit of 5 passes and 4 fails with
  // Other.
  EXPECT_EQ(base_->read_file("file.txt", 5).value(), "hello");
  EXPECT_EQ(base_->read_file("file.txt", 4).error().kind, Kind::Other);
  EXPECT_EQ(base_->read_file("folder", 100).error().kind, Kind::WrongKind);
  EXPECT_EQ(base_->read_file("missing", 100).error().kind, Kind::Missing);
  EXPECT_EQ(base_->read_file("..", 100).error().kind, Kind::Other);
  // Larger than one read, and bytes a text mode would change.
  std::string big(200000, '\0');
  // The five-byte pattern a, CR, LF, NUL and 0x1A repeats over 200000 bytes.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>("a\r\n\0\x1a"[i % 5]);
  write(root_ / "base" / "big.bin", big);
  EXPECT_EQ(base_->read_file("big.bin", big.size()).value(), big);
  // One byte under the file's size is already too small.
  EXPECT_EQ(base_->read_file("big.bin", big.size() - 1).error().kind, Kind::Other);
}

TEST_F(Win32FileSystemTest, WritingReplacesTheFileWhole) {
  // Built with an explicit length of 15, because the embedded NUL would otherwise end the string
  // early.
  const std::string binary("line\r\nnext\n\0end", 15);
  struct Case {
    std::string name;
    std::string content;
  };
  // Cases replace with shorter text, replace with nothing, create a binary file, and use a Unicode
  // name and names a plain path would treat specially.
  for (const Case& c : std::vector<Case>{{"file.txt", "new text"},
                                         {"file.txt", ""},
                                         {"new.json", binary},
                                         {"caf\xc3\xa9.txt", "unicode name"},
                                         // A device name in a plain path; here the entry of that name.
                                         {"CON", "not the console"},
                                         {"trailing.", "dot kept"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base_->write_file(c.name, c.content).has_value());
    EXPECT_EQ(base_->read_file(c.name, 1000).value(), c.content);
  }
  // Read independently from disk: the bytes match exactly, and file.txt holds the empty text of
  // its second case.
  EXPECT_EQ(read(root_ / "base" / "new.json"), binary);
  EXPECT_EQ(read(root_ / "base" / "file.txt"), "");

  EXPECT_EQ(base_->write_file("folder", "x").error().kind, Kind::WrongKind);
  // A backslash makes the name more than one component.
  EXPECT_EQ(base_->write_file("a\\b", "x").error().kind, Kind::Other);
  // No temporary file is left behind, after a success or a failure.
  EXPECT_THAT(names_starting_with_dot(), IsEmpty());
}

TEST_F(Win32FileSystemTest, SavesBesideAReaderInALoopNeverFail) {
  // Two sizes, so a torn read shows up as text equal to neither.
  const std::string small(10, 'a'), large(2000, 'b');
  ASSERT_TRUE(base_->write_file("state.json", small).has_value());
  // The reader has its own folder handle, like another holder would.
  auto reader_folder = files_.open_folder(root_ / "base");
  ASSERT_TRUE(reader_folder.has_value());
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto got = (*reader_folder)->read_file("state.json", 1 << 20);
      // Only wrong content counts as torn; a failed read is not counted.
      if (got && *got != small && *got != large) ++torn;
      ++reads;
    }
  });
  int failed = 0;
  std::string first_failure;
  for (int i = 0; i < 300; ++i) {
    // Odd i writes small and even i writes large.
    auto saved = base_->write_file("state.json", i % 2 ? small : large);
    // Only the first failure's message is kept, for the report.
    if (!saved && failed++ == 0) first_failure = saved.error().message;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(failed, 0) << first_failure;
  EXPECT_EQ(torn, 0);
  // At least one read ran during the saves.
  EXPECT_GT(reads, 0);
  EXPECT_THAT(names_starting_with_dot(), IsEmpty());
}

TEST_F(Win32FileSystemTest, ASaveWaitsOutAReaderThatSharesNoDeletion) {
  ASSERT_TRUE(base_->write_file("state.json", "old").has_value());
  const fs::path path = root_ / "base" / "state.json";
  // As a virus scanner would hold it: reading, with no delete sharing, for a moment.
  HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    // The save has to keep retrying for at least this long.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::CloseHandle(held);
  });
  auto saved = base_->write_file("state.json", "new");
  release.join();
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(read(path), "new");
  EXPECT_THAT(names_starting_with_dot(), IsEmpty());
}

TEST_F(Win32FileSystemTest, TheUserTempFolderIsTheTempVariableAlone) {
  const fs::path temp = root_ / "temp";
  fs::create_directory(temp);
  {
    // TMP points elsewhere, yet the result follows TEMP alone, without its trailing backslash.
    ScopedVariable tmp(L"TMP", (root_ / "base").c_str());
    ScopedVariable temp_variable(L"TEMP", (temp.wstring() + L"\\").c_str());
    EXPECT_EQ(files_.user_temp_folder(), temp);
  }
  // Without TEMP nothing is cleaned: not the profile, not the Windows folder GetTempPathW falls back to.
  const fs::path profile = root_ / "profile";
  write(profile / "Documents" / "letter.txt", "mine");
  {
    ScopedVariable tmp(L"TMP", nullptr);
    ScopedVariable temp_variable(L"TEMP", nullptr);
    // USERPROFILE points at a folder with a user's file, which must not become the temp folder.
    ScopedVariable user_profile(L"USERPROFILE", profile.c_str());
    EXPECT_EQ(files_.user_temp_folder(), std::nullopt);
    EXPECT_FALSE(clean_temp_folder(files_, files_.user_temp_folder()).opened);
  }
  // Neither a relative value nor a root is a folder to empty.
  const fs::path working = fs::current_path();
  // A relative name, a drive root, a drive alone, and an empty value.
  for (const wchar_t* value : {L"Documents", L"C:\\", L"C:", L""}) {
    ScopedVariable current(L"TEMP", value);
    ::SetCurrentDirectoryW(profile.c_str());
    EXPECT_FALSE(clean_temp_folder(files_, files_.user_temp_folder()).opened);
  }
  ::SetCurrentDirectoryW(working.c_str());
  // The profile's file survives every case.
  EXPECT_EQ(read(profile / "Documents" / "letter.txt"), "mine");
}

TEST_F(Win32FileSystemTest, RemovesTheKindAskedFor) {
  write(root_ / "base" / "full" / "inside.txt", "x");
  struct Case {
    std::string name;
    bool folder;
    Kind kind;
  };
  // Each case asks for the wrong kind, a missing name, a folder that still has contents, or
  // something other than one plain component.
  for (const Case& c : std::vector<Case>{{"folder", false, Kind::WrongKind},
                                         {"file.txt", true, Kind::WrongKind},
                                         {"missing", false, Kind::Missing},
                                         {"missing", true, Kind::Missing},
                                         {"full", true, Kind::Other},
                                         {"..", true, Kind::Other},
                                         {"folder\\..\\file.txt", false, Kind::Other}}) {
    SCOPED_TRACE(c.name);
    auto removed = c.folder ? base_->remove_folder(c.name) : base_->remove_file(c.name);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().kind, c.kind) << removed.error().message;
  }
  // The non-empty folder was not removed with its contents.
  EXPECT_EQ(read(root_ / "base" / "full" / "inside.txt"), "x");
  EXPECT_TRUE(base_->remove_file("file.txt").has_value());
  EXPECT_TRUE(base_->remove_folder("folder").has_value());
  EXPECT_FALSE(fs::exists(root_ / "base" / "file.txt"));
  EXPECT_FALSE(fs::exists(root_ / "base" / "folder"));
}

// A set-aside name is always a new one: a name that is taken stays as it is, and only a file moves.
TEST_F(Win32FileSystemTest, RenamingToANewNameNeverReplacesAnything) {
  write(root_ / "base" / "taken.txt", "older");
  // The taken name already exists, so the rename fails and both files keep their contents.
  ASSERT_FALSE(base_->rename_file_to_new("file.txt", "taken.txt").has_value());
  EXPECT_EQ(read(root_ / "base" / "taken.txt"), "older");
  EXPECT_EQ(read(root_ / "base" / "file.txt"), "hello");
  ASSERT_TRUE(base_->rename_file_to_new("file.txt", "aside.txt").has_value());
  EXPECT_EQ(read(root_ / "base" / "aside.txt"), "hello");
  EXPECT_FALSE(fs::exists(root_ / "base" / "file.txt"));
  // Only files are renamed; a folder, a missing name and a link each report their kind.
  EXPECT_EQ(base_->rename_file_to_new("folder", "x").error().kind, Kind::WrongKind);
  EXPECT_EQ(base_->rename_file_to_new("missing", "x").error().kind, Kind::Missing);
  if (has_link_) {
    EXPECT_EQ(base_->rename_file_to_new("folder-link", "x").error().kind, Kind::Link);
  }
}

TEST_F(Win32FileSystemTest, AnOpenedFolderCannotBeMovedAway) {
  write(root_ / "base" / "folder" / "inside.txt", "mine");
  const fs::path folder_path = root_ / "base" / "folder";
  const fs::path moved = root_ / "base" / "moved";
  {
    // Holding the inner folder open blocks both moving and removing it.
    auto folder = base_->open_folder("folder");
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(::MoveFileExW(folder_path.c_str(), moved.c_str(), 0));
    EXPECT_FALSE(::RemoveDirectoryW(folder_path.c_str()));
    // Work inside it goes on as usual.
    ASSERT_TRUE((*folder)->write_file("inside.txt", "replaced").has_value());
    EXPECT_EQ((*folder)->read_file("inside.txt", 100).value(), "replaced");
    ASSERT_TRUE((*folder)->remove_file("inside.txt").has_value());
  }
  // Once the handle goes out of scope, the move succeeds.
  EXPECT_TRUE(::MoveFileExW(folder_path.c_str(), moved.c_str(), 0));
}

TEST_F(Win32FileSystemTest, CleaningATempFolderRemovesLinksNotWhatTheyPointAt) {
  write(root_ / "base" / "nested" / "deeper" / "b.tmp", "b");
  write(root_ / "base" / "nested" / "c.tmp", "c");
  if (has_link_) {
    // A second link sits one level down, so the cleaning must stop at links at any depth.
    ASSERT_TRUE(make_folder_link(root_ / "base" / "nested" / "to-victim", root_ / "victim"));
  }
  const CleaningReport report = clean_temp_folder(files_, root_ / "base");
  EXPECT_TRUE(report.opened);
  EXPECT_EQ(report.kept, 0u);
  // file.txt, folder, nested, nested/deeper, b.tmp, c.tmp and the two links.
  EXPECT_EQ(report.removed, has_link_ ? 8u : 6u);
  // base itself stays and is still usable through its handle, and the links' target is untouched.
  EXPECT_THAT(base_->entries().value(), IsEmpty());
  EXPECT_EQ(read(root_ / "victim" / "precious.txt"), "keep");

  // A file held open without delete sharing stays, and the rest goes.
  write(root_ / "base" / "busy.tmp", "busy");
  write(root_ / "base" / "free.tmp", "free");
  // Shares reading only, so no deletion can go through while the handle is open.
  HANDLE busy = ::CreateFileW((root_ / "base" / "busy.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  // free.tmp is removed and busy.tmp kept, hence one of each.
  EXPECT_EQ(clean_temp_folder(files_, root_ / "base"), (CleaningReport{true, 1, 1}));
  ::CloseHandle(busy);
  EXPECT_THAT(base_->entries().value(), UnorderedElementsAre(FolderEntry{"busy.tmp", EntryKind::File}));
}

// Installers and checkouts leave read-only files in TEMP; a forced cleaning takes them too, through
// the same handle that was checked.
TEST_F(Win32FileSystemTest, CleaningATempFolderRemovesReadOnlyEntries) {
  write(root_ / "base" / "setup" / "locked.msi", "x");
  write(root_ / "base" / "readonly.tmp", "y");
  // The setup folder itself is marked read-only too, and each path keeps its other attributes.
  for (const fs::path& path :
       {root_ / "base" / "setup" / "locked.msi", root_ / "base" / "readonly.tmp", root_ / "base" / "setup"}) {
    ASSERT_TRUE(
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | ::GetFileAttributesW(path.c_str())));
  }
  const CleaningReport report = clean_temp_folder(files_, root_ / "base");
  EXPECT_EQ(report.kept, 0u);
  EXPECT_THAT(base_->entries().value(), IsEmpty());
}

// Another program's file marked read-only (a game's settings the user locked) is its owner's wish:
// neither replaced nor removed, and refused at once rather than after the retries a busy file gets.
TEST_F(Win32FileSystemTest, AnotherProgramsReadOnlyFileIsRefusedAtOnce) {
  ASSERT_TRUE(base_->write_file("settings.json", "locked").has_value());
  const fs::path path = root_ / "base" / "settings.json";
  // Written by the code under test, then marked read-only from outside.
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // The mark's own code, not the "access denied" that retries end with.
  auto saved = base_->write_file("settings.json", "new");
  ASSERT_FALSE(saved.has_value());
  EXPECT_THAT(saved.error().message, HasSubstr("(os error 6009)"));
  // Removal is refused just as the save was, and the file keeps its content.
  EXPECT_FALSE(base_->remove_file("settings.json").has_value());
  EXPECT_EQ(read(path), "locked");
  EXPECT_THAT(names_starting_with_dot(), IsEmpty());
}

}  // namespace
}  // namespace brimwell

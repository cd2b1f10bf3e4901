// The file system of a Linux run on real folders: links are reported and never followed, files are
// replaced whole, and nothing blocks on what is not a regular file.
#include "platform/posix/posix_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fakes/temp_folder.h"

namespace brimwell {
namespace {

namespace fs = std::filesystem;
using Kind = FileFault::Kind;
using ::testing::UnorderedElementsAre;

// Reads the whole file; a file that cannot be opened gives an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // Places a victim folder outside base, then links to it and to its file from inside base, next
  // to a regular file, a folder and a FIFO. The tests check that the victim is never reached
  // through the links.
  void SetUp() override {
    write(root_ / "victim" / "precious.txt", "keep");
    write(root_ / "base" / "file.txt", "hello");
    fs::create_directory(root_ / "base" / "folder");
    fs::create_directory_symlink(root_ / "victim", root_ / "base" / "folder-link");
    fs::create_symlink(root_ / "victim" / "precious.txt", root_ / "base" / "file-link");
    ASSERT_EQ(::mkfifo((root_ / "base" / "pipe").c_str(), 0600), 0);
    auto opened = files_.open_folder(root_ / "base");
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    base_ = std::move(*opened);
  }

  TempFolder root_;
  PosixFileSystem files_{std::nullopt, std::nullopt};
  std::unique_ptr<Folder> base_;
};

// Links are listed as links and never followed, and the FIFO counts as Other.
TEST_F(PosixFileSystemTest, ListsEntriesWithLinksAsLinks) {
  auto entries = base_->entries();
  ASSERT_TRUE(entries.has_value());
  EXPECT_THAT(
      *entries,
      UnorderedElementsAre(FolderEntry{"file.txt", EntryKind::File}, FolderEntry{"folder", EntryKind::Folder},
                           FolderEntry{"folder-link", EntryKind::Link},
                           FolderEntry{"file-link", EntryKind::Link}, FolderEntry{"pipe", EntryKind::Other}));
}

TEST_F(PosixFileSystemTest, OpeningReportsWhatStandsInTheWay) {
  struct Case {
    std::string name;
    Kind kind;
  };
  // A name must be one entry: "..", a path with a separator and an empty name are all Other.
  for (const Case& c : std::vector<Case>{{"folder-link", Kind::Link},
                                         {"file.txt", Kind::WrongKind},
                                         {"missing", Kind::Missing},
                                         {"..", Kind::Other},
                                         {"folder/../file.txt", Kind::Other},
                                         {"", Kind::Other}}) {
    SCOPED_TRACE(c.name);
    auto opened = base_->open_folder(c.name);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, c.kind) << opened.error().message;
    // Only a missing name is made; nothing else becomes a folder.
    EXPECT_EQ(base_->make_folder(c.name).has_value(), c.kind == Kind::Missing);
  }
  // Opening by full path also refuses a final link, even when a trailing separator is added.
  EXPECT_EQ(files_.open_folder(root_ / "base" / "folder-link").error().kind, Kind::Link);
  EXPECT_EQ(files_.open_folder(root_ / "base" / "folder-link" / "").error().kind, Kind::Link);
  EXPECT_TRUE(files_.open_folder(root_.path()).has_value());
  // Making a folder that already exists succeeds and gives the existing one.
  EXPECT_TRUE(base_->make_folder("folder").has_value());
  EXPECT_TRUE(base_->make_folder("new").has_value());
  EXPECT_TRUE(fs::is_directory(root_ / "base" / "new"));
}

TEST_F(PosixFileSystemTest, ReadsOnlyRegularFilesWithinTheLimit) {
  // A limit equal to the file's size is enough; one byte less fails as Other.
  EXPECT_EQ(base_->read_file("file.txt", 5).value(), "hello");
  EXPECT_EQ(base_->read_file("file.txt", 4).error().kind, Kind::Other);
  EXPECT_EQ(base_->read_file("file-link", 100).error().kind, Kind::Link);
  EXPECT_EQ(base_->read_file("folder", 100).error().kind, Kind::WrongKind);
  EXPECT_EQ(base_->read_file("missing", 100).error().kind, Kind::Missing);
  // A FIFO would block an ordinary open until someone writes to it.
  EXPECT_EQ(base_->read_file("pipe", 100).error().kind, Kind::Other);
}

TEST_F(PosixFileSystemTest, WritingReplacesTheEntryItselfAndKeepsTheMode) {
  ASSERT_EQ(::chmod((root_ / "base" / "file.txt").c_str(), 0640), 0);
  ASSERT_TRUE(base_->write_file("file.txt", "new text").has_value());
  EXPECT_EQ(read(root_ / "base" / "file.txt"), "new text");
  // Masked to the permission bits, the replaced file keeps mode 0640 from before.
  EXPECT_EQ(fs::status(root_ / "base" / "file.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Writing to a link's name swaps the link for a regular file, and the file it pointed to keeps
  // "keep".
  ASSERT_TRUE(base_->write_file("file-link", "not through the link").has_value());
  EXPECT_FALSE(fs::is_symlink(root_ / "base" / "file-link"));
  EXPECT_EQ(read(root_ / "victim" / "precious.txt"), "keep");

  EXPECT_EQ(base_->write_file("folder", "x").error().kind, Kind::WrongKind);
  // No temporary file is left behind, after a success or a failure.
  std::size_t hidden = 0;
  for (const auto& entry : fs::directory_iterator(root_ / "base"))
    hidden += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(hidden, 0u);
}

// Run elevated over a user's folder, what the program makes there is the user's: a new folder takes
// the owner of the folder it is made in, as a new file does.
TEST_F(PosixFileSystemTest, WhatIsMadeInAFolderTakesItsOwner) {
  // Only root can hand an entry to another user, so the test runs only as root.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make something another user's";
  constexpr uid_t kUser = 4321;
  constexpr gid_t kGroup = 4322;
  ASSERT_EQ(::chown((root_ / "base").c_str(), kUser, kGroup), 0);
  auto made = base_->make_folder("ClientSettings");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  ASSERT_TRUE((*made)->write_file("settings.json", "{}").has_value());
  for (const fs::path& path :
       {root_ / "base" / "ClientSettings", root_ / "base" / "ClientSettings" / "settings.json"}) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kUser) << path;
    EXPECT_EQ(info.st_gid, kGroup) << path;
  }
  // A folder that was there keeps its owner.
  ASSERT_TRUE(base_->make_folder("folder").has_value());
  struct stat kept {};
  ASSERT_EQ(::stat((root_ / "base" / "folder").c_str(), &kept), 0);
  // The existing folder still belongs to root, uid 0, because nothing new was made.
  EXPECT_EQ(kept.st_uid, 0u);
}

// A set-aside name is always a new one: a name that is taken stays as it is, and only a regular file
// moves.
TEST_F(PosixFileSystemTest, RenamingToANewNameNeverReplacesAnything) {
  write(root_ / "base" / "taken.txt", "older");
  // The target name is taken, so the rename fails and both files keep their text.
  const auto refused = base_->rename_file_to_new("file.txt", "taken.txt");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(read(root_ / "base" / "taken.txt"), "older");
  EXPECT_EQ(read(root_ / "base" / "file.txt"), "hello");
  ASSERT_TRUE(base_->rename_file_to_new("file.txt", "aside.txt").has_value());
  EXPECT_EQ(read(root_ / "base" / "aside.txt"), "hello");
  EXPECT_FALSE(fs::exists(root_ / "base" / "file.txt"));
  EXPECT_EQ(base_->rename_file_to_new("file-link", "x").error().kind, Kind::Link);
  EXPECT_EQ(base_->rename_file_to_new("folder", "x").error().kind, Kind::WrongKind);
  EXPECT_EQ(base_->rename_file_to_new("missing", "x").error().kind, Kind::Missing);
  // The refused rename leaves the link in place.
  EXPECT_TRUE(fs::is_symlink(root_ / "base" / "file-link"));
}

TEST_F(PosixFileSystemTest, RemovingALinkRemovesOnlyTheLink) {
  // Removing a folder link removes only the link, and the FIFO goes as an entry without being
  // opened.
  EXPECT_TRUE(base_->remove_file("folder-link").has_value());
  EXPECT_TRUE(base_->remove_file("file-link").has_value());
  EXPECT_TRUE(base_->remove_file("pipe").has_value());
  EXPECT_EQ(base_->remove_file("folder").error().kind, Kind::WrongKind);
  EXPECT_EQ(base_->remove_folder("file.txt").error().kind, Kind::WrongKind);
  EXPECT_EQ(base_->remove_file("missing").error().kind, Kind::Missing);
  // remove_folder succeeds on the empty folder.
  EXPECT_TRUE(base_->remove_folder("folder").has_value());
  EXPECT_EQ(read(root_ / "victim" / "precious.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(root_ / "victim"));
}

TEST_F(PosixFileSystemTest, AnOpenedFolderStaysTheFolderItWasWhenItsPathIsSwapped) {
  write(root_ / "base" / "folder" / "inside.txt", "mine");
  auto folder = base_->open_folder("folder");
  ASSERT_TRUE(folder.has_value());
  // After the move a link to victim takes the old name, but the open handle still points at the
  // moved folder.
  fs::rename(root_ / "base" / "folder", root_ / "base" / "moved");
  fs::create_directory_symlink(root_ / "victim", root_ / "base" / "folder");
  ASSERT_TRUE((*folder)->remove_file("inside.txt").has_value());
  EXPECT_FALSE(fs::exists(root_ / "base" / "moved" / "inside.txt"));
  // precious.txt is Missing because the handle is not in victim, whatever now sits at the old
  // path.
  EXPECT_EQ((*folder)->remove_file("precious.txt").error().kind, Kind::Missing);
  EXPECT_EQ(read(root_ / "victim" / "precious.txt"), "keep");
}

}  // namespace
}  // namespace brimwell

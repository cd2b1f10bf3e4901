// Emptying the temporary folders: what is removed, what stays, and the paths that are never touched.
#include "system/temp_cleaning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "platform/posix/posix_file_system.h"
#include "system/real_tweaks.h"

namespace brimwell {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using Tree = std::set<std::string>;

// Creates any missing parent folders first, so a file can be written at any depth of the on-disk
// trees.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A user temporary folder and a Windows one in the fake, each holding files, folders and links.
class TempCleaningTest : public ::testing::Test {
 protected:
  // Each folder gets a top file, a file two levels down and a link. The tests call SetUp again to
  // refill the tree after a cleaning has emptied it.
  void SetUp() override {
    for (const std::string folder : {"/users/me/Temp", "/windows/Temp"}) {
      fake_.files.add_file(folder + "/a.tmp", "a");
      fake_.files.add_file(folder + "/nested/deeper/b.tmp", "b");
      fake_.files.add_link(folder + "/nested/to-elsewhere");
    }
    // A file outside both temporary folders that every cleaning must leave unchanged.
    fake_.files.add_file("/users/me/Documents/keep.txt", "mine");
    fake_.files.set_user_temp_folder("/users/me/Temp");
    fake_.files.set_windows_temp_folder("/windows/Temp");
  }

  FakeSystem fake_;
  // Declared after fake_ because members are initialised in declaration order, and this
  // initialiser reads fake_.
  System system_ = fake_.system();
};

TEST_F(TempCleaningTest, EmptiesBothFoldersWhateverTheFlag) {
  // The flag plays no part: enabling and disabling both clean. Each round refills the folders
  // first and expects the same reply, whose before-value is empty.
  for (const bool enable : {true, false}) {
    SetUp();
    EXPECT_EQ(apply_real_tweak(system_, "cs2_shader", enable).value(), "Applied:  -> cleaned");
    EXPECT_THAT(fake_.files.tree("/users/me/Temp"), IsEmpty());
    EXPECT_THAT(fake_.files.tree("/windows/Temp"), IsEmpty());
    EXPECT_EQ(fake_.files.file_text("/users/me/Documents/keep.txt"), "mine");
  }
}

// A busy entry stays, and so do the folders that lead to it. In the user folder nested/,
// nested/deeper/ and b.tmp remain while a.tmp and the link go. In the Windows folder only the busy
// a.tmp is left. The tweak ids differ from test to test, and each one cleans.
TEST_F(TempCleaningTest, WhatCannotBeRemovedStaysAndTheRestGoes) {
  fake_.files.make_busy("/users/me/Temp/nested/deeper/b.tmp");
  fake_.files.make_busy("/windows/Temp/a.tmp");
  EXPECT_EQ(apply_real_tweak(system_, "fn_cache", true).value(), "Applied:  -> cleaned");
  EXPECT_EQ(fake_.files.tree("/users/me/Temp"), (Tree{"nested/", "nested/deeper/", "nested/deeper/b.tmp"}));
  EXPECT_EQ(fake_.files.tree("/windows/Temp"), (Tree{"a.tmp"}));

  SetUp();
  fake_.files.make_busy("/users/me/Temp/nested/deeper/b.tmp");
  // Called directly on one folder, the report reads opened, with 2 and 3: the two entries removed
  // are a.tmp and the link, and the three left are b.tmp and its two parent folders.
  EXPECT_EQ(clean_temp_folder(fake_.files, fs::path("/users/me/Temp")), (CleaningReport{true, 2, 3}));
}

// Each path here must be refused before anything is touched: no folder, an empty path, the root in
// two spellings, a path with "..", a relative path, a missing path, a link and a plain file. The
// whole fake tree is recorded first and must come back unchanged, and opened must stay false.
TEST_F(TempCleaningTest, PathsThatDoNotNameATemporaryFolderAreLeftAlone) {
  fake_.files.add_file("/relative/Temp/x.tmp", "x");
  fake_.files.add_link("/users/me/LinkedTemp");
  fake_.files.add_file("/users/me/TempFile", "x");
  const Tree everything = fake_.files.tree("/");
  const std::vector<std::optional<fs::path>> paths = {
      std::nullopt,
      fs::path(),
      fs::path("/"),
      fs::path("//"),
      fs::path("/users/.."),
      fs::path("relative/Temp"),
      fs::path("/users/me/Missing"),
      fs::path("/users/me/LinkedTemp"),
      fs::path("/users/me/TempFile"),
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path ? "'" + path->string() + "'" : "none");
    fake_.files.set_user_temp_folder(path);
    fake_.files.set_windows_temp_folder(path);
    EXPECT_EQ(apply_real_tweak(system_, "cod_shader", true).value(), "Applied:  -> cleaned");
    EXPECT_EQ(fake_.files.tree("/"), everything);
    EXPECT_FALSE(clean_temp_folder(fake_.files, path).opened);
  }
}

// The same cleaning on real folders of this machine, with links pointing out of the folder.
TEST(TempCleaningOnDisk, RemovesLinksThemselvesAndNeverWhatTheyPointAt) {
  TempFolder root;
  const fs::path temp = root / "Temp";
  // The folder outside Temp that the links point at; its files must survive the cleaning.
  const fs::path victim = root / "victim";
  write(victim / "precious.txt", "keep");
  write(victim / "inner" / "also.txt", "keep");
  write(temp / "a.tmp", "a");
  write(temp / "nested" / "deeper" / "b.tmp", "b");
  fs::create_directory_symlink(victim, temp / "folder-link");
  fs::create_directory_symlink(victim, temp / "nested" / "deeper" / "folder-link");
  fs::create_symlink(victim / "precious.txt", temp / "file-link");
  fs::create_symlink(root / "nothing-here", temp / "dangling");
  // A named pipe is neither a file, a folder nor a link, and it must still be removed.
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);

  PosixFileSystem files(temp, std::nullopt);
  const CleaningReport report = clean_temp_folder(files, files.user_temp_folder());
  // Nine entries go: a.tmp, nested, deeper, b.tmp, the two folder links, the file link, the
  // dangling link and the pipe. Nothing is left over.
  EXPECT_EQ(report, (CleaningReport{true, 9, 0}));
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_TRUE(fs::exists(victim / "precious.txt"));
  EXPECT_TRUE(fs::exists(victim / "inner" / "also.txt"));
}

TEST(TempCleaningOnDisk, ATemporaryFolderThatIsALinkIsNotEntered) {
  TempFolder root;
  write(root / "victim" / "precious.txt", "keep");
  fs::create_directory_symlink(root / "victim", root / "Temp");
  // The same link is given as the user folder and, with a trailing slash, as the Windows folder.
  // On POSIX a trailing slash resolves through a link, so both spellings must be refused.
  PosixFileSystem files(root / "Temp", root / "Temp/");
  EXPECT_FALSE(clean_temp_folder(files, files.user_temp_folder()).opened);
  EXPECT_FALSE(clean_temp_folder(files, files.windows_temp_folder()).opened);
  EXPECT_TRUE(fs::exists(root / "victim" / "precious.txt"));
}

// In a Linux run the temporary folders lie in the data folder ("simulated-windows/..."): a link in
// place of any folder between the two is not entered, while the data folder itself may be a link.
TEST(TempCleaningOnDisk, AFolderOfTheDataFolderThatIsALinkIsNotEntered) {
  // The data folder itself is a link to real, which is allowed. Each round replaces one folder
  // between the data folder and a temporary folder with a link into victim.
  TempFolder root;
  write(root / "victim" / "precious.txt", "keep");
  write(root / "victim" / "Temp" / "precious.txt", "keep");
  write(root / "victim" / "Windows" / "Temp" / "precious.txt", "keep");
  fs::create_directories(root / "real");
  fs::create_directory_symlink(root / "real", root / "data");
  const fs::path data = root / "data";
  for (const char* linked : {"simulated-windows", "simulated-windows/Windows"}) {
    SCOPED_TRACE(linked);
    // Removes the previous round's link through the real folder, so that this round's link can be
    // created.
    fs::remove_all(root / "real" / "simulated-windows");
    fs::create_directories((data / linked).parent_path());
    fs::create_directory_symlink(
        std::string_view(linked) == "simulated-windows" ? root / "victim" : root / "victim" / "Windows",
        data / linked);
    // The data folder is passed as well, and the test expects links below it to be refused while
    // the data folder itself may be one.
    PosixFileSystem files(data / "simulated-windows/Temp", data / "simulated-windows/Windows/Temp", data);
    EXPECT_FALSE(clean_temp_folder(files, files.windows_temp_folder()).opened);
    // Only when simulated-windows itself is the link does the user folder lie below it. In the
    // other round the user folder does not exist, so it is not checked.
    if (std::string_view(linked) == "simulated-windows") {
      EXPECT_FALSE(clean_temp_folder(files, files.user_temp_folder()).opened);
    }
    EXPECT_TRUE(fs::exists(root / "victim" / "Temp" / "precious.txt"));
    EXPECT_TRUE(fs::exists(root / "victim" / "Windows" / "Temp" / "precious.txt"));
  }
  // Real folders below the data folder (a link itself) are cleaned.
  fs::remove_all(root / "real" / "simulated-windows");
  write(data / "simulated-windows" / "Windows" / "Temp" / "a.tmp", "a");
  PosixFileSystem files(data / "simulated-windows/Temp", data / "simulated-windows/Windows/Temp", data);
  // With real folders in place of the links, cleaning proceeds normally: one file is removed,
  // nothing is left, and victim is untouched.
  EXPECT_EQ(clean_temp_folder(files, files.windows_temp_folder()), (CleaningReport{true, 1, 0}));
  EXPECT_TRUE(fs::exists(root / "victim" / "precious.txt"));
}

}  // namespace
}  // namespace brimwell

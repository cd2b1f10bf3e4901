// The store files on the Windows API: a store another handle holds open is still replaced, the
// folders below the data folder are made and reached one at a time, only files are removed, and
// the lock of one holder is free for the next as soon as it is given back.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_environment.h"
#include "scoped_variable.h"
#include "support/app_data.h"
#include "support/store_file.h"
#include "support/win32/extended_path.h"
#include "support/win32/folder_hold.h"

namespace brimwell {
namespace {

namespace fs = std::filesystem;

class Win32StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<unsigned> counter{0};
    root_ = fs::temp_directory_path() / ("brimwell-store-test-" + std::to_string(::GetCurrentProcessId()) +
                                         "-" + std::to_string(::GetTickCount64()) + "-" +
                                         std::to_string(counter.fetch_add(1)));
    ASSERT_TRUE(fs::create_directories(root_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
};

// Readers of this program (the unlocked read of the tweak states) and of others hold a store only for
// a moment; a save that meets one must wait for it, never fail.
TEST_F(Win32StoreFileTest, SavesBesideAReaderInALoopNeverFail) {
  const StorePath store(root_, "tweak_state.json");
  ASSERT_TRUE(write_store_file(store, "{\"states\": {}}"));
  std::atomic<bool> done{false};
  auto reader = std::async(std::launch::async, [&] {
    int failed = 0;
    while (!done.load()) {
      auto text = read_store_text(store);
      if (!text || !text->starts_with("{\"states\"")) ++failed;
    }
    return failed;
  });
  int failed_saves = 0;
  std::string first_failure;
  for (int i = 0; i < 300; ++i) {
    auto saved = write_store_file(store, "{\"states\": {\"n" + std::to_string(i) + "\": true}}");
    if (!saved && failed_saves++ == 0) first_failure = saved.error();
  }
  done = true;
  EXPECT_EQ(failed_saves, 0) << first_failure;
  EXPECT_EQ(reader.get(), 0);
  EXPECT_EQ(read_store_text(store).value(), "{\"states\": {\"n299\": true}}");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1);  // no temporary file left behind
}

TEST_F(Win32StoreFileTest, FoldersBelowTheRootAreMadeAndReachedOneAtATime) {
  const StorePath points(root_ / "data", "restore_points");
  EXPECT_FALSE(store_file_exists(points / "index.json"));
  ASSERT_TRUE(create_store_folder(points / "nested"));
  ASSERT_TRUE(write_store_file(points / "nested" / "index.json", "{}"));
  EXPECT_TRUE(store_file_exists(points / "nested" / "index.json"));
  EXPECT_EQ(read_store_text(points / "nested" / "index.json").value(), "{}");
  EXPECT_EQ(list_store_folder(points).value(), std::vector<std::string>{"nested"});

  // A file where a folder belongs holds nothing, and no folder is made over it.
  std::ofstream(root_ / "data" / "presets") << "a file";
  const StorePath presets(root_ / "data", "presets");
  EXPECT_FALSE(store_file_exists(presets / "builtin" / "balanced.json"));
  EXPECT_FALSE(create_store_folder(presets / "builtin"));
  EXPECT_FALSE(write_store_file(presets / "x.json", "{}"));
}

TEST_F(Win32StoreFileTest, RemovesAFileButNeverAFolder) {
  const StorePath folder(root_, "points");
  ASSERT_TRUE(create_store_folder(folder / "held.json"));
  ASSERT_TRUE(write_store_file(folder / "point.json", "{}"));
  EXPECT_TRUE(remove_store_file(folder / "point.json"));
  EXPECT_FALSE(fs::exists(root_ / "points" / "point.json"));
  auto refused = remove_store_file(folder / "held.json");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), os_error_details(EISDIR));
  EXPECT_TRUE(fs::is_directory(root_ / "points" / "held.json"));
}

// In a folder of ids the temporaries of writers that are gone go, whatever store they were for; a
// running writer's stay, and so does whatever only looks alike.
TEST_F(Win32StoreFileTest, AFolderOfIdsLosesTheTemporariesOfWritersThatAreGone) {
  const StorePath folder(root_, "points");
  ASSERT_TRUE(create_store_folder(folder));
  const std::string gone = "2147483640";  // no process has an id that high
  const std::string self = std::to_string(::GetCurrentProcessId());
  const std::vector<std::string> dead = {".a-1.json.tmp" + gone + "-0", ".index.json.tmp" + gone + "-12"};
  const std::vector<std::string> kept = {".b-2.json.tmp" + self + "-3", ".c.json.tmp" + gone + "-x",
                                         "d.json.tmp" + gone + "-1", "index.json"};
  for (const auto& name : dead) std::ofstream(root_ / "points" / name) << "x";
  for (const auto& name : kept) std::ofstream(root_ / "points" / name) << "x";
  remove_dead_temporaries(folder);
  for (const auto& name : dead) EXPECT_FALSE(fs::exists(root_ / "points" / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(root_ / "points" / name)) << name;

  // The time a file last changed orders it against another.
  const auto now = fs::last_write_time(root_ / "points" / "index.json");
  fs::last_write_time(root_ / "points" / ("d.json.tmp" + gone + "-1"), now - std::chrono::hours(1));
  const auto older = store_file_modified(folder / ("d.json.tmp" + gone + "-1"));
  const auto newer = store_file_modified(folder / "index.json");
  ASSERT_TRUE(older && newer);
  EXPECT_LT(*older, *newer);
  EXPECT_NEAR(static_cast<double>(*newer - *older), 3600e9, 1e9);
  EXPECT_FALSE(store_file_modified(folder / "missing.json"));
}

TEST_F(Win32StoreFileTest, AGivenBackLockIsFreeForTheNextHolderAtOnce) {
  const StorePath file(root_, "store.lock");
  auto taken_first = FileLock::take(file);
  ASSERT_TRUE(taken_first) << taken_first.error().details;
  std::optional<FileLock> first(std::move(*taken_first));
  std::atomic<bool> taken{false};
  auto second = std::async(std::launch::async, [&] {
    auto lock = FileLock::take(file);
    taken = true;
    return lock.has_value();
  });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(taken.load());
  first.reset();
  EXPECT_TRUE(second.get());
}

// A folder below the data folder is held while a store in it is worked on, so that nobody can move it
// away and put a junction in its place meanwhile. The system checks sharing only for an open that asks
// to read, write or delete: one asking for attributes alone holds nothing.
TEST_F(Win32StoreFileTest, AHeldFolderCannotBeMovedWhileItsStoresAreReplaced) {
  const fs::path folder = root_ / "presets";
  const fs::path moved = root_ / "moved";
  ASSERT_TRUE(fs::create_directories(folder / "custom"));
  const auto hold = [&](DWORD access) {
    return ::CreateFileW(folder.c_str(), access, kHeldFolderShare, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };

  HANDLE attributes_only = hold(FILE_READ_ATTRIBUTES);
  ASSERT_NE(attributes_only, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(::MoveFileExW(folder.c_str(), moved.c_str(), 0));
  ::CloseHandle(attributes_only);
  ASSERT_TRUE(::MoveFileExW(moved.c_str(), folder.c_str(), 0));

  HANDLE held = hold(kHeldFolderAccess);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(::MoveFileExW(folder.c_str(), moved.c_str(), 0));
  // The store's own holds of the same folder and its files' replacing go on beside it.
  const StorePath store(root_, "presets/custom/a.json");
  ASSERT_TRUE(write_store_file(store, "{\"n\": 1}"));
  ASSERT_TRUE(write_store_file(store, "{\"n\": 2}"));
  auto text = read_store_text(store);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"n\": 2}");
  ASSERT_TRUE(remove_store_file(store));
  ::CloseHandle(held);
  EXPECT_TRUE(::MoveFileExW(folder.c_str(), moved.c_str(), 0));
}

// A roaming folder redirected to a server share gives APPDATA as \\server\share\...; the system's own
// long form \\?\C:\... names a folder as well. Forms that depend on the current drive or its
// folder do not.
TEST(Win32AppData, SharesAndTheLongFormAreAbsolutePathsAndOthersAreNot) {
  struct Case {
    const wchar_t* appdata;
    std::optional<std::wstring> store;
  } cases[] = {
      {LR"(\\server\share\Users\u\AppData\Roaming)",
       LR"(\\server\share\Users\u\AppData\Roaming\brimwell\tweak_state.json)"},
      {LR"(\\?\C:\Users\u\AppData\Roaming)", LR"(\\?\C:\Users\u\AppData\Roaming\brimwell\tweak_state.json)"},
      {LR"(\\?\UNC\server\share\u)", LR"(\\?\UNC\server\share\u\brimwell\tweak_state.json)"},
      {LR"(C:\Users\u\AppData\Roaming)", LR"(C:\Users\u\AppData\Roaming\brimwell\tweak_state.json)"},
      {LR"(C:Users\u)", std::nullopt},
      {LR"(\Users\u)", std::nullopt},
      {LR"(\\server)", std::nullopt},
      {LR"(\\server\)", std::nullopt},
      {LR"(\\\share)", std::nullopt},
      {L"Roaming", std::nullopt},
  };
  Win32Environment environment;
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.appdata));
    ScopedVariable appdata(L"APPDATA", c.appdata);
    auto path = store_path(environment, "tweak_state.json");
    if (c.store) {
      ASSERT_TRUE(path) << path.error().message;
      EXPECT_EQ(path->native(), *c.store);
    } else {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error().message, kAppDataMissing);
    }
  }
}

// The form stores are opened in: a share becomes \\?\UNC\..., a drive path \\?\C:\..., and a path
// already in that form stays as it is, "." and ".." included (the system takes it literally).
TEST(Win32ExtendedPath, SharesAndDrivesTakeTheLongForm) {
  struct Case {
    const wchar_t* given;
    const wchar_t* extended;
  } cases[] = {
      {LR"(\\server\share\u\brimwell)", LR"(\\?\UNC\server\share\u\brimwell)"},
      {LR"(\\server\share\u\)", LR"(\\?\UNC\server\share\u)"},
      {LR"(C:\Users\u\..\v\brimwell)", LR"(\\?\C:\Users\v\brimwell)"},
      {LR"(C:/Users/u)", LR"(\\?\C:\Users\u)"},
      {LR"(C:\)", LR"(\\?\C:\)"},
      {LR"(\\?\C:\a\..\b)", LR"(\\?\C:\a\..\b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.given));
    EXPECT_EQ(extended_path(fs::path(c.given)), std::optional<std::wstring>(c.extended));
  }
  // Messages show the path as the user gave it.
  EXPECT_EQ(plain_path(LR"(\\?\UNC\server\share\u)"), LR"(\\server\share\u)");
  EXPECT_EQ(plain_path(LR"(\\?\C:\u)"), LR"(C:\u)");
  EXPECT_EQ(extended_path(fs::path(std::wstring(L"C:\\a\0b", 6))), std::nullopt);
}

// Stores are opened in the \\?\ form: a data folder given in it works, and so does a store path
// beyond the classic 260 characters (which Wine does not enforce, but Windows does).
TEST_F(Win32StoreFileTest, StoresWorkInTheLongFormAndBeyondTheClassicLimit) {
  const fs::path given(L"\\\\?\\" + root_.native());
  const fs::path deep = root_ / std::wstring(120, L'a') / std::wstring(120, L'b') / std::wstring(40, L'c');
  for (const fs::path& folder : {given, deep}) {
    SCOPED_TRACE(narrow(folder.native()));
    ASSERT_TRUE(create_store_folder(StorePath(folder, {})));
    const StorePath store(folder, "tweak_state.json");
    ASSERT_TRUE(write_store_file(store, "{}"));
    EXPECT_EQ(read_store_text(store).value(), "{}");
    EXPECT_TRUE(store_file_exists(store));
    ASSERT_TRUE(remove_store_file(store));
    EXPECT_FALSE(store_file_exists(store));
  }
  // Beyond the reach of std::filesystem's removal of the test folder.
  for (fs::path folder = deep; folder != root_; folder = folder.parent_path())
    EXPECT_TRUE(::RemoveDirectoryW((L"\\\\?\\" + folder.native()).c_str()));
}

// Setting an unparsable store aside waits out a reader that shares no deletion (a scanner), as a save
// does, instead of failing with a sharing violation.
TEST_F(Win32StoreFileTest, SettingAsideWaitsOutAReaderThatSharesNoDeletion) {
  const StorePath store(root_, "tweak_state.json");
  ASSERT_TRUE(write_store_file(store, "{broken"));
  HANDLE held =
      ::CreateFileW((root_ / L"tweak_state.json").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::CloseHandle(held);
  });
  auto aside = set_aside_unparsable_store(store, 1700000000);
  release.join();
  ASSERT_TRUE(aside) << aside.error();
  EXPECT_FALSE(store_file_exists(store));
  std::ifstream kept(root_ / L"tweak_state.json.unreadable-1700000000", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{broken");
}

// The program's own stores are its own even when something marked them read-only: they are replaced
// and removed all the same.
TEST_F(Win32StoreFileTest, AReadOnlyStoreIsReplacedAndRemoved) {
  const StorePath store(root_, "tweak_state.json");
  const fs::path path = root_ / L"tweak_state.json";
  ASSERT_TRUE(write_store_file(store, "old"));
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  auto saved = write_store_file(store, "new");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_store_text(store).value(), "new");
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  auto removed = remove_store_file(store);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(store_file_exists(store));
}

}  // namespace
}  // namespace brimwell

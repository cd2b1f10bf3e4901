#include "support/store_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace brimwell {
namespace {
namespace fs = std::filesystem;

class StoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brimwell-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void put(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Every name in the folder: a failed or finished write leaves no temporary file behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

TEST_F(StoreFile, WriteReplacesTheWholeContentAndLeavesNothingElse) {
  const fs::path file = dir_ / "store.json";
  ASSERT_TRUE(write_store_file(file, "{\n  \"a\": \"a long first version\"\n}"));
  ASSERT_TRUE(write_store_file(file, "{}"));
  auto text = read_store_text(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{}");
  EXPECT_EQ(names(), std::vector<std::string>{"store.json"});
}

// The name of the temporary file that one write used, seen as it was created.
std::string temporary_name_of_one_write(const fs::path& folder, const fs::path& file) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
  EXPECT_TRUE(write_store_file(file, "{}"));
  alignas(inotify_event) char events[4096];
  const ssize_t n = ::read(watch, events, sizeof events);
  ::close(watch);
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    std::string name = event->len > 0 ? event->name : "";
    if (name != file.filename().string()) return name;
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return "";
}

// A process killed mid-write strands its temporary file; a later process that gets the same process
// id must still be able to save.
TEST_F(StoreFile, TemporaryFilesStrandedByAnEarlierProcessDoNotBlockTheWrite) {
  const fs::path file = dir_ / "store.json";
  const std::string used = temporary_name_of_one_write(dir_, file);
  const std::string prefix = ".store.json.tmp" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(used.rfind(prefix, 0), 0u) << used;
  const unsigned long next = std::stoul(used.substr(prefix.size())) + 1;
  std::vector<std::string> expected = {"store.json"};
  for (unsigned long k = next; k < next + 5; ++k) {
    expected.push_back(prefix + std::to_string(k));
    put(dir_ / expected.back(), "stranded");
  }
  std::sort(expected.begin(), expected.end());

  ASSERT_TRUE(write_store_file(file, "{\n  \"saved\": true\n}"));
  EXPECT_EQ(read_store_text(file).value(), "{\n  \"saved\": true\n}");
  EXPECT_EQ(names(), expected) << "the leftovers are not another write's to remove";
}

TEST_F(StoreFile, WriteFailuresCarryTheSystemTextAndKeepTheFolderClean) {
  // A folder where the file should be: the rename over it fails, the temporary file is removed.
  const fs::path blocked = dir_ / "tweak_state.json";
  fs::create_directory(blocked);
  auto written = write_store_file(blocked, "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names(), std::vector<std::string>{"tweak_state.json"});
  EXPECT_TRUE(fs::is_directory(blocked));

  auto missing_folder = write_store_file(dir_ / "absent" / "x.json", "{}");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), "No such file or directory (os error 2)");
}

TEST_F(StoreFile, ReadFailures) {
  fs::create_directory(dir_ / "folder.json");
  put(dir_ / "latin1.json", "{\"name\": \"caf\xE9\"}");
  struct Case {
    fs::path path;
    std::string details;
  } cases[] = {
      {dir_ / "absent.json", "No such file or directory (os error 2)"},
      {dir_ / "folder.json", "Is a directory (os error 21)"},
      {dir_ / "latin1.json", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    auto text = read_store_text(c.path);
    ASSERT_FALSE(text) << c.path;
    EXPECT_EQ(text.error(), c.details) << c.path;
  }
  EXPECT_FALSE(store_file_exists(dir_ / "absent.json"));
  EXPECT_TRUE(store_file_exists(dir_ / "folder.json"));
}

TEST_F(StoreFile, ReadsLargeFilesWhole) {
  std::string big(100'000, 'x');
  big += "\xC3\xA9";  // UTF-8 across the read buffer's end is still whole
  put(dir_ / "big.json", big);
  auto text = read_store_text(dir_ / "big.json");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, big);
}

TEST_F(StoreFile, CreateFolderMakesParentsAndAcceptsExisting) {
  const fs::path nested = dir_ / "a" / "b" / "brimwell";
  EXPECT_TRUE(create_store_folder(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(create_store_folder(nested));

  put(dir_ / "plain", "x");
  EXPECT_FALSE(create_store_folder(dir_ / "plain"));
  auto below_file = create_store_folder(dir_ / "plain" / "sub");
  ASSERT_FALSE(below_file);
  EXPECT_EQ(below_file.error(), "Not a directory (os error 20)");
}

TEST(Utf8, Validity) {
  struct Case {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", true},  // é € 🎮
      {"\xEF\xBF\xBD", true},                               // U+FFFD itself
      {"\xF4\x8F\xBF\xBF", true},                           // U+10FFFF
      {"\xE9", false},                                      // Latin-1 byte
      {"\xC0\xAF", false},                                  // overlong "/"
      {"\xE0\x80\xAF", false},                              // overlong, three bytes
      {"\xED\xA0\x80", false},                              // surrogate U+D800
      {"\xF4\x90\x80\x80", false},                          // above U+10FFFF
      {"\xC3", false},                                      // cut short
      {"\xE2\x82", false},
      {"\x80", false},  // lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

// Contents that identify themselves: a version number and a body that depends on it, large enough
// that each write takes several system calls.
std::string version_text(unsigned version) {
  std::string body(64 * 1024 + (version % 7) * 1000, static_cast<char>('a' + version % 26));
  return "{\n  \"version\": " + std::to_string(version) + ",\n  \"body\": \"" + body + "\"\n}";
}

bool is_some_whole_version(const std::string& text) {
  constexpr std::string_view kPrefix = "{\n  \"version\": ";
  if (text.rfind(kPrefix, 0) != 0) return false;
  const unsigned version = static_cast<unsigned>(std::stoul(text.substr(kPrefix.size())));
  return text == version_text(version);
}

TEST_F(StoreFile, KilledWriterLeavesTheOldOrTheNewFileNeverATornOne) {
  const fs::path file = dir_ / "store.json";
  ASSERT_TRUE(write_store_file(file, version_text(0)));
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 20'000);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned version = 1;; ++version) {
        if (!write_store_file(file, version_text(version))) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself, status " << status;

    auto text = read_store_text(file);
    ASSERT_TRUE(text) << text.error();
    ASSERT_TRUE(is_some_whole_version(*text))
        << "torn store after round " << round << ", " << text->size() << " bytes";
    // A kill may strand a temporary file, but never one a folder listing of stores would take.
    for (const std::string& name : names()) {
      if (name != "store.json") {
        EXPECT_FALSE(name.ends_with(".json")) << name;
      }
    }
  }
}

TEST_F(StoreFile, ParallelWritersNeverMixTheirContents) {
  const fs::path file = dir_ / "store.json";
  std::vector<std::thread> writers;
  for (unsigned t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (unsigned i = 0; i < 20; ++i) EXPECT_TRUE(write_store_file(file, version_text(t * 100 + i)));
    });
  }
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) {
      if (auto text = read_store_text(file)) {
        EXPECT_TRUE(is_some_whole_version(*text));
      }
    }
  });
  for (auto& writer : writers) writer.join();
  reader.join();
  auto text = read_store_text(file);
  ASSERT_TRUE(text);
  EXPECT_TRUE(is_some_whole_version(*text));
  EXPECT_EQ(names(), std::vector<std::string>{"store.json"});
}

}  // namespace
}  // namespace brimwell

namespace brimwell {
namespace {

// Temporary files of writers that were killed mid-write are removed by the next write of that store;
// those of live writers (this process), of other stores and files that only look alike stay.
TEST_F(StoreFile, WritersRemoveTheTemporariesOfWritersThatAreGone) {
  const fs::path file = dir_ / "store.json";
  std::vector<std::string> kept = {"store.json", ".store.json.tmp" + std::to_string(::getpid()) + "-999999",
                                   ".other.json.tmp", ".store.json.tmpx-1", "notes.txt"};
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);  // a process id that no process has now
  for (int k = 0; k < 3; ++k)
    put(dir_ / (".store.json.tmp" + std::to_string(gone) + "-" + std::to_string(k)), "x");
  put(dir_ / (".other.json.tmp" + std::to_string(gone) + "-0"), "x");
  kept.push_back(".other.json.tmp" + std::to_string(gone) + "-0");
  for (const std::string& name : kept) {
    if (name != "store.json") put(dir_ / name, "x");
  }
  ASSERT_TRUE(write_store_file(file, "{}"));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names(), kept);
}

// Links, FIFOs and devices planted under a store's name are refused with a clear text, never read
// through or waited on; a write replaces the link itself and leaves its target as it was.
TEST_F(StoreFile, PlantedLinksAndSpecialFilesAreNeverFollowed) {
  const fs::path outside = dir_ / "outside.txt";
  put(outside, "outside");
  struct Case {
    const char* kind;
    std::function<void(const fs::path&)> plant;
    std::string details;
  } cases[] = {
      {"link to a file", [&](const fs::path& p) { fs::create_symlink(outside, p); },
       "Too many levels of symbolic links (os error 40)"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "Too many levels of symbolic links (os error 40)"},
      {"FIFO without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"file above the size limit",
       [](const fs::path& p) {
         put(p, "{}");
         fs::resize_file(p, kStoreSizeLimit + 1);
       },
       "file is larger than the 64 MiB limit"},
  };
  for (const Case& c : cases) {
    const fs::path store = dir_ / "store.json";
    c.plant(store);
    EXPECT_TRUE(store_file_exists(store)) << c.kind;
    auto text = read_store_text(store);
    ASSERT_FALSE(text) << c.kind;
    EXPECT_EQ(text.error(), c.details) << c.kind;
    ASSERT_TRUE(write_store_file(store, "{}")) << c.kind;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store))) << c.kind;
    EXPECT_EQ(read_store_text(store).value(), "{}") << c.kind;
    fs::remove(store);
  }
  EXPECT_EQ(read_store_text(outside).value(), "outside");
  // A file exactly at the limit is still read.
  put(dir_ / "limit.json", "");
  fs::resize_file(dir_ / "limit.json", kStoreSizeLimit);
  EXPECT_TRUE(read_store_text(dir_ / "limit.json"));
}

TEST_F(StoreFile, SetAsideKeepsEveryCopyAndNeverMovesALink) {
  const fs::path store = dir_ / "tweak_state.json";
  for (const char* text : {"{broken", "{broken again"}) {
    put(store, text);
    auto aside = set_aside_unparsable_store(store, 1700000000);
    ASSERT_TRUE(aside) << aside.error();
    EXPECT_FALSE(store_file_exists(store));
    EXPECT_EQ(read_store_text(*aside).value(), text);
  }
  EXPECT_TRUE(fs::exists(dir_ / "tweak_state.json.unreadable-1700000000"));
  EXPECT_TRUE(fs::exists(dir_ / "tweak_state.json.unreadable-1700000000-1"));

  // A link under the store's name is not the user's data: it stays where it is, its target untouched.
  const fs::path outside = dir_ / "outside.json";
  put(outside, "{not mine");
  fs::create_symlink(outside, store);
  auto refused = set_aside_unparsable_store(store, 1700000001);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "not a regular file");
  EXPECT_TRUE(fs::is_symlink(store));
  EXPECT_FALSE(fs::exists(dir_ / "tweak_state.json.unreadable-1700000001"));
  EXPECT_EQ(read_store_text(outside).value(), "{not mine");
}

// The folders between the data folder and a store's file are reached one at a time and never
// through a link; the data folder itself may be the user's own link.
TEST_F(StoreFile, EveryFolderBelowTheRootIsReachedWithoutFollowingALink) {
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "data");  // the user's own link: followed
  const StorePath points(dir_ / "data", "points");
  ASSERT_TRUE(create_store_folder(points / "nested"));
  ASSERT_TRUE(write_store_file(points / "nested" / "index.json", "{}"));
  EXPECT_EQ(read_store_text(dir_ / "real" / "points" / "nested" / "index.json").value(), "{}");
  EXPECT_EQ(list_store_folder(points).value(), std::vector<std::string>{"nested"});

  // Each folder below the root in turn replaced by a link to a folder outside.
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside / "nested");
  put(outside / "nested" / "index.json", "outside");
  put(outside / "index.json", "outside");
  for (const char* linked : {"points", "points/nested"}) {
    SCOPED_TRACE(linked);
    fs::remove_all(dir_ / "real" / "points");
    fs::create_directories((dir_ / "real" / linked).parent_path());
    fs::create_directory_symlink(std::string_view(linked) == "points" ? outside : outside / "nested",
                                 dir_ / "real" / linked);
    const StorePath file = points / "nested" / "index.json";

    EXPECT_TRUE(store_file_exists(file));  // cannot be examined, so not taken as missing
    EXPECT_EQ(read_store_text(file).error(), kFolderIsLink);
    EXPECT_EQ(write_store_file(file, "{}").error(), kFolderIsLink);
    EXPECT_EQ(remove_store_file(file).error(), kFolderIsLink);
    EXPECT_EQ(set_aside_unparsable_store(file, 1).error(), kFolderIsLink);
    EXPECT_EQ(create_store_folder(points / "nested" / "more").error(), kFolderIsLink);
    EXPECT_EQ(list_store_folder(points / "nested").error(), kFolderIsLink);
    EXPECT_EQ(FileLock::take(points / "nested" / "x.lock").error().code, ELOOP);
    EXPECT_EQ(read_store_text(outside / "nested" / "index.json").value(), "outside");
    EXPECT_EQ(read_store_text(outside / "index.json").value(), "outside");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside / "nested"), {}), 1);
  }
}

// Nothing stands there only when the name or a folder above it does not exist; a file where a
// folder belongs holds nothing, and no folder is made over it.
TEST_F(StoreFile, AFileWhereAFolderBelongsHoldsNothing) {
  const StorePath points(dir_, "points");
  EXPECT_FALSE(store_file_exists(points));
  EXPECT_FALSE(store_file_exists(points / "index.json"));
  EXPECT_FALSE(store_file_exists(StorePath(dir_ / "missing", "points/index.json")));
  put(dir_ / "points", "a file");
  EXPECT_TRUE(store_file_exists(points));
  EXPECT_FALSE(store_file_exists(points / "index.json"));
  EXPECT_EQ(create_store_folder(points).error(), os_error_details(ENOTDIR));
  EXPECT_EQ(write_store_file(points / "index.json", "{}").error(), os_error_details(ENOTDIR));
  EXPECT_EQ(read_store_text(dir_ / "points").value(), "a file");
}

// Only a regular file or a link (the link itself) is removed; anything else is refused and stays.
TEST_F(StoreFile, RemovesOnlyAFileOrALink) {
  put(dir_ / "target.json", "kept");
  struct Case {
    const char* kind;
    std::function<void(const fs::path&)> plant;
    std::optional<std::string> refusal;
  } cases[] = {
      {"file", [](const fs::path& p) { put(p, "{}"); }, std::nullopt},
      {"link", [&](const fs::path& p) { fs::create_symlink(dir_ / "target.json", p); }, std::nullopt},
      {"link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(dir_, p); }, std::nullopt},
      {"empty folder", [](const fs::path& p) { fs::create_directory(p); }, os_error_details(EISDIR)},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       std::string(kNotRegularFile)},
  };
  for (const Case& c : cases) {
    const fs::path store = dir_ / "store.json";
    c.plant(store);
    auto removed = remove_store_file(StorePath(dir_, "store.json"));
    EXPECT_EQ(removed.has_value(), !c.refusal) << c.kind;
    if (c.refusal) {
      EXPECT_EQ(removed.error(), *c.refusal) << c.kind;
    }
    EXPECT_EQ(fs::symlink_status(store).type() != fs::file_type::not_found, c.refusal.has_value()) << c.kind;
    fs::remove(store);
  }
  EXPECT_EQ(read_store_text(dir_ / "target.json").value(), "kept");
}

// A text that could not be read back is never written: the old file and the folder stay as they were.
TEST_F(StoreFile, ATextAboveTheReadLimitIsRefusedBeforeAnythingIsWritten) {
  const fs::path file = dir_ / "store.json";
  ASSERT_TRUE(write_store_file(file, "{}"));
  const std::string at_limit(kStoreSizeLimit, 'a');
  ASSERT_TRUE(write_store_file(file, at_limit));
  auto refused = write_store_file(file, at_limit + "a");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTextTooLarge);
  EXPECT_EQ(fs::file_size(file), kStoreSizeLimit);
  EXPECT_EQ(names(), std::vector<std::string>{"store.json"});
}

}  // namespace
}  // namespace brimwell

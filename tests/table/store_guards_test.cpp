// The folders and files the program keeps in its data folder, replaced by something else (a link to
// a folder of the user's, a folder where a file belongs, a file where a folder belongs): every row
// that touches them answers with its own failure text and never reads, writes or deletes anything
// outside the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audit/audit_log.h"
#include "fakes/counting_random.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "presets/custom_presets.h"
#include "presets/preset_apply.h"
#include "presets/preset_store.h"
#include "restore/restore_store.h"
#include "rows_fixture.h"
#include "support/store_file.h"

namespace brimwell {
namespace {

namespace fs = std::filesystem;
using StoreFolderRowsTest = testing::RowsTest;

void put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry below the folder with its kind and content: equal snapshots mean nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      out[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      out[name] = "folder";
    } else {
      std::ostringstream text;
      text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      out[name] = "file " + text.str();
    }
  }
  return out;
}

constexpr const char* kPoint = R"({"label": "mine", "modifications": []})";
constexpr const char* kPointId = R"({"id": "0b9a1c3e-8f1d-4c33-9d2a-6f6b8a6f0e11"})";
constexpr const char* kPresetId = R"({"presetId": "0b9a1c3e-8f1d-4c33-9d2a-6f6b8a6f0e11"})";

struct Call {
  const char* name;
  const char* args;
};

TEST_F(StoreFolderRowsTest, ALinkInPlaceOfAProgramFolderIsNeverFollowed) {
  const fs::path data = app_data / "brimwell";
  const fs::path outside = app_data / "outside";
  // What a link would reach: files with the names the rows read, write and delete.
  const std::string point =
      R"({"id": "0b9a1c3e-8f1d-4c33-9d2a-6f6b8a6f0e11", "timestamp": 1, "session_id": "s",
      "label": "outside", "modifications": []})";
  put(outside / "index.json",
      R"({"entries": [{"id": "0b9a1c3e-8f1d-4c33-9d2a-6f6b8a6f0e11", "timestamp": 1, "label": "outside"}]})");
  put(outside / "0b9a1c3e-8f1d-4c33-9d2a-6f6b8a6f0e11.json", point);
  put(outside / "balanced.json",
      R"({"id": "balanced", "name": "Outside", "is_builtin": true, "settings": []})");
  put(outside / "nested" / "keep.txt", "keep");

  const std::vector<Call> restore_calls = {
      {"create_restore_point", kPoint},   {"get_restore_history", "{}"},
      {"delete_restore_point", kPointId}, {"revert_to_restore_point", kPointId},
      {"activate_boost", "{}"},           {"deactivate_boost", "{}"}};
  const std::vector<Call> preset_calls = {{"get_presets", "{}"},
                                          {"apply_preset", R"({"presetId": "balanced"})"},
                                          {"revert_preset", R"({"presetId": "balanced"})"},
                                          {"create_custom_preset", R"({"name": "Mine", "settings": []})"},
                                          {"delete_preset", kPresetId}};
  struct Case {
    const char* link;  // below the data folder
    const std::vector<Call>& calls;
  };
  const Case cases[] = {{"restore_points", restore_calls},
                        {"presets", preset_calls},
                        {"presets/builtin", preset_calls},
                        {"presets/custom", preset_calls}};

  ::testing::internal::CaptureStderr();
  const auto before = snapshot(outside);
  for (const Case& c : cases) {
    fs::remove_all(data);
    fs::create_directories((data / c.link).parent_path());
    fs::create_directory_symlink(outside, data / c.link);
    for (const Call& call : c.calls) {
      const Reply reply = invoke(call.name, call.args);
      EXPECT_EQ(snapshot(outside), before)
          << c.link << ": " << call.name << " answered " << reply.value.dump();
    }
    EXPECT_TRUE(fs::is_symlink(data / c.link)) << c.link;
  }
  ::testing::internal::GetCapturedStderr();
}

TEST_F(StoreFolderRowsTest, TheRowsRefuseALinkWithTheStoresOwnTexts) {
  const fs::path data = app_data / "brimwell";
  put(app_data / "outside" / "index.json", R"({"entries": []})");
  fs::create_directories(data / "presets");
  fs::create_directory_symlink(app_data / "outside", data / "restore_points");
  fs::create_directory_symlink(app_data / "outside", data / "presets" / "custom");

  struct Case {
    Call call;
    const char* message;
  };
  const Case cases[] = {
      {{"create_restore_point", kPoint}, "Failed to read restore point index"},
      {{"get_restore_history", "{}"}, "Failed to read restore point index"},
      {{"get_presets", "{}"}, "Failed to create custom presets directory"},
      {{"create_custom_preset", R"({"name": "Mine", "settings": []})"},
       "Failed to create custom presets directory"},
      {{"delete_preset", kPresetId}, "Failed to delete preset file"},
  };
  for (const Case& c : cases) {
    const Reply reply = invoke(c.call.name, c.call.args);
    ASSERT_FALSE(reply.ok) << c.call.name;
    EXPECT_EQ(reply.value.at("message"), c.message) << c.call.name;
    EXPECT_EQ(reply.value.at("details"), std::string(kFolderIsLink)) << c.call.name;
  }
}

// What stands where a store's file or folder belongs: only a regular file or a link is removed, and
// a folder is made only where nothing stands.
TEST_F(StoreFolderRowsTest, SomethingElseWhereAStoreFileOrFolderBelongs) {
  const fs::path data = app_data / "brimwell";
  const std::string id = "0b9a1c3e-8f1d-4c33-9d2a-6f6b8a6f0e11";
  const std::string listed = R"({"entries": [{"id": ")" + id + R"(", "timestamp": 1, "label": "x"}]})";
  enum class Stands { Folder, File, Link };
  struct Case {
    const char* what;
    Call call;
    const char* in_the_way;  // below the data folder
    Stands stands;
    bool ok;
    const char* message;  // of the failure, or nothing for a plain-text rejection
  };
  const Case cases[] = {
      {"a folder for the point file",
       {"delete_restore_point", kPointId},
       "restore_points/<id>.json",
       Stands::Folder,
       false,
       "Failed to delete restore point file"},
      {"a link for the point file",
       {"delete_restore_point", kPointId},
       "restore_points/<id>.json",
       Stands::Link,
       true,
       nullptr},
      {"a folder for the preset file",
       {"delete_preset", kPresetId},
       "presets/custom/<id>.json",
       Stands::Folder,
       false,
       "Failed to delete preset file"},
      {"a link for the preset file",
       {"delete_preset", kPresetId},
       "presets/custom/<id>.json",
       Stands::Link,
       true,
       nullptr},
      {"a file for the points folder",
       {"create_restore_point", kPoint},
       "restore_points",
       Stands::File,
       false,
       "Failed to write restore point file"},
      {"a folder for the tweak state",
       {"revert_all_optimizations", "{}"},
       "tweak_state.json",
       Stands::Folder,
       false,
       nullptr},
      {"a link for the tweak state",
       {"revert_all_optimizations", "{}"},
       "tweak_state.json",
       Stands::Link,
       true,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    put(data / "restore_points" / "index.json", listed);
    fs::create_directories(data / "presets" / "custom");
    put(app_data / "target.json", "kept");
    std::string way = c.in_the_way;
    if (const auto at = way.find("<id>"); at != std::string::npos) way.replace(at, 4, id);
    const fs::path place = data / way;
    fs::remove_all(place);
    switch (c.stands) {
      case Stands::Folder:
        fs::create_directories(place / "inside");
        break;
      case Stands::File:
        put(place, "not a folder");
        break;
      case Stands::Link:
        fs::create_symlink(app_data / "target.json", place);
        break;
    }

    const Reply reply = invoke(c.call.name, c.call.args);
    EXPECT_EQ(reply.ok, c.ok) << reply.value.dump();
    if (!c.ok && c.message) {
      EXPECT_EQ(reply.value.at("message"), c.message) << reply.value.dump();
    } else if (!c.ok) {
      ASSERT_TRUE(reply.value.is_string());
      EXPECT_TRUE(std::string(reply.value).starts_with("Failed to clear tweak state: "))
          << reply.value.dump();
    }
    // What was refused stays as it was; a removed link leaves what it pointed at.
    EXPECT_EQ(fs::symlink_status(place).type() != fs::file_type::not_found, !c.ok);
    if (c.stands == Stands::Folder) {
      EXPECT_TRUE(fs::is_directory(place / "inside"));
    } else if (c.stands == Stands::File) {
      EXPECT_TRUE(fs::is_regular_file(place));
    }
    std::ifstream target(app_data / "target.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "kept");
  }
}

// Nothing is acknowledged that could not be read back: a save above the read limit is refused
// before anything is written, and the store keeps what it had.
class StoreLimits : public ::testing::Test {
 protected:
  void SetUp() override { fake_.environment.set_app_data(app_data_.path()); }
  static std::size_t files_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
  }

  TempFolder app_data_;
  FakeSystem fake_;
  CountingRandom random_;
  System system_{fake_.registry, fake_.processes, fake_.powershell, fake_.environment, fake_.http,
                 fake_.clock,    fake_.sleeper,   random_,          fake_.files};
  const fs::path points_ = app_data_ / "brimwell" / "restore_points";
};

// What one point may hold is bounded far below the read limit, before anything is written.
TEST_F(StoreLimits, ALabelTooLargeForThePointFile) {
  auto refused = create_restore_point_entry(system_, std::string(kStoreSizeLimit, 'a'), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            (CommandError{ErrorCategory::ValidationError, "Restore point label must be at most 1024 bytes"}));
  EXPECT_FALSE(fs::exists(points_));
}

// A small label, but the index that lists every label would outgrow the limit (an index written by
// hand just below it).
TEST_F(StoreLimits, AnIndexThatWouldOutgrowTheLimit) {
  const std::string listed = R"({"entries": [{"id": "x", "timestamp": 1, "label": ")";
  const std::string index = listed + std::string(kStoreSizeLimit - listed.size() - 8, 'b') + R"("}]})";
  put(points_ / "index.json", index);
  auto refused = create_restore_point_entry(system_, "small", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Failed to write restore point index");
  EXPECT_EQ(refused.error().details, std::string(kTextTooLarge));
  EXPECT_EQ(read_store_text(points_ / "index.json").value(), index);
  EXPECT_EQ(files_in(points_), 1u);  // the new point's file is gone again
}

TEST_F(StoreLimits, ACustomPresetTooLargeToBeListedAgain) {
  auto refused =
      create_custom_preset(system_, "Big", {PresetSetting{std::string(kStoreSizeLimit, 'c'), true}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (CommandError{ErrorCategory::ValidationError,
                                           "Preset setting tweak_id must be at most 1024 bytes"}));
  EXPECT_FALSE(fs::exists(app_data_ / "brimwell" / "presets" / "custom"));
  ::testing::internal::CaptureStderr();
  auto presets = get_presets(system_);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(presets) << display_command_error(presets.error());
  EXPECT_EQ(presets->size(), 8u);
}

// Runs `body` in a child process without root's power to bypass file modes (as the user "nobody",
// who is given the folder first); nothing when this process cannot give that power up.
std::optional<std::string> run_unprivileged(const fs::path& folder,
                                            const std::function<std::string()>& body) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      ::lchown(entry.path().c_str(), kNobody, kNobody);
    ::lchown(folder.c_str(), kNobody, kNobody);
  }
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string out = "\x01";  // "cannot drop the power"
    if (!root || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0))
      out = body();
    (void)!::write(pipe_ends[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (text == "\x01") return std::nullopt;
  return text;
}

// Only "does not exist" makes a store empty: a folder that cannot be read fails with the store's
// own read failure, never passes for a store with nothing in it.
TEST(StoreFolders, AnUnreadableFolderIsAReadFailureNotAMissingStore) {
  TempFolder app_data;
  FakeSystem fake;
  fake.environment.set_app_data(app_data.path());
  System system = fake.system();
  const fs::path data = app_data / "brimwell";
  put(data / "audit_log.jsonl",
      R"({"timestamp":1,"modification_type":"t","target_setting":"s","previous_value":"a","new_value":"b"})"
      "\n");
  put(data / "restore_points" / "index.json", R"({"entries": []})");
  fs::create_directories(data / "presets" / "builtin");

  struct Case {
    const char* locked;  // made unreadable: mode 000
    std::function<std::string()> call;
    const char* message;
  };
  const auto failure = [](const auto& result) {
    return result ? std::string("no failure")
                  : result.error().message + ": " + result.error().details.value_or("");
  };
  const Case cases[] = {
      {"", [&] { return failure(get_audit_log(system)); }, "Failed to open audit log file for reading"},
      {"restore_points", [&] { return failure(list_restore_points(system)); },
       "Failed to read restore point index"},
      {"presets/builtin", [&] { return failure(find_preset(system.environment, "balanced")); },
       "Failed to read builtin preset file"},
  };
  for (const Case& c : cases) {
    const fs::path locked = data / c.locked;
    ::chmod(locked.c_str(), 0);
    const auto answer = run_unprivileged(app_data.path(), [&] {
      // Still able to read it: modes are bypassed (a capability kept), so there is nothing to test.
      if (::access(locked.c_str(), R_OK) == 0) return std::string("\x01");
      return c.call();
    });
    ::chmod(locked.c_str(), 0755);
    if (!answer) GTEST_SKIP() << "runs with the power to bypass file modes, which cannot be given up here";
    EXPECT_EQ(*answer, std::string(c.message) + ": " + os_error_details(EACCES)) << c.locked;
  }
}

// Folders on a store's path are only passed through: one its user may enter but not list still holds
// stores that are read and written; only a listing of it fails, with the listing's own text.
TEST(StoreFolders, AFolderThatCanBeEnteredButNotListedStillHoldsWorkingStores) {
  TempFolder app_data;
  FakeSystem fake;
  fake.environment.set_app_data(app_data.path());
  CountingRandom random;
  System system{fake.registry, fake.processes, fake.powershell, fake.environment, fake.http,
                fake.clock,    fake.sleeper,   random,          fake.files};
  const fs::path data = app_data / "brimwell";
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(get_presets(system));
  ASSERT_TRUE(create_restore_point_entry(system, "first", {}));
  ::testing::internal::GetCapturedStderr();
  const fs::path custom = data / "presets" / "custom";
  const fs::path points = data / "restore_points";
  ::chmod(custom.c_str(), 0311);
  ::chmod(points.c_str(), 0311);
  const auto answer = run_unprivileged(app_data.path(), [&] {
    if (::access(custom.c_str(), R_OK) == 0) return std::string("\x01");
    const auto outcome = [](const auto& result) {
      return result ? std::string("ok") : result.error().message + ": " + result.error().details.value_or("");
    };
    ::testing::internal::CaptureStderr();
    std::string out = outcome(apply_preset(system, "balanced")) + "\n";
    out += outcome(create_restore_point_entry(system, "second", {})) + "\n";
    auto listed = list_restore_points(system);
    out += listed ? std::to_string(listed->size()) + " points\n" : outcome(listed) + "\n";
    out += outcome(get_presets(system));
    ::testing::internal::GetCapturedStderr();
    return out;
  });
  ::chmod(custom.c_str(), 0755);
  ::chmod(points.c_str(), 0755);
  if (!answer) GTEST_SKIP() << "runs with the power to bypass file modes, which cannot be given up here";
  EXPECT_EQ(*answer, "ok\nok\n2 points\nFailed to read presets directory: " + os_error_details(EACCES));
}

}  // namespace
}  // namespace brimwell

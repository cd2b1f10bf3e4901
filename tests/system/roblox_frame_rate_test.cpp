// rbx_fps: the frame-rate key set in and taken out of each Roblox version's settings file, the user's
// other settings kept, linked folders and files left alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fakes/fake_system.h"
#include "system/real_tweaks.h"

namespace brimwell {
namespace {

using ::testing::IsEmpty;
using ::testing::Optional;
using Tree = std::set<std::string>;

const std::string kLocal = "/users/me/AppData/Local";
const std::string kVersions = kLocal + "/Roblox/Versions";
const std::string kUnlocked = R"({"DFIntTaskSchedulerTargetFps": 9999})";

std::string settings_file(const std::string& version) {
  return kVersions + "/" + version + "/ClientSettings/ClientAppSettings.json";
}

class RobloxFrameRateTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_.environment.set_local_app_data(std::filesystem::path(kLocal)); }

  std::string apply(bool enable) {
    auto reply = apply_real_tweak(system_, "rbx_fps", enable);
    return reply ? reply.value() : "rejected: " + reply.error();
  }

  FakeSystem fake_;
  System system_ = fake_.system();
};

TEST_F(RobloxFrameRateTest, OnSetsTheKeyInEveryVersionAndOffTakesOnlyThatKeyOut) {
  fake_.files.add_folder(kVersions + "/version-fresh");
  fake_.files.add_file(settings_file("version-tuned"), R"({"FFlagDebugGraphicsPreferVulkan": true})");
  fake_.files.add_file(settings_file("version-garbled"), "{not json");
  fake_.files.add_file(settings_file("version-list"), "[1, 2]");
  fake_.files.add_file(kVersions + "/stray-file.txt", "x");

  EXPECT_EQ(apply(true), "Applied: 60 -> unlocked");
  EXPECT_THAT(fake_.files.file_text(settings_file("version-fresh")), Optional(kUnlocked));
  EXPECT_THAT(fake_.files.file_text(settings_file("version-tuned")),
              Optional(std::string("{\n  \"FFlagDebugGraphicsPreferVulkan\": true,\n  "
                                   "\"DFIntTaskSchedulerTargetFps\": 9999\n}")));
  EXPECT_THAT(fake_.files.file_text(settings_file("version-garbled")), Optional(kUnlocked));
  EXPECT_THAT(fake_.files.file_text(settings_file("version-list")), Optional(kUnlocked));
  EXPECT_THAT(fake_.files.file_text(kVersions + "/stray-file.txt"), Optional(std::string("x")));

  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_EQ(fake_.files.tree(kVersions + "/version-fresh"), (Tree{"ClientSettings/"}));
  EXPECT_THAT(fake_.files.file_text(settings_file("version-tuned")),
              Optional(std::string("{\n  \"FFlagDebugGraphicsPreferVulkan\": true\n}")));
  EXPECT_FALSE(fake_.files.exists(settings_file("version-garbled")));
  // Off again finds nothing to change.
  const Tree before = fake_.files.tree(kVersions);
  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_EQ(fake_.files.tree(kVersions), before);
}

TEST_F(RobloxFrameRateTest, OffLeavesFilesItCannotReadAsSettingsAsTheyAre) {
  fake_.files.add_file(settings_file("garbled"), "{not json");
  fake_.files.add_file(settings_file("other"), R"({"FFlagX": 1})");
  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_THAT(fake_.files.file_text(settings_file("garbled")), Optional(std::string("{not json")));
  EXPECT_THAT(fake_.files.file_text(settings_file("other")), Optional(std::string(R"({"FFlagX": 1})")));
}

TEST_F(RobloxFrameRateTest, LinkedFoldersAndFilesAreSkipped) {
  fake_.files.add_link(kVersions + "/version-link");
  fake_.files.add_link(kVersions + "/settings-link/ClientSettings");
  fake_.files.add_link(settings_file("file-link"));
  fake_.files.add_folder(kVersions + "/plain");
  const auto linked = [&] {
    Tree tree = fake_.files.tree(kVersions);
    tree.erase("plain/ClientSettings/");
    tree.erase("plain/ClientSettings/ClientAppSettings.json");
    return tree;
  };
  const Tree before = linked();
  for (const bool enable : {true, false}) {
    EXPECT_EQ(apply(enable), enable ? "Applied: 60 -> unlocked" : "Applied: 60 -> 60");
    EXPECT_EQ(linked(), before);
  }

  // A linked Roblox or Versions folder: nothing below it is touched.
  for (const std::string link : {"/Roblox", "/Roblox/Versions"}) {
    FakeSystem fake;
    System system = fake.system();
    fake.environment.set_local_app_data(std::filesystem::path(kLocal));
    fake.files.add_link(kLocal + link);
    EXPECT_EQ(apply_real_tweak(system, "rbx_fps", true).value(), "Applied: 60 -> unlocked");
    const Tree expected = link == "/Roblox" ? Tree{"Roblox@"} : Tree{"Roblox/", "Roblox/Versions@"};
    EXPECT_EQ(fake.files.tree(kLocal), expected);
  }
}

TEST_F(RobloxFrameRateTest, WithoutARobloxFolderNothingIsCreated) {
  fake_.files.add_folder(kLocal);
  for (const bool enable : {true, false}) {
    EXPECT_EQ(apply(enable), enable ? "Applied: 60 -> unlocked" : "Applied: 60 -> 60");
    EXPECT_THAT(fake_.files.tree("/"),
                (Tree{"users/", "users/me/", "users/me/AppData/", "users/me/AppData/Local/"}));
  }
  fake_.environment.set_local_app_data(std::nullopt);
  EXPECT_EQ(apply(true), "Applied: 60 -> unlocked");
}

TEST_F(RobloxFrameRateTest, AFileThatCannotBeWrittenFailsTheSwitchAfterTheOtherVersionsAreDone) {
  fake_.files.add_file(settings_file("a-busy"), R"({"FFlagX": 1})");
  fake_.files.make_busy(settings_file("a-busy"));
  fake_.files.add_folder(kVersions + "/b-fine");
  EXPECT_EQ(
      apply(true),
      "rejected: Failed to update the Roblox settings of version a-busy: The process cannot access the file "
      "because it is being used by another process. (os error 32)");
  EXPECT_THAT(fake_.files.file_text(settings_file("b-fine")), Optional(kUnlocked));
  EXPECT_THAT(fake_.files.file_text(settings_file("a-busy")), Optional(std::string(R"({"FFlagX": 1})")));
}

}  // namespace
}  // namespace brimwell

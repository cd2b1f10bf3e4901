// rbx_fps: the frame-rate key set in and taken out of each Roblox version's settings file, the user's
// other settings kept, linked folders and files left alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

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
// As Set-Content writes it: the one line and its line end.
const std::string kUnlocked = "{\"DFIntTaskSchedulerTargetFps\": 9999}\r\n";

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
              Optional(std::string(
                  R"({"FFlagDebugGraphicsPreferVulkan": true, "DFIntTaskSchedulerTargetFps": 9999})")));
  EXPECT_THAT(fake_.files.file_text(settings_file("version-garbled")), Optional(kUnlocked));
  EXPECT_THAT(fake_.files.file_text(settings_file("version-list")), Optional(kUnlocked));
  EXPECT_THAT(fake_.files.file_text(kVersions + "/stray-file.txt"), Optional(std::string("x")));

  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_EQ(fake_.files.tree(kVersions + "/version-fresh"), (Tree{"ClientSettings/"}));
  EXPECT_THAT(fake_.files.file_text(settings_file("version-tuned")),
              Optional(std::string(R"({"FFlagDebugGraphicsPreferVulkan": true})")));
  EXPECT_FALSE(fake_.files.exists(settings_file("version-garbled")));
  // Off again finds nothing to change.
  const Tree before = fake_.files.tree(kVersions);
  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_EQ(fake_.files.tree(kVersions), before);
}

// The user's file keeps every byte but the one member: its order, layout, line ends and escapes.
TEST_F(RobloxFrameRateTest, TheKeyIsSetAndTakenOutInTheTextAsTheUserWroteIt) {
  struct Case {
    std::string before;
    std::string on;  // the file after "on"; "off" then gives `before` back
  } cases[] = {
      {"{\r\n  \"b\": 1,\r\n  \"a\": {\"x\": [1, 2]}\r\n}\r\n",
       "{\r\n  \"b\": 1,\r\n  \"a\": {\"x\": [1, 2]},\r\n  \"DFIntTaskSchedulerTargetFps\": 9999\r\n}\r\n"},
      {"{\"z\":\"}\\\"{\",\"a\":null}",
       "{\"z\":\"}\\\"{\",\"a\":null, \"DFIntTaskSchedulerTargetFps\": 9999}"},
      {"\xEF\xBB\xBF {\"a\":1}\n", "\xEF\xBB\xBF {\"a\":1, \"DFIntTaskSchedulerTargetFps\": 9999}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    fake_.files.add_file(settings_file("v"), c.before);
    EXPECT_EQ(apply(true), "Applied: 60 -> unlocked");
    EXPECT_THAT(fake_.files.file_text(settings_file("v")), Optional(c.on));
    EXPECT_EQ(apply(false), "Applied: 60 -> 60");
    EXPECT_THAT(fake_.files.file_text(settings_file("v")), Optional(c.before));
  }

  // A value of its own is replaced where it stands, every time the key is given; "off" takes every one out.
  const std::string twice =
      "{\"DFIntTaskSchedulerTargetFps\": 60, \"a\": 1, \"DFIntTaskScheduler\\u0054argetFps\":30}";
  fake_.files.add_file(settings_file("v"), twice);
  EXPECT_EQ(apply(true), "Applied: 60 -> unlocked");
  EXPECT_THAT(
      fake_.files.file_text(settings_file("v")),
      Optional(std::string(
          "{\"DFIntTaskSchedulerTargetFps\": 9999, \"a\": 1, \"DFIntTaskScheduler\\u0054argetFps\":9999}")));
  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_THAT(fake_.files.file_text(settings_file("v")), Optional(std::string("{\"a\": 1}")));

  // An empty object takes the member between its braces; "off" then leaves no settings, so no file.
  fake_.files.add_file(settings_file("v"), "{\t}\n");
  EXPECT_EQ(apply(true), "Applied: 60 -> unlocked");
  EXPECT_THAT(fake_.files.file_text(settings_file("v")),
              Optional(std::string("{\t\"DFIntTaskSchedulerTargetFps\": 9999}\n")));
  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_FALSE(fake_.files.exists(settings_file("v")));

  // Already unlocked: nothing is written.
  fake_.files.add_file(settings_file("v"), "{ \"DFIntTaskSchedulerTargetFps\" : 9999.0 }");
  fake_.files.make_busy(settings_file("v"));
  EXPECT_EQ(apply(true), "Applied: 60 -> unlocked");
}

TEST_F(RobloxFrameRateTest, AWideFileGrowsByTheOneMemberAndComesBackWhole) {
  std::string wide = "{\n";
  for (int i = 0; i < 200'000; ++i) wide += "  \"k" + std::to_string(i) + "\": 1,\n";
  wide += "  \"last\": true\n}";
  ASSERT_LT(wide.size(), std::size_t{4} << 20);
  fake_.files.add_file(settings_file("v"), wide);

  EXPECT_EQ(apply(true), "Applied: 60 -> unlocked");
  const auto on = fake_.files.file_text(settings_file("v"));
  ASSERT_TRUE(on);
  EXPECT_EQ(*on, wide.substr(0, wide.size() - 2) + ",\n  \"DFIntTaskSchedulerTargetFps\": 9999\n}");
  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_THAT(fake_.files.file_text(settings_file("v")), Optional(wide));
}

// The switch in a 1 MiB stack, as a Windows thread has: nesting costs no stack.
template <class F>
void on_small_stack(F&& run) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{1} << 20), 0);
  pthread_t thread;
  auto body = [](void* f) -> void* {
    (*static_cast<F*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(RobloxFrameRateTest, DeepFilesNeitherGrowNorCostStack) {
  // As deep as a settings object may be: set and taken out in place.
  const std::string allowed = "{\"a\": " + std::string(127, '[') + std::string(127, ']') + "}";
  // Deeper than that it is not a settings object: "on" replaces it, "off" leaves it.
  const std::string deep = "{\"a\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  fake_.files.add_file(settings_file("allowed"), allowed);
  fake_.files.add_file(settings_file("deep"), deep);
  std::string first, second;
  on_small_stack([&] {
    first = apply(true);
    second = apply(false);
  });
  EXPECT_EQ(first, "Applied: 60 -> unlocked");
  EXPECT_EQ(second, "Applied: 60 -> 60");
  EXPECT_THAT(fake_.files.file_text(settings_file("allowed")), Optional(allowed));
  EXPECT_FALSE(fake_.files.exists(settings_file("deep")));

  fake_.files.add_file(settings_file("deep"), deep);
  on_small_stack([&] { first = apply(false); });
  EXPECT_EQ(first, "Applied: 60 -> 60");
  EXPECT_THAT(fake_.files.file_text(settings_file("deep")), Optional(deep));
  on_small_stack([&] { first = apply(true); });
  EXPECT_THAT(fake_.files.file_text(settings_file("deep")), Optional(kUnlocked));
  EXPECT_THAT(fake_.files.file_text(settings_file("allowed")),
              Optional("{\"a\": " + std::string(127, '[') + std::string(127, ']') +
                       ", \"DFIntTaskSchedulerTargetFps\": 9999}"));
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

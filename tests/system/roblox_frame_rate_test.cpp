// rbx_fps: the frame-rate key set in and taken out of each Roblox version's settings file, the user's
// other settings kept, linked folders and files left alone and reported.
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
  // What was there is kept beside it.
  EXPECT_THAT(fake_.files.file_text(settings_file("version-garbled") + ".unreadable-1700000000"),
              Optional(std::string("{not json")));
  EXPECT_THAT(fake_.files.file_text(settings_file("version-list") + ".unreadable-1700000000"),
              Optional(std::string("[1, 2]")));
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

// A file that is almost JSON holds the user's settings: "on" keeps it beside the new one. An empty
// one holds nothing to keep.
TEST_F(RobloxFrameRateTest, OnKeepsAFileThatIsNotQuiteJsonBesideTheNewOne) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    std::string text;
    bool kept;
  } cases[] = {
      {"trailing-comma", R"({"FFlagX": 1,})", true},
      {"comment", "{\"FFlagX\": 1 // mine\n}", true},
      {"beyond-double", R"({"FFlagX": 1e400})", true},
      {"after-nul", "{\"FFlagX\": 1}\0junk{["s, true},
      {"blank", " \r\n", false},
  };
  for (const Case& c : cases) fake_.files.add_file(settings_file(c.name), c.text);
  // A name already taken by an earlier copy is left as it is.
  fake_.files.add_file(settings_file("comment") + ".unreadable-1700000000", "older copy");

  EXPECT_EQ(apply(true), "Applied: 60 -> unlocked");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(fake_.files.file_text(settings_file(c.name)), Optional(kUnlocked));
    const std::string aside =
        settings_file(c.name) + (c.name == "comment" ? ".unreadable-1700000000-1" : ".unreadable-1700000000");
    if (c.kept) {
      EXPECT_THAT(fake_.files.file_text(aside), Optional(c.text));
    } else {
      EXPECT_FALSE(fake_.files.exists(aside));
    }
  }
  EXPECT_THAT(fake_.files.file_text(settings_file("comment") + ".unreadable-1700000000"),
              Optional(std::string("older copy")));
  // "Off" takes out the file "on" wrote; the kept copies stay.
  EXPECT_EQ(apply(false), "Applied: 60 -> 60");
  EXPECT_FALSE(fake_.files.exists(settings_file("trailing-comma")));
  EXPECT_THAT(fake_.files.file_text(settings_file("trailing-comma") + ".unreadable-1700000000"),
              Optional(std::string(R"({"FFlagX": 1,})")));
}

// A link is never followed, and the version behind it is reported as one not written, on and off;
// the other versions are done all the same.
TEST_F(RobloxFrameRateTest, ALinkedVersionFolderOrFileIsReportedNotSkipped) {
  struct Case {
    std::string link;
    std::string place;
  } cases[] = {
      {kVersions + "/a-linked", "version folder"},
      {kVersions + "/a-linked/ClientSettings", "settings folder"},
      {settings_file("a-linked"), "settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    FakeSystem fake;
    System system = fake.system();
    fake.environment.set_local_app_data(std::filesystem::path(kLocal));
    fake.files.add_link(c.link);
    fake.files.add_folder(kVersions + "/b-plain");
    for (const bool enable : {true, false}) {
      auto reply = apply_real_tweak(system, "rbx_fps", enable);
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(), "Failed to update the Roblox settings of version a-linked: the " + c.place +
                                   " is a link, which is not followed");
      EXPECT_EQ(fake.files.file_text(settings_file("b-plain")),
                enable ? std::optional<std::string>(kUnlocked) : std::nullopt);
      EXPECT_TRUE(fake.files.exists(c.link));
    }
  }

  // A linked Roblox or Versions folder: nothing below it is touched, and no version is in it.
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

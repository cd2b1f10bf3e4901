/*
 * Tests the tweak state store, a JSON file under APPDATA at brimwell/tweak_state.json that maps
 * tweak ids to booleans under "states". The fixture sets APPDATA to a temporary folder and reads
 * and writes the file directly, so each test can plant text and inspect exactly what
 * save_tweak_state wrote. Covered are a missing file, a round trip with unknown ids, parse and
 * read failures, save failures and a missing APPDATA variable.
 */
#include "optimizer/tweak_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fakes/fake_environment.h"
#include "fakes/temp_folder.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

class TweakState : public ::testing::Test {
 protected:
  void SetUp() override {
    appdata_ = folder_.path();
    // The store path is derived only from this variable, as tweak_state_path is expected to return
    // the file below it.
    environment_.set_variable("APPDATA", appdata_.string());
  }

  fs::path file() const { return appdata_ / "brimwell" / "tweak_state.json"; }
  void put(std::string_view text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string content() const {
    std::ostringstream out;
    out << std::ifstream(file(), std::ios::binary).rdbuf();
    return out.str();
  }

  TempFolder folder_;
  fs::path appdata_;
  FakeEnvironment environment_;
};

TEST_F(TweakState, MissingFileIsTheEmptyStoreAndSavesAsAnEmptyMap) {
  EXPECT_EQ(tweak_state_path(environment_).value(), file());
  auto store = load_tweak_state(environment_);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->states.empty());
  // Loading a missing file creates nothing; the brimwell folder appears only on save.
  EXPECT_FALSE(fs::exists(appdata_ / "brimwell"));

  ASSERT_TRUE(save_tweak_state(environment_, *store));
  // The save uses two-space indentation and writes no trailing newline.
  EXPECT_EQ(content(), "{\n  \"states\": {}\n}");
}

TEST_F(TweakState, UnknownIdsSurviveAndExtraKeysAreDropped) {
  // The unknown "version" key is dropped on load, while the id missing from the catalog survives
  // the round trip.
  put(R"({"version": 3, "states": {"fps-game-mode": true, "not-in-catalog": false}})");
  auto store = load_tweak_state(environment_);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->states, (std::map<std::string, bool>{{"fps-game-mode", true}, {"not-in-catalog", false}}));
  ASSERT_TRUE(save_tweak_state(environment_, *store));
  EXPECT_EQ(content(),
            "{\n  \"states\": {\n    \"fps-game-mode\": true,\n    \"not-in-catalog\": false\n  }\n}");
  EXPECT_EQ(load_tweak_state(environment_).value(), *store);
}

TEST_F(TweakState, UnreadableFilesFailTheLoad) {
  struct Case {
    std::string text;
    std::string message;
    std::string details_start;
  } cases[] = {
      {"{}", "Failed to parse tweak state file", "missing field `states` at line 1 column "},
      {R"({"states": {"fps-game-mode": 1}})", "Failed to parse tweak state file",
       "invalid type: integer `1`"},
      {R"({"states": []})", "Failed to parse tweak state file", "invalid type: sequence"},
      {R"({"states": {}, "states": {}})", "Failed to parse tweak state file", "duplicate field `states`"},
      {R"({"states": {}} x)", "Failed to parse tweak state file", "trailing characters"},
      {"{\"states\": {\n  \"fps-game-mode\": tru", "Failed to parse tweak state file", ""},
      {"{\"states\": {\"caf\xE9\": true}}", "Failed to read tweak state file",
       "stream did not contain valid UTF-8"},
  };
  // Every case fails with FileAccessError and details that start with the given text; the
  // truncated text's empty prefix only checks that details exist, and the invalid UTF-8 text
  // counts as a read failure, not a parse failure.
  for (const Case& c : cases) {
    put(c.text);
    auto store = load_tweak_state(environment_);
    ASSERT_FALSE(store) << c.text;
    EXPECT_EQ(store.error().message, c.message) << c.text;
    EXPECT_EQ(store.error().category, ErrorCategory::FileAccessError);
    ASSERT_TRUE(store.error().details);
    EXPECT_EQ(store.error().details->rfind(c.details_start, 0), 0u) << *store.error().details;
  }
}

TEST_F(TweakState, SaveFailuresLeaveWhatWasThere) {
  // A folder where the file should be.
  fs::create_directories(file());
  auto saved = save_tweak_state(environment_, TweakStateStore{{{"fps-game-mode", true}}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), (CommandError{ErrorCategory::FileAccessError, "Failed to write tweak state file",
                                         "Is a directory (os error 21)"}));
  EXPECT_TRUE(fs::is_directory(file()));
  auto loaded = load_tweak_state(environment_);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "Failed to read tweak state file");
  fs::remove_all(appdata_ / "brimwell");

  // A file where the folder should be.
  std::ofstream(appdata_ / "brimwell") << "x";
  saved = save_tweak_state(environment_, TweakStateStore{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "Failed to create tweak state directory");
  EXPECT_EQ(saved.error().category, ErrorCategory::FileAccessError);
}

TEST_F(TweakState, WithoutAppDataLoadAndSaveFail) {
  environment_.unset_variable("APPDATA");
  // Path, load and save all report the same missing-APPDATA error, with no details.
  const CommandError missing{ErrorCategory::FileAccessError, "Could not determine APPDATA directory"};
  EXPECT_EQ(load_tweak_state(environment_).error(), missing);
  EXPECT_EQ(save_tweak_state(environment_, TweakStateStore{}).error(), missing);
  EXPECT_EQ(tweak_state_path(environment_).error(), missing);
}

}  // namespace
}  // namespace brimwell

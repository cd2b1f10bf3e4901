/*
 * Checks that the data folder comes only from the APPDATA variable, as that value with "brimwell"
 * appended, and that finding it touches nothing on disk. A fake environment supplies variables
 * from a map, and each case sets or leaves out APPDATA before asking for the folder.
 */
#include "support/app_data.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/environment.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

// Roaming returns a path that no expected folder contains, and the other known-folder queries
// return none, so using any of them would show up as a mismatch.
class VariablesOnly : public Environment {
 public:
  // The transparent comparator lets find take the string_view name without building a string.
  std::map<std::string, std::string, std::less<>> variables;
  std::optional<std::string> variable(std::string_view name) override {
    auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  std::optional<fs::path> roaming_app_data() override { return fs::path("/known/folder/must/not/be/used"); }
  std::optional<fs::path> local_app_data() override { return std::nullopt; }
  std::optional<fs::path> temp_folder() override { return std::nullopt; }
  std::optional<fs::path> executable_path() override { return std::nullopt; }
};

TEST(AppData, FolderComesFromTheAppDataVariableOnly) {
  struct Case {
    std::optional<std::string> appdata;
    std::optional<fs::path> folder;
  } cases[] = {
      {"/home/u/.config", fs::path("/home/u/.config/brimwell")},
      {"/data/caf\xC3\xA9", fs::path(u8"/data/café/brimwell")},
      {std::nullopt, std::nullopt},     // unset: the known folder is not a fallback here
      {"", std::nullopt},               // empty: never the working folder
      {"/data/caf\xE9", std::nullopt},  // not UTF-8
      {"relative/dir", std::nullopt},   // relative: never below the working folder
      {"./x", std::nullopt},
      {"brimwell", std::nullopt},
  };
  for (const Case& c : cases) {
    VariablesOnly environment;
    // Leaving the key out makes variable() return none, which is the unset case.
    if (c.appdata) environment.variables["APPDATA"] = *c.appdata;
    EXPECT_EQ(brimwell_data_folder(environment), c.folder) << testing::PrintToString(c.appdata);
  }
  EXPECT_EQ(kAppDataMissing, "Could not determine APPDATA directory");
}

TEST(AppData, FindingTheFolderCreatesNothing) {
  // Removed first, so its absence afterwards proves the lookup created nothing.
  const fs::path base = fs::temp_directory_path() / "brimwell-appdata-probe-absent";
  fs::remove_all(base);
  VariablesOnly environment;
  environment.variables["APPDATA"] = base.string();
  EXPECT_EQ(brimwell_data_folder(environment), base / "brimwell");
  EXPECT_FALSE(fs::exists(base));
}

}  // namespace
}  // namespace brimwell

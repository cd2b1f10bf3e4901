/*
 * Checks the removal of built-in store apps. remove_bloat_apps turns each short id into a package
 * name through store_app_package and skips ids it does not know. It runs one PowerShell removal
 * script per known id, in the order the ids were given. The fake PowerShell records every script
 * and answers from queued replies, so each case checks both the scripts sent and the summary
 * counts.
 */
#include "system/store_apps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_system.h"

namespace brimwell {
namespace {

using ::testing::ElementsAreArray;

// Builds the exact script expected for one package: a wildcard name match piped into the removal,
// with errors silenced so that a package that is not installed does not stop the run.
std::string removal(const char* package) {
  return std::string("Get-AppxPackage -Name '*") + package +
         "*' | Remove-AppxPackage -ErrorAction SilentlyContinue";
}

TEST(RemoveBloatApps, RunsOneRemovalPerKnownIdInOrderAndCountsByExitCode) {
  struct Case {
    std::vector<std::string> ids;
    std::vector<PowerShellReply> replies;
    std::vector<std::string> scripts;
    std::string answer;
  };
  // In the second case only the exact lowercase id matches: "XBOX", " xbox" and an unlisted id
  // send no script and are counted nowhere. A repeated id runs twice. In the last case the exit
  // code 1 and the process that cannot start count as failed, while the reply carrying only output
  // counts as removed, which gives 1 and 2.
  const Case cases[] = {
      {{}, {}, {}, "Removed: 0, Failed: 0"},
      {{"xbox", "XBOX", "calculator", " xbox"},
       {},
       {removal("Microsoft.XboxGamingOverlay")},
       "Removed: 1, Failed: 0"},
      {{"news", "news"},
       {},
       {removal("Microsoft.BingNews"), removal("Microsoft.BingNews")},
       "Removed: 2, Failed: 0"},
      {{"cortana", "3dviewer", "yourphone"},
       {PowerShellReply::exit(1), PowerShellReply::output(""), PowerShellReply::cannot_start()},
       {removal("Microsoft.549981C3F5F10"), removal("Microsoft.Microsoft3DViewer"),
        removal("Microsoft.YourPhone")},
       "Removed: 1, Failed: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FakeSystem fake;
    fake.powershell.queue(c.replies);
    System system = fake.system();
    EXPECT_EQ(remove_bloat_apps(system, c.ids), c.answer);
    EXPECT_THAT(fake.powershell.scripts(), ElementsAreArray(c.scripts));
  }
}

TEST(RemoveBloatApps, KnowsTheFifteenApps) {
  const std::pair<const char*, const char*> table[] = {
      {"cortana", "Microsoft.549981C3F5F10"},
      {"xbox", "Microsoft.XboxGamingOverlay"},
      {"onedrive", "Microsoft.OneDrive"},
      {"teams", "MicrosoftTeams"},
      {"skype", "Microsoft.SkypeApp"},
      {"news", "Microsoft.BingNews"},
      {"weather", "Microsoft.BingWeather"},
      {"maps", "Microsoft.WindowsMaps"},
      {"people", "Microsoft.People"},
      {"feedback", "Microsoft.WindowsFeedbackHub"},
      {"tips", "Microsoft.Getstarted"},
      {"solitaire", "Microsoft.MicrosoftSolitaireCollection"},
      {"3dviewer", "Microsoft.Microsoft3DViewer"},
      {"mixedreality", "Microsoft.MixedReality.Portal"},
      {"yourphone", "Microsoft.YourPhone"},
  };
  // Lookup is exact and case-sensitive: a different case, an unlisted id, the empty id or a
  // package name itself all give the empty string.
  for (const auto& [id, package] : table) EXPECT_EQ(store_app_package(id), package) << id;
  for (const char* unknown : {"", "Xbox", "calculator", "Microsoft.BingNews"})
    EXPECT_EQ(store_app_package(unknown), "") << unknown;
}

}  // namespace
}  // namespace brimwell

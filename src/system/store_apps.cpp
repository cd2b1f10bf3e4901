/*
 * Maps short app ids to fixed Store package names and removes the current user's matching
 * packages, one PowerShell script per id. remove_bloat_apps looks each id up through
 * store_app_package and skips any id with no package. It then tallies each script's success or
 * failure into a summary text instead of failing.
 */
#include "system/store_apps.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "system/powershell.h"

namespace brimwell {

std::string_view store_app_package(std::string_view app_id) {
  // Fifteen rows: a scan is cheaper than building a map for every call.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kApps = {{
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
  }};
  // A linear scan where the first match wins; the comparison is exact, so "Xbox" finds nothing.
  for (const auto& [id, package] : kApps) {
    if (id == app_id) return package;
  }
  return {};
}

std::string remove_bloat_apps(System& system, const std::vector<std::string>& app_ids) {
  unsigned removed = 0;
  unsigned failed = 0;
  for (const std::string& id : app_ids) {
    const std::string_view package = store_app_package(id);
    // An unknown id counts as neither removed nor failed: three ids, one of them unknown and two
    // whose scripts succeed, give "Removed: 2, Failed: 0".
    if (package.empty()) continue;
    // The package names are the table's own constants: nothing from the page reaches the script.
    const std::string script = fmt::format(
        "Get-AppxPackage -Name '*{}*' | Remove-AppxPackage -ErrorAction SilentlyContinue", package);
    // The '*...*' pattern matches every installed package whose name contains the constant.
    if (run_powershell(system, script)) {
      ++removed;
    } else {
      ++failed;
    }
  }
  return fmt::format("Removed: {}, Failed: {}", removed, failed);
}

}  // namespace brimwell

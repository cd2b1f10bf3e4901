#include "system/temp_cleaning.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/real_tweaks.h"

namespace brimwell {
namespace {

std::vector<FolderEntry> listing(Folder& folder) {
  auto entries = folder.entries();
  if (!entries) return {};
  return std::move(*entries);
}

// What installers and checkouts leave read-only goes too (the cleaning is a forced removal).
// Depth first with a stack of open folders rather than recursion: a user can nest folders deeper than
// the stack would allow. A folder that cannot be opened (too deep for the open handles, refused) is
// left as it is.
void remove_contents(Folder& top, CleaningReport& report) {
  struct Level {
    std::unique_ptr<Folder> folder;  // null for the top folder
    std::string name;                // its name in the level above
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  stack.push_back({nullptr, {}, listing(top)});
  const auto folder_of = [&](Level& level) -> Folder& { return level.folder ? *level.folder : top; };
  const auto count = [&](bool done) { ++(done ? report.removed : report.kept); };

  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.entries.size()) {
      const std::string name = std::move(level.name);
      stack.pop_back();
      if (!stack.empty()) count(folder_of(stack.back()).remove_folder_forced(name).has_value());
      continue;
    }
    const FolderEntry entry = level.entries[level.next++];
    Folder& here = folder_of(level);
    if (entry.kind != EntryKind::Folder) {
      count(here.remove_file_forced(entry.name).has_value());
      continue;
    }
    auto child = here.open_folder(entry.name);
    if (!child) {
      // Swapped for a link or a file since the listing: that entry goes, never what a link points at.
      const FileFault::Kind kind = child.error().kind;
      if (kind == FileFault::Kind::Link || kind == FileFault::Kind::WrongKind) {
        count(here.remove_file_forced(entry.name).has_value());
      } else if (kind != FileFault::Kind::Missing) {
        count(false);
      }
      continue;
    }
    std::vector<FolderEntry> entries = listing(**child);
    stack.push_back({std::move(*child), entry.name, std::move(entries)});
  }
}

}  // namespace

CleaningReport clean_temp_folder(FileSystem& files, const std::optional<std::filesystem::path>& folder) {
  CleaningReport report;
  // An empty or relative path would be taken from the working folder, and a root holds the whole drive.
  if (!folder || folder->empty() || !folder->is_absolute()) return report;
  // Checked as it will be opened: C:\Windows\.. is a root too.
  const std::filesystem::path path = folder->lexically_normal();
  if (!path.has_relative_path()) return report;
  auto opened = files.open_folder(path);
  if (!opened) return report;
  report.opened = true;
  remove_contents(**opened, report);
  return report;
}

TweakOutcome clean_temp_folders(System& system) {
  // What cannot be removed (files in use) stays, and the row still counts as done.
  (void)clean_temp_folder(system.files, system.files.user_temp_folder());
  (void)clean_temp_folder(system.files, system.files.windows_temp_folder());
  return TweakOutcome::done("", "cleaned");
}

}  // namespace brimwell

// What killed writers leave in the per-id folder of the restore points: temporaries under names that
// never come back and point files no index lists. A dead writer is staged with a POSIX child process.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "restore/restore_store.h"
#include "restore_fixture.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

using RestoreStoreLeftovers = RestoreFixture;

// A process id that no process has now.
pid_t gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(RestoreStoreLeftovers, ACreateRemovesDeadWritersTemporariesAndPointsNoIndexLists) {
  const std::string listed = create("listed");
  const std::string gone = std::to_string(gone_pid());
  const std::string live = std::to_string(::getpid());
  // A dead writer's temporaries of other ids and of the index; a live writer's stays.
  write_text(folder() / (".0a1b2c3d-0000-4000-8000-000000000001.json.tmp" + gone + "-0"), "{");
  write_text(folder() / (".index.json.tmp" + gone + "-7"), "{");
  write_text(folder() / (".0a1b2c3d-0000-4000-8000-000000000002.json.tmp" + live + "-99"), "{");
  // Point files the index does not list: one older than the index, one newer (a create that has yet
  // to write its index); other names stay whatever their age.
  write_text(point_file("orphan-old"), "{}");
  write_text(folder() / "notes.txt", "mine");
  fs::last_write_time(point_file("orphan-old"), fs::last_write_time(index_file()) - std::chrono::seconds(5));
  fs::last_write_time(folder() / "notes.txt", fs::last_write_time(index_file()) - std::chrono::seconds(5));
  write_text(point_file("orphan-new"), "{}");
  fs::last_write_time(point_file("orphan-new"), fs::last_write_time(index_file()) + std::chrono::seconds(5));

  const std::string newest = create("newest");
  std::vector<std::string> expected = {
      ".0a1b2c3d-0000-4000-8000-000000000002.json.tmp" + live + "-99",
      "index.json",
      "notes.txt",
      "orphan-new.json",
      listed + ".json",
      newest + ".json",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder()), expected);
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points) << display_command_error(points.error());
  EXPECT_EQ(points->size(), 2u);
}

}  // namespace
}  // namespace brimwell

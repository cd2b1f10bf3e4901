// Restore-point deletes whose writes fail part way: the failure is a write limit on this process (a
// full disk as root sees it), which only POSIX can stage.
#include <gtest/gtest.h>

#include "fakes/file_size_limit.h"
#include "restore/restore_revert.h"
#include "restore/restore_store.h"
#include "restore_fixture.h"

namespace brimwell {
namespace {
namespace fs = std::filesystem;

using RestoreStoreFullDisk = RestoreFixture;

// The index is written before the file goes, so a delete that fails part way leaves the point whole:
// still listed, its file still there, revertable and deletable once the fault has passed.
TEST_F(RestoreStoreFullDisk, ADeleteThatFailsKeepsThePointListedWithItsFile) {
  const std::string kept = create("kept");
  const std::string doomed = create("doomed", {{ModificationType::Registry, "A", "0", "1"}});
  const std::string index_text = read_text(index_file());
  {
    FileSizeLimit full_disk(16);
    auto deleted = delete_restore_point(system_, doomed);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message, "Failed to write restore point index");
    EXPECT_EQ(deleted.error().category, ErrorCategory::FileAccessError);
  }
  EXPECT_EQ(read_text(index_file()), index_text);
  EXPECT_TRUE(fs::exists(point_file(doomed)));
  auto points = list_restore_points(system_);
  ASSERT_TRUE(points) << display_command_error(points.error());
  ASSERT_EQ(points->size(), 2u);
  EXPECT_EQ(points->back().id, doomed);
  auto reverted = revert_restore_point(system_, doomed);
  ASSERT_TRUE(reverted) << display_command_error(reverted.error());

  // A file that will not go: the entry is listed again.
  fs::remove(point_file(doomed));
  fs::create_directories(point_file(doomed) / "in-the-way");
  auto refused = delete_restore_point(system_, doomed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Failed to delete restore point file");
  EXPECT_EQ(read_text(index_file()), index_text);
  fs::remove_all(point_file(doomed));

  ASSERT_TRUE(delete_restore_point(system_, doomed));
  EXPECT_EQ(index().entries.size(), 1u);
  EXPECT_EQ(index().entries.front().id, kept);
}

// The file will not go and the old index cannot be written back either: the point is left unlisted,
// so the reply says the index could not be restored.
TEST_F(RestoreStoreFullDisk, ADeleteWhoseIndexCannotBeRestoredSaysSo) {
  const std::string kept = create("kept");
  const std::string doomed = create("doomed", {{ModificationType::Registry, "A", "0", "1"}});
  fs::remove(point_file(doomed));
  fs::create_directories(point_file(doomed) / "in-the-way");
  // Room for the shorter index without the point, not for the old one.
  const std::string shorter =
      write_json_pretty(restore_index_to_json(RestorePointIndex{{index().entries.front()}}));
  Result<void> refused;
  {
    FileSizeLimit full_disk(shorter.size());
    refused = delete_restore_point(system_, doomed);
  }
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Failed to delete restore point file");
  ASSERT_TRUE(refused.error().details.has_value());
  EXPECT_TRUE(refused.error().details->ends_with("; the index could not be restored"))
      << *refused.error().details;
  EXPECT_EQ(read_text(index_file()), shorter);
  EXPECT_EQ(index().entries.front().id, kept);
}

}  // namespace
}  // namespace brimwell

#include "support/store_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/fake_environment.h"
#include "fakes/temp_folder.h"

namespace brimwell {
namespace {

TEST(StoreLock, SerialisesHoldersAcrossThreads) {
  StoreLock lock(StoreLockRank::TweakState, "refused");
  long counter = 0;  // deliberately not atomic: only the lock keeps the increments whole
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto guard = lock.acquire();
        ASSERT_TRUE(guard.has_value());
        long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 8 * 2000);
  EXPECT_FALSE(lock.broken());
}

TEST(StoreLock, HolderLeavingByExceptionBreaksItForGood) {
  StoreLock lock(StoreLockRank::AuditLog, "Failed to acquire audit log mutex lock");
  try {
    auto guard = lock.acquire();
    ASSERT_TRUE(guard.has_value());
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(lock.broken());
  // Refused, and the mutex is free again each time: a second refusal does not block.
  EXPECT_FALSE(lock.acquire().has_value());
  EXPECT_FALSE(lock.acquire().has_value());
  std::thread other([&] { EXPECT_FALSE(lock.acquire().has_value()); });
  other.join();
  EXPECT_EQ(lock.refusal(), "Failed to acquire audit log mutex lock");
}

// A guard taken and released while some other exception unwinds (in a destructor) released normally.
TEST(StoreLock, NormalReleaseDuringUnrelatedUnwindingKeepsItUsable) {
  StoreLock lock(StoreLockRank::Preset, "refused");
  struct UsesLockWhileUnwinding {
    StoreLock& lock;
    ~UsesLockWhileUnwinding() { auto guard = lock.acquire(); }
  };
  try {
    UsesLockWhileUnwinding user{lock};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.broken());
  EXPECT_TRUE(lock.acquire().has_value());
}

TEST(StoreLock, ReleasedGuardLetsTheNextHolderIn) {
  StoreLock lock(StoreLockRank::NetworkConfig, "refused");
  { auto first = lock.acquire(); }
  auto moved = [&] {
    auto guard = lock.acquire();
    return std::move(*guard);
  }();
  std::thread other([&] {
    // Blocks until `moved` is gone.
    auto guard = lock.acquire();
    EXPECT_TRUE(guard.has_value());
  });
  { auto done = std::move(moved); }
  other.join();
}

TEST(StoreLock, TheFiveProcessLocksCarryTheirRefusalsAndOrder) {
  struct Case {
    StoreLock& lock;
    StoreLockRank rank;
    std::string_view refusal;
  };
  const Case cases[] = {
      {preset_lock(), StoreLockRank::Preset, "Failed to acquire preset mutex lock"},
      {tweak_state_lock(), StoreLockRank::TweakState, "Failed to acquire tweak state mutex lock"},
      {restore_point_index_lock(), StoreLockRank::RestorePointIndex,
       "Failed to acquire restore point index lock"},
      {network_config_lock(), StoreLockRank::NetworkConfig, "Failed to acquire config lock"},
      {audit_log_lock(), StoreLockRank::AuditLog, "Failed to acquire audit log mutex lock"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lock.refusal(), c.refusal);
    EXPECT_EQ(c.lock.rank(), c.rank);
  }
  // The nestings the program uses, in their order.
  {
    auto preset = preset_lock().acquire();
    auto tweak_state = tweak_state_lock().acquire();
    EXPECT_TRUE(preset && tweak_state);
  }
  {
    auto index = restore_point_index_lock().acquire();
    auto audit = audit_log_lock().acquire();
    EXPECT_TRUE(index && audit);
  }
  {
    auto config = network_config_lock().acquire();
    auto audit = audit_log_lock().acquire();
    EXPECT_TRUE(config && audit);
  }
}

TEST(StoreLockDeathTest, TakingLocksAgainstTheOrderEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StoreLock tweak_state(StoreLockRank::TweakState, "a");
        StoreLock preset(StoreLockRank::Preset, "b");
        auto inner = tweak_state.acquire();
        auto outer = preset.acquire();
      },
      "\\[fatal\\].*store lock of rank 0");
  EXPECT_DEATH(
      {
        StoreLock audit(StoreLockRank::AuditLog, "a");
        auto first = audit.acquire();
        auto again = audit.acquire();  // would deadlock
      },
      "\\[fatal\\].*store lock of rank 4");
}

}  // namespace
}  // namespace brimwell

namespace brimwell {
namespace {

// Taken with the environment, a lock holds against another process on the same data folder: the
// child cannot take the lock file while this process holds the lock, and can once it is released.
TEST(StoreLock, HeldAgainstOtherProcessesOnTheSameDataFolder) {
  TempFolder folder;
  FakeEnvironment environment;
  environment.set_variable("APPDATA", folder.path().string());
  const auto lock_file = folder / "brimwell" / "tweak_state.lock";
  auto probe = [&] {  // in a child: 0 when the lock file is free, 1 when it is held
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
      ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WEXITSTATUS(status);
  };
  {
    auto guard = tweak_state_lock().acquire(environment);
    ASSERT_TRUE(guard.has_value());
    ASSERT_TRUE(std::filesystem::is_regular_file(lock_file));
    EXPECT_EQ(probe(), 1);
  }
  EXPECT_EQ(probe(), 0);

  // A lock file planted as a link is refused, and the lock with it; the link's target stays as it was.
  std::filesystem::remove(lock_file);
  std::filesystem::create_symlink(folder / "elsewhere", lock_file);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tweak_state_lock().acquire(environment).has_value());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot lock"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
  EXPECT_FALSE(tweak_state_lock().broken());

  // What was wrong with the lock file reaches the command's details, not only standard error.
  std::filesystem::remove(lock_file);
  std::filesystem::create_directory(lock_file);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tweak_state_lock().acquire(environment).has_value());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tweak_state_lock().refused(),
            (CommandError{ErrorCategory::SystemError, "Failed to acquire tweak state mutex lock",
                          "cannot lock " + lock_file.string() + ": Is a directory (os error 21)"}));
  // A lock taken again has no fault to tell of.
  std::filesystem::remove(lock_file);
  ASSERT_TRUE(tweak_state_lock().acquire(environment).has_value());
  EXPECT_EQ(tweak_state_lock().refused().details, std::nullopt);
}

}  // namespace
}  // namespace brimwell

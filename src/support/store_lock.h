#pragma once
// The process-wide store locks. Each store file (or folder of files) has one lock; a command holds it
// while it reads, changes and rewrites its store. Taken with the environment, the lock is also held
// against other processes that share the data folder: an advisory lock on "<name>.lock" in that
// folder, taken after the in-process lock and released before it. A holder that leaves abnormally (an
// exception unwinding through its guard) breaks the lock for the rest of the process: the store may be half
// changed, so every later acquisition is refused with the store's own text.
//
// Where two locks are held they nest in one fixed order, lowest rank first:
//   preset -> tweak state -> restore-point index -> network configuration -> audit log
// Taking a lock out of that order (or a lock the thread already holds) would risk a deadlock, so it is
// treated as a broken invariant and ends the process.
//
//   auto guard = tweak_state_lock().acquire(system.environment);
//   if (!guard) return unexpected(tweak_state_lock().refused());
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/command_error.h"
#include "support/store_file.h"

namespace brimwell {

class Environment;

enum class StoreLockRank : int {
  Preset = 0,
  TweakState = 1,
  RestorePointIndex = 2,
  NetworkConfig = 3,
  AuditLog = 4,
};

class StoreLock {
 public:
  // Holds the lock until destroyed. Destroyed while an exception unwinds past it, it breaks the lock.
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard();

   private:
    friend class StoreLock;
    Guard(StoreLock& lock, std::optional<FileLock> file);
    StoreLock* lock_;
    int uncaught_at_start_;
    std::optional<FileLock> file_;
  };

  StoreLock(StoreLockRank rank, std::string refusal);
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  // Blocks until the lock is free. Nothing when it is broken (the lock is then released at once).
  std::optional<Guard> acquire();
  // The same, and also held against other processes sharing the data folder the environment names
  // (created when missing). Nothing, too, when the lock file cannot be opened or locked (one stderr
  // line says why): working on without it could lose another process's changes. Without a data
  // folder (none named, or one that cannot be made) there is no store to guard beyond this process.
  std::optional<Guard> acquire(Environment& environment);
  // "<name>.lock": the file this lock takes in the data folder.
  std::string_view file_name() const;
  bool broken() const { return broken_.load(std::memory_order_acquire); }
  // "Failed to acquire … lock": what a command reports when acquire() gave nothing.
  std::string_view refusal() const { return refusal_; }
  // That refusal as the SystemError a command answers, right after acquire() gave nothing on this
  // thread: when the lock file was at fault (a folder in its place, no access), the details say what
  // was wrong with it; a broken lock has none.
  CommandError refused() const;
  StoreLockRank rank() const { return rank_; }

 private:
  void release(bool failed);

  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  StoreLockRank rank_;
  std::string refusal_;
};

// The five locks of the program, made on first use and kept to the end of the process.
StoreLock& preset_lock();
StoreLock& tweak_state_lock();
StoreLock& restore_point_index_lock();
StoreLock& network_config_lock();
StoreLock& audit_log_lock();

}  // namespace brimwell

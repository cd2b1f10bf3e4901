#include "support/store_lock.h"

#include <array>
#include <cstdio>
#include <exception>
#include <string>

#include "support/app_data.h"
#include "support/fatal.h"

namespace brimwell {
namespace {

// The ranks this thread holds, one bit each. Locks nest only upwards in rank.
thread_local unsigned held_ranks = 0;
// What was wrong with the lock file at this thread's last acquisition, for the refusal's details.
thread_local std::optional<std::string> lock_file_fault;

unsigned bit(StoreLockRank rank) {
  return 1u << static_cast<unsigned>(rank);
}

[[noreturn]] void lock_order_violated(const StoreLock& lock) {
  fatal("store lock of rank " + std::to_string(static_cast<int>(lock.rank())) +
        " taken while this thread holds one of equal or later rank");
}

constexpr std::array<std::string_view, 5> kLockFileNames = {
    "preset.lock", "tweak_state.lock", "restore_points.lock", "network_config.lock", "audit_log.lock"};

}  // namespace

StoreLock::StoreLock(StoreLockRank rank, std::string refusal) : rank_(rank), refusal_(std::move(refusal)) {}

std::string_view StoreLock::file_name() const {
  return kLockFileNames[static_cast<std::size_t>(rank_)];
}

CommandError StoreLock::refused() const {
  return CommandError{ErrorCategory::SystemError, refusal_, lock_file_fault};
}

std::optional<StoreLock::Guard> StoreLock::acquire(Environment& environment) {
  std::optional<Guard> guard = acquire();
  if (!guard) return guard;
  // A folder that cannot be made holds no store for anyone to change; the store's own steps then
  // fail with their own texts.
  const auto folder = brimwell_data_folder(environment);
  if (folder && create_store_folder(*folder)) {
    const std::filesystem::path path = *folder / file_name();
    auto taken = FileLock::take(path);
    if (!taken) {
      lock_file_fault = "cannot lock " + path_to_utf8(path) + ": " + taken.error().details;
      std::fprintf(stderr, "[store] %s\n", lock_file_fault->c_str());
      return std::nullopt;  // the guard releases the lock in this process
    }
    guard->file_ = std::move(*taken);
  }
  return guard;
}

std::optional<StoreLock::Guard> StoreLock::acquire() {
  // Any held lock of this rank or above means the order is wrong (or this lock is taken twice).
  if (held_ranks >= bit(rank_)) lock_order_violated(*this);
  lock_file_fault.reset();
  mutex_.lock();
  if (broken()) {
    mutex_.unlock();
    return std::nullopt;
  }
  held_ranks |= bit(rank_);
  return Guard(*this, std::nullopt);
}

void StoreLock::release(bool failed) {
  if (failed) broken_.store(true, std::memory_order_release);
  held_ranks &= ~bit(rank_);
  mutex_.unlock();
}

StoreLock::Guard::Guard(StoreLock& lock, std::optional<FileLock> file)
    : lock_(&lock), uncaught_at_start_(std::uncaught_exceptions()), file_(std::move(file)) {}

StoreLock::Guard::Guard(Guard&& other) noexcept
    : lock_(other.lock_), uncaught_at_start_(other.uncaught_at_start_), file_(std::move(other.file_)) {
  other.lock_ = nullptr;
  other.file_.reset();
}

StoreLock::Guard::~Guard() {
  if (lock_ == nullptr) return;
  // Other processes first: the next holder in this one would otherwise wait on our file lock.
  file_.reset();
  lock_->release(std::uncaught_exceptions() > uncaught_at_start_);
}

StoreLock& preset_lock() {
  static StoreLock lock(StoreLockRank::Preset, "Failed to acquire preset mutex lock");
  return lock;
}

StoreLock& tweak_state_lock() {
  static StoreLock lock(StoreLockRank::TweakState, "Failed to acquire tweak state mutex lock");
  return lock;
}

StoreLock& restore_point_index_lock() {
  static StoreLock lock(StoreLockRank::RestorePointIndex, "Failed to acquire restore point index lock");
  return lock;
}

StoreLock& network_config_lock() {
  static StoreLock lock(StoreLockRank::NetworkConfig, "Failed to acquire config lock");
  return lock;
}

StoreLock& audit_log_lock() {
  static StoreLock lock(StoreLockRank::AuditLog, "Failed to acquire audit log mutex lock");
  return lock;
}

}  // namespace brimwell

#pragma once
// A clock that moves only when told, a sleeper that records and moves that clock instead of
// waiting, and a random source of a fixed byte pattern.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"

namespace brimwell {

class FakeClock : public Clock {
 public:
  explicit FakeClock(std::int64_t start_unix_seconds = 1'700'000'000)
      : now_(std::chrono::system_clock::time_point(std::chrono::seconds(start_unix_seconds))) {}

  std::int64_t unix_seconds() override {
    std::lock_guard lock(mutex_);
    return std::chrono::duration_cast<std::chrono::seconds>(now_.time_since_epoch()).count();
  }
  std::chrono::system_clock::time_point now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  // Moves by the step after each read, so a loop that checks the time sees it pass.
  std::chrono::steady_clock::time_point monotonic() override {
    std::lock_guard lock(mutex_);
    const auto now = monotonic_;
    monotonic_ += monotonic_step_;
    return now;
  }
  // Moves the wall clock only: the monotonic clock never jumps.
  void set_unix_seconds(std::int64_t seconds) {
    std::lock_guard lock(mutex_);
    now_ = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  }
  void advance(std::chrono::system_clock::duration by) {
    std::lock_guard lock(mutex_);
    now_ += by;
    monotonic_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
  }
  void set_monotonic_step(std::chrono::steady_clock::duration step) {
    std::lock_guard lock(mutex_);
    monotonic_step_ = step;
  }

 private:
  std::mutex mutex_;
  std::chrono::system_clock::time_point now_;
  std::chrono::steady_clock::time_point monotonic_{std::chrono::hours(1)};
  std::chrono::steady_clock::duration monotonic_step_{0};
};

class FakeSleeper : public Sleeper {
 public:
  explicit FakeSleeper(FakeClock* clock = nullptr) : clock_(clock) {}

  void sleep_for(std::chrono::milliseconds duration) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
      hook = on_sleep_;
    }
    if (clock_ != nullptr) clock_->advance(duration);
    if (hook) hook();
  }
  // Called after each sleep (outside the lock): a test may stop a loop from here.
  void on_sleep(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_sleep_ = std::move(hook);
  }
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  FakeClock* clock_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::function<void()> on_sleep_;
};

// Bytes 0, 1, 2, ... continuing across calls (wrapping at 256), unless a fixed byte is set.
class FakeRandom : public Random {
 public:
  void fill(std::span<std::uint8_t> out) override {
    std::lock_guard lock(mutex_);
    for (auto& b : out) b = fixed_ >= 0 ? static_cast<std::uint8_t>(fixed_) : next_++;
  }
  void set_fixed(std::uint8_t byte) {
    std::lock_guard lock(mutex_);
    fixed_ = byte;
  }

 private:
  std::mutex mutex_;
  std::uint8_t next_ = 0;
  int fixed_ = -1;
};

}  // namespace brimwell

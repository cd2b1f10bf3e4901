#pragma once
// A clock that moves only when told (its wall and monotonic readings together), a sleeper that records and
// moves that clock instead of waiting, and a random source of a fixed byte pattern.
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
  // Runs the hook set by on_monotonic_read first (outside the lock), then reads.
  std::chrono::steady_clock::time_point monotonic_now() override {
    std::function<void(int)> hook;
    int reading = 0;
    {
      std::lock_guard lock(mutex_);
      hook = on_monotonic_read_;
      reading = monotonic_reads_++;
    }
    if (hook) hook(reading);
    std::lock_guard lock(mutex_);
    return monotonic_;
  }
  // The wall clock only: a monotonic reading never jumps with it.
  void set_unix_seconds(std::int64_t seconds) {
    std::lock_guard lock(mutex_);
    now_ = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  }
  void advance(std::chrono::system_clock::duration by) {
    std::lock_guard lock(mutex_);
    now_ += by;
    monotonic_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
  }
  // Called before each monotonic reading with its number (0, 1, ...): a test may move the clock there,
  // or change the world at a known point of an operation.
  void on_monotonic_read(std::function<void(int reading)> hook) {
    std::lock_guard lock(mutex_);
    on_monotonic_read_ = std::move(hook);
  }

 private:
  std::mutex mutex_;
  std::chrono::system_clock::time_point now_;
  std::chrono::steady_clock::time_point monotonic_{};
  std::function<void(int)> on_monotonic_read_;
  int monotonic_reads_ = 0;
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

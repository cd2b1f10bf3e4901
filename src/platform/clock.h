#pragma once
#include <chrono>
#include <cstdint>

namespace brimwell {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the Unix epoch.
  virtual std::int64_t unix_seconds() = 0;
  virtual std::chrono::system_clock::time_point now() = 0;
  // A reading that never jumps with the wall clock: for time budgets, never for timestamps.
  virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

}  // namespace brimwell

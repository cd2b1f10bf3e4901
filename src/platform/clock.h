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
  // A clock that never jumps, for measuring how long something took. Standard C++ gives it on every
  // platform, so the backends need not; fakes override it to let time pass on demand.
  virtual std::chrono::steady_clock::time_point monotonic() { return std::chrono::steady_clock::now(); }
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

}  // namespace brimwell

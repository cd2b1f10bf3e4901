/*
 * Declares the real-time Clock and Sleeper implementations, backed by std::chrono and
 * std::this_thread in the matching source file.
 */
#pragma once
#include "platform/clock.h"

namespace brimwell {

class SystemClock : public Clock {
 public:
  std::int64_t unix_seconds() override;
  std::chrono::system_clock::time_point now() override;
};

class ThreadSleeper : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace brimwell

/*
 * Backs the clock with the system wall clock and the sleeper with a blocking sleep of the calling
 * thread.
 */
#include "platform/posix/system_clock.h"

#include <thread>

namespace brimwell {

std::int64_t SystemClock::unix_seconds() {
  // Whole seconds since the epoch, truncated toward zero.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::chrono::system_clock::time_point SystemClock::now() {
  return std::chrono::system_clock::now();
}

void ThreadSleeper::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace brimwell

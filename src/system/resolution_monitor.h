#pragma once
// The full-screen resolution monitor: while a window fills the primary screen it switches the display
// to a chosen mode, and back to the mode of its start once that is no longer so.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "support/expected.h"
#include "system/tweak_outcome.h"

namespace brimwell {

struct DisplayMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const DisplayMode&) const = default;
};

// Process-wide: true while a monitor thread exists (cleared by the thread as its very last step).
extern std::atomic<bool> resolution_monitor_running;
// Process-wide: asks the running monitor to end; cleared just before a new monitor starts.
extern std::atomic<bool> resolution_monitor_stop;
// Held by a start from its first step to the new thread's start, so two starts at once cannot both
// find no monitor running and start one each.
extern std::mutex resolution_monitor_start_mutex;

inline constexpr std::chrono::milliseconds kResolutionPollInterval{3000};
inline constexpr std::chrono::milliseconds kResolutionStopWaitInterval{500};

// "{width}x{height}": split at every lower-case "x"; a part that does not read whole as an unsigned
// 32-bit decimal number (or is missing) takes the default; parts after the second are ignored.
DisplayMode parse_display_mode(std::string_view text, DisplayMode defaults);
std::string display_mode_text(DisplayMode mode);

// Sets the primary display's mode at once (not stored in the registry). Succeeds when PowerShell
// exits with 0, whatever the mode-change call answered.
TweakOutcome switch_display_mode(System& system, DisplayMode mode);

// The monitor's loop; runs until resolution_monitor_stop is seen, then clears
// resolution_monitor_running.
void resolution_monitor(System& system, DisplayMode target);

// The command body. Enabling waits for a running monitor to end, remembers the current mode in
// original_resolution.txt and starts a new monitor for `resolution` ("1280x720" when absent);
// disabling only asks the monitor to stop. A start that finds a later start begun behind it answers
// at once with the same text and starts nothing: the later one stops and replaces whatever it would
// start. Fails only with "Unable to determine app data directory".
Expected<std::string, std::string> set_game_resolution(System& system, bool enable,
                                                       const std::optional<std::string>& resolution);

}  // namespace brimwell

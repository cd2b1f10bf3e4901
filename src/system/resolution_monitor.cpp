/*
 * Runs a detached thread that asks PowerShell every 3 s whether the foreground window fills the
 * screen. It switches the display to the target mode, then back to the mode saved in
 * original_resolution.txt. set_game_resolution serializes starts with a mutex and a start counter,
 * stops any running monitor, saves the current mode and then spawns the thread. Disabling only
 * sets the stop flag. The thread sees it at its next poll, switches back if needed, and clears the
 * running flag last.
 */
#include "system/resolution_monitor.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/machine_queries.h"
#include "support/app_data.h"
#include "support/fatal.h"
#include "support/store_file.h"
#include "support/text.h"
#include "system/powershell.h"

namespace brimwell {

std::atomic<bool> resolution_monitor_running{false};
std::atomic<bool> resolution_monitor_stop{false};
std::mutex resolution_monitor_start_mutex;

namespace {
// Counts the starts that have begun: a start that sees a later count knows a later start waits behind
// it, and since only the last one counts it answers at once instead of starting a monitor of its own.
std::atomic<std::uint64_t> resolution_monitor_starts{0};
}  // namespace

namespace {

// kDefaultTarget fills any part of the requested text that does not parse. kDefaultCurrent stands
// in when the mode cannot be queried or the saved file is missing or unreadable.
constexpr DisplayMode kDefaultTarget{1280, 720};
constexpr DisplayMode kDefaultCurrent{1920, 1080};
constexpr std::string_view kDefaultTargetText = "1280x720";
constexpr std::string_view kOriginalModeFile = "original_resolution.txt";

// DEVMODE in the standard field order with the ANSI character set, and ChangeDisplaySettings.
constexpr std::string_view kDisplayModeApi = R"ps(Add-Type @"
using System;
using System.Runtime.InteropServices;
[StructLayout(LayoutKind.Sequential)]
public struct DEVMODE {
  [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 32)] public string dmDeviceName;
  public short dmSpecVersion;
  public short dmDriverVersion;
  public short dmSize;
  public short dmDriverExtra;
  public int dmFields;
  public int dmPositionX;
  public int dmPositionY;
  public int dmDisplayOrientation;
  public int dmDisplayFixedOutput;
  public short dmColor;
  public short dmDuplex;
  public short dmYResolution;
  public short dmTTOption;
  public short dmCollate;
  [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 32)] public string dmFormName;
  public short dmLogPixels;
  public int dmBitsPerPel;
  public int dmPelsWidth;
  public int dmPelsHeight;
  public int dmDisplayFlags;
  public int dmDisplayFrequency;
  public int dmICMMethod;
  public int dmICMIntent;
  public int dmMediaType;
  public int dmDitherType;
  public int dmReserved1;
  public int dmReserved2;
  public int dmPanningWidth;
  public int dmPanningHeight;
}
public class Display {
  [DllImport("user32.dll")] public static extern int ChangeDisplaySettings(ref DEVMODE devMode, int flags);
}
"@
)ps";

// Gives nothing when the data folder is unknown, so neither the save nor original_mode touches a
// relative path.
std::optional<std::filesystem::path> original_mode_file(System& system) {
  auto folder = brimwell_data_folder(system.environment);
  if (!folder) return std::nullopt;
  return *folder / kOriginalModeFile;
}

// The mode to return to. Without a data folder no file is read: a relative path would read whatever
// folder the process happens to run in.
DisplayMode original_mode(System& system) {
  const auto file = original_mode_file(system);
  if (!file) return kDefaultCurrent;
  auto text = read_store_text(*file);
  if (!text) return kDefaultCurrent;
  // For example, a file holding "2560x1440\r\n" is trimmed and gives {2560,1440}. "abc" gives
  // {1920,1080}.
  return parse_display_mode(trim_unicode_whitespace(*text), kDefaultCurrent);
}

// The result is discarded, so a failed switch leaves the display in the target mode.
void switch_back(System& system) {
  (void)switch_display_mode(system, original_mode(system));
}

DisplayMode current_mode(System& system) {
  auto answer = run_powershell(system, kDisplayModeQuery);
  if (!answer) return kDefaultCurrent;
  const std::string_view text = *answer;
  const std::size_t x = text.find('x');
  // An answer with no 'x' or several gives the whole default rather than a partial parse. For
  // example, "1920x1080x60" gives 1920x1080, and so does "2560", which parse_display_mode alone
  // would read as {2560,1080}.
  if (x == std::string_view::npos || text.find('x', x + 1) != std::string_view::npos) return kDefaultCurrent;
  return parse_display_mode(text, kDefaultCurrent);
}

void start_monitor_thread(System& system, DisplayMode target) {
  try {
    // `system` is captured by reference, so it must outlive the detached thread.
    // resolution_monitor_running is already set when this runs, so a failed spawn ends the program
    // through fatal.
    std::thread([&system, target] { resolution_monitor(system, target); }).detach();
  } catch (const std::system_error& error) {
    fatal(std::string("failed to spawn thread: ") + error.what());
  }
}

}  // namespace

// For example, "800x600" gives {800,600}. "800x" takes the default height, "x600" takes the
// default width, and "1x2x3" reads height from "2".
DisplayMode parse_display_mode(std::string_view text, DisplayMode defaults) {
  const std::size_t x = text.find('x');
  const std::string_view width = text.substr(0, x);
  std::string_view height;
  if (x != std::string_view::npos) {
    height = text.substr(x + 1);
    height = height.substr(0, height.find('x'));
  }
  return {read_u32_decimal(width).value_or(defaults.width),
          x == std::string_view::npos ? defaults.height : read_u32_decimal(height).value_or(defaults.height)};
}

std::string display_mode_text(DisplayMode mode) {
  return fmt::format("{}x{}", mode.width, mode.height);
}

TweakOutcome switch_display_mode(System& system, DisplayMode mode) {
  const std::string script = fmt::format(
      "{}$dm = New-Object DEVMODE\n"
      "$dm.dmSize = [System.Runtime.InteropServices.Marshal]::SizeOf($dm)\n"
      "$dm.dmPelsWidth = {}\n"
      "$dm.dmPelsHeight = {}\n"
      "$dm.dmFields = 0x80000 -bor 0x100000\n"
      "[Display]::ChangeDisplaySettings([ref]$dm, 0)",
      kDisplayModeApi, mode.width, mode.height);
  auto ran = run_powershell(system, script);
  if (!ran) return TweakOutcome::failed(std::move(ran).error().message);
  // The previous value is empty because the mode being replaced is never read here.
  return TweakOutcome::done("", display_mode_text(mode));
}

void resolution_monitor(System& system, DisplayMode target) {
  bool switched = false;
  while (!resolution_monitor_stop.load()) {
    auto probe = run_powershell(system, kForegroundFullscreenQuery);
    // A failed probe counts as not filled, so a PowerShell failure switches the display back.
    const bool filled = probe && *probe == "yes";
    if (filled && !switched) {
      (void)switch_display_mode(system, target);
      switched = true;
    } else if (!filled && switched) {
      switch_back(system);
      switched = false;
    }
    system.sleeper.sleep_for(kResolutionPollInterval);
  }
  // Restoring comes before clearing the running flag, so a waiting start reads the original mode,
  // not the target.
  if (switched) switch_back(system);
  resolution_monitor_running.store(false);
}

Expected<std::string, std::string> set_game_resolution(System& system, bool enable,
                                                       const std::optional<std::string>& resolution) {
  if (!enable) {
    resolution_monitor_stop.store(true);
    // Returns without waiting: the thread reverts only at its next poll, up to 3 s later.
    return std::string("Resolution monitor stopped — reverted to original");
  }

  const std::string_view target_text = resolution ? std::string_view(*resolution) : kDefaultTargetText;
  const std::string started =
      fmt::format("Resolution monitor started — will switch to {} in fullscreen", target_text);
  // For example, start A takes 1 and waits on the monitor while holding the mutex, and start B
  // takes 2 and spins on try_lock. A sees the count change, returns and frees the mutex, and B
  // then proceeds.
  const std::uint64_t this_start = ++resolution_monitor_starts;
  const auto superseded = [this_start] { return resolution_monitor_starts.load() != this_start; };

  // Waiting for the mutex itself would keep a start queued behind the last one, which holds it while
  // it waits for the monitor, so an earlier start polls and answers once a later one has begun.
  std::unique_lock start(resolution_monitor_start_mutex, std::defer_lock);
  while (!start.try_lock()) {
    if (superseded()) return started;
    system.sleeper.sleep_for(kResolutionStopWaitInterval);
  }
  // Checked again after locking, since a later start may have begun while this one spun.
  if (superseded()) return started;
  if (resolution_monitor_running.load()) {
    resolution_monitor_stop.store(true);
    while (resolution_monitor_running.load()) {
      if (superseded()) return started;
      system.sleeper.sleep_for(kResolutionStopWaitInterval);
    }
  }

  // Each part that fails to parse takes its default: "abc" gives 1280x720, and "1600x" gives
  // 1600x720.
  const DisplayMode target = parse_display_mode(target_text, kDefaultTarget);
  const DisplayMode current = current_mode(system);

  const auto file = original_mode_file(system);
  // By now any old monitor has been stopped, so this failure leaves none running.
  if (!file) return unexpected(std::string("Unable to determine app data directory"));
  // The monitor works without the file (it then returns to 1920x1080), so failures here are not
  // reported.
  if (create_store_folder(file->parent_path()) && current != target) {
    (void)write_store_file(*file, display_mode_text(current));
  }

  // The stop flag is cleared before the spawn so the new thread does not exit at once. Both flags
  // are set while the mutex is held.
  resolution_monitor_stop.store(false);
  resolution_monitor_running.store(true);
  start_monitor_thread(system, target);
  return started;
}

}  // namespace brimwell

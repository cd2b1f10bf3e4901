/*
 * Holds the tweak catalog as a constant table of rows and turns it into owned Tweak objects on
 * demand. build_tweak_catalog groups the rows by category in the order of kTweakCategoryIds,
 * keeping table order within each group. tweak_catalog_map rebuilds that same catalog keyed by id.
 * Nothing is applied for real: simulate_tweak_apply only prints the value that would be set. In
 * the JSON output, the short category name fills a tweak's category field and the display name
 * fills a category's name.
 */
#include "optimizer/tweak_catalog.h"

#include <array>
#include <cstdio>
#include <string>

namespace brimwell {
namespace {

// One catalog entry as constant text. The views point into string literals of static storage, and
// build_tweak_catalog copies each one into a Tweak's own strings.
struct TweakRow {
  // Decides which category lists the row; each category scans the whole table, so the rows need
  // not be contiguous.
  TweakCategoryId category;
  std::string_view id;
  std::string_view name;
  std::string_view description;
  // Text matched by boost_modification_type and printed by the simulated apply. Some entries are
  // registry paths; others are names such as "SystemMemory\\StandbyListFlush" with no registry
  // root.
  std::string_view target_setting;
  // current_value and optimized_value are plain text: the simulated apply prints the first for off
  // and the second for on, and boost stores both in its restore point.
  std::string_view current_value;
  std::string_view optimized_value;
  std::string_view expected_benefit;
};

// The catalog in order. The texts stand as they are: "{adapter}" is never filled in, and rows
// fps-dpc-latency and input-timer-resolution name the same setting on purpose.
constexpr TweakRow kRows[] = {
    {TweakCategoryId::Fps, "fps-gpu-scheduling", "Hardware GPU Scheduling",
     "Enables hardware-accelerated GPU scheduling to reduce render latency and improve frame delivery "
     "consistency.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\HwSchMode", "1", "2",
     "Reduced input latency and smoother frame delivery"},
    {TweakCategoryId::Fps, "fps-fullscreen-optimization", "Fullscreen Optimization",
     "Disables Windows fullscreen optimizations that add input lag and reduce frame consistency in games.",
     "HKCU\\System\\GameConfigStore\\GameDVR_FSEBehavior", "2", "0",
     "Lower input lag and more consistent frame pacing"},
    {TweakCategoryId::Fps, "fps-shader-cache", "Shader Cache",
     "Increases DirectX shader cache size to reduce shader compilation stutters during gameplay.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\DxgKrnlVersion", "0", "1",
     "Fewer micro-stutters from shader compilation"},
    {TweakCategoryId::Fps, "fps-process-priority", "Process Priority",
     "Adjusts Windows thread scheduling to prioritize foreground applications for better gaming "
     "responsiveness.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl\\Win32PrioritySeparation", "2", "38",
     "Higher CPU priority for games over background tasks"},
    {TweakCategoryId::Fps, "fps-dpc-latency", "DPC Latency Reduction",
     "Optimizes timer resolution and deferred procedure call handling to minimize system-level latency "
     "spikes.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel\\GlobalTimerResolution", "156250",
     "5000", "Reduced DPC latency and fewer frame time spikes"},
    {TweakCategoryId::Fps, "fps-game-mode", "Game Mode",
     "Enables Windows Game Mode to dedicate system resources to the active game and suppress background "
     "activity.",
     "HKCU\\Software\\Microsoft\\GameBar\\AutoGameModeEnabled", "0", "1",
     "Dedicated resources for gaming with fewer interruptions"},
    {TweakCategoryId::Network, "network-nagle", "Disable Nagle Algorithm",
     "Disables TCP packet batching (Nagle's algorithm) to send data immediately, reducing network latency.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{adapter}\\TcpNoDelay", "0",
     "1", "Lower network latency for real-time game packets"},
    {TweakCategoryId::Network, "network-tcp-window", "TCP Window Scaling",
     "Enables RFC 1323 TCP window scaling and timestamps for improved throughput on high-latency "
     "connections.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Tcp1323Opts", "0", "1",
     "Better throughput on connections with higher latency"},
    {TweakCategoryId::Network, "network-rss", "Receive-Side Scaling",
     "Enables RSS to distribute network processing across multiple CPU cores for better packet handling.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Ndis\\Parameters\\RssEnabled", "0", "1",
     "Improved network throughput via multi-core processing"},
    {TweakCategoryId::Network, "network-qos", "QoS Packet Scheduling",
     "Removes the reserved bandwidth limit for QoS packet scheduling, freeing full bandwidth for gaming.",
     "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Psched\\NonBestEffortLimit", "20", "0",
     "Full bandwidth available without QoS reservation"},
    {TweakCategoryId::Network, "network-throttling", "Network Throttling Index",
     "Disables Windows network throttling that limits throughput when multimedia apps are running.",
     "HKLM\\SOFTWARE\\Microsoft\\Windows "
     "NT\\CurrentVersion\\Multimedia\\SystemProfile\\NetworkThrottlingIndex",
     "10", "4294967295", "Unrestricted network throughput during gaming"},
    {TweakCategoryId::Ram, "ram-cleanup", "Memory Cleanup",
     "Flushes the standby memory list to reclaim cached RAM for active game processes.",
     "SystemMemory\\StandbyListFlush", "disabled", "enabled",
     "More available RAM for games by clearing stale cache"},
    {TweakCategoryId::Ram, "ram-startup", "Startup Optimization",
     "Disables unnecessary startup programs that consume RAM in the background during gaming sessions.",
     "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", "default",
     "optimized", "Reduced background RAM usage from startup programs"},
    {TweakCategoryId::Ram, "ram-background-trim", "Background Process Trimming",
     "Reduces working set sizes of background processes to free physical memory for the active game.",
     "ProcessMemory\\WorkingSetTrim", "disabled", "enabled",
     "More physical RAM available by trimming idle processes"},
    {TweakCategoryId::Disk, "disk-temp-cleanup", "Temp File Cleanup",
     "Clears temporary file directories to free disk space and reduce I/O contention during gaming.",
     "FileSystem\\TempDirectories", "not_cleaned", "cleaned", "Freed disk space and reduced I/O overhead"},
    {TweakCategoryId::Disk, "disk-shader-cache", "Shader Cache Management",
     "Clears and rebuilds the GPU shader cache to eliminate corrupted entries causing stutters.",
     "FileSystem\\ShaderCache", "stale", "rebuilt",
     "Eliminates stutters from corrupted shader cache entries"},
    {TweakCategoryId::Disk, "disk-storage-analysis", "Storage Analysis",
     "Checks TRIM status for SSDs and fragmentation level for HDDs to ensure optimal disk performance.",
     "StorageDevice\\OptimizationStatus", "unknown", "optimized",
     "Faster game load times with optimized storage access"},
    {TweakCategoryId::Disk, "disk-last-access", "Drive Optimization",
     "Disables NTFS last access timestamp updates to reduce unnecessary disk writes during file access.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Control\\FileSystem\\NtfsDisableLastAccessUpdate", "0", "1",
     "Reduced disk write overhead for faster file operations"},
    {TweakCategoryId::InputLatency, "input-mouse-responsiveness", "Mouse Responsiveness",
     "Reduces the mouse data queue size to minimize input buffering and improve cursor responsiveness.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Services\\mouclass\\Parameters\\MouseDataQueueSize", "100", "20",
     "More responsive mouse input with less buffering delay"},
    {TweakCategoryId::InputLatency, "input-timer-resolution", "Timer Resolution",
     "Sets the global timer resolution to its minimum value for more precise input polling intervals.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel\\GlobalTimerResolution", "156250",
     "5000", "Higher precision timing for input polling and game loops"},
    {TweakCategoryId::InputLatency, "input-usb-polling", "USB Polling Optimization",
     "Increases USB polling rate to reduce the delay between physical input and system registration.",
     "HKLM\\SYSTEM\\CurrentControlSet\\Services\\USB\\PollingInterval", "8", "1",
     "Lower input latency from faster USB device polling"},
};

}  // namespace

// Indexes by the enumerator's underlying value, so the array must follow the enum's value order. A
// value past the fifth makes at() throw std::out_of_range instead of reading past the array.
std::string_view tweak_category_name(TweakCategoryId id) {
  static constexpr std::array<std::string_view, 5> kNames = {"Fps", "Network", "Ram", "Disk", "InputLatency"};
  return kNames.at(static_cast<std::size_t>(id));
}

// Uses the same indexing as tweak_category_name; these texts become TweakCategory::name, such as
// "Input Latency" for the short "InputLatency".
std::string_view tweak_category_display_name(TweakCategoryId id) {
  static constexpr std::array<std::string_view, 5> kNames = {"FPS", "Network", "RAM", "Disk",
                                                             "Input Latency"};
  return kNames.at(static_cast<std::size_t>(id));
}

// Each call builds a fresh catalog, so callers may move tweaks out of it. Every tweak starts with
// enabled false and available true whatever its stored state, and a category with no rows still
// appears with an empty list.
std::vector<TweakCategory> build_tweak_catalog() {
  std::vector<TweakCategory> categories;
  categories.reserve(std::size(kTweakCategoryIds));
  for (TweakCategoryId id : kTweakCategoryIds) {
    TweakCategory category{id, std::string(tweak_category_display_name(id)), {}};
    // Scanning the whole table for each category costs categories times rows and keeps table order
    // within each category.
    for (const TweakRow& row : kRows) {
      if (row.category != id) continue;
      // Every row yields an available tweak, so unavailable_reason stays empty; stored on/off
      // state is applied by callers, not here.
      category.tweaks.push_back(Tweak{
          .id = std::string(row.id),
          .name = std::string(row.name),
          .description = std::string(row.description),
          .category = id,
          .enabled = false,
          .available = true,
          .unavailable_reason = std::nullopt,
          .target_setting = std::string(row.target_setting),
          .current_value = std::string(row.current_value),
          .optimized_value = std::string(row.optimized_value),
          .expected_benefit = std::string(row.expected_benefit),
      });
    }
    categories.push_back(std::move(category));
  }
  return categories;
}

// std::less<> lets lookups use a string_view without building a string. insert_or_assign means a
// later row with a repeated id replaces the earlier one.
std::map<std::string, Tweak, std::less<>> tweak_catalog_map() {
  std::map<std::string, Tweak, std::less<>> map;
  for (TweakCategory& category : build_tweak_catalog()) {
    // Moving is fine because the catalog vector is a temporary that lives only as long as this
    // loop.
    for (Tweak& tweak : category.tweaks) map.insert_or_assign(tweak.id, std::move(tweak));
  }
  return map;
}

// An empty target is refused with a ValidationError before anything is printed. Otherwise one
// stderr line shows the value chosen by enabled: network-rss on prints "... network-rss ->
// HKLM\\...\\RssEnabled = 1", and off prints the same line ending in 0.
Result<void> simulate_tweak_apply(const Tweak& tweak, bool enabled) {
  if (tweak.target_setting.empty()) {
    return unexpected(
        CommandError{ErrorCategory::ValidationError, "Tweak '" + tweak.id + "' has no target setting"});
  }
  // One write of the whole line, so lines from parallel commands never interleave.
  std::string line = "[optimizer] Simulated tweak apply: ";
  line += tweak.id;
  line += " -> ";
  line += tweak.target_setting;
  line += " = ";
  line += enabled ? tweak.optimized_value : tweak.current_value;
  line += '\n';
  // The result of fwrite is not looked at; the apply reports success whenever the target is
  // non-empty.
  std::fwrite(line.data(), 1, line.size(), stderr);
  return {};
}

// Keys are snake_case, unlike boost's camelCase results. unavailable_reason is written as JSON
// null when absent rather than left out, so every key is always present.
Json tweak_to_json(const Tweak& tweak) {
  Json out = Json::object();
  out["id"] = tweak.id;
  out["name"] = tweak.name;
  out["description"] = tweak.description;
  out["category"] = tweak_category_name(tweak.category);
  out["enabled"] = tweak.enabled;
  out["available"] = tweak.available;
  out["unavailable_reason"] = tweak.unavailable_reason ? Json(*tweak.unavailable_reason) : Json(nullptr);
  out["target_setting"] = tweak.target_setting;
  out["current_value"] = tweak.current_value;
  out["optimized_value"] = tweak.optimized_value;
  out["expected_benefit"] = tweak.expected_benefit;
  return out;
}

// Writes one entry per category in the given order, each with its short id, display name and
// tweaks as tweak_to_json writes them; an empty vector gives an empty array.
Json tweak_categories_to_json(const std::vector<TweakCategory>& categories) {
  Json out = Json::array();
  for (const TweakCategory& category : categories) {
    Json tweaks = Json::array();
    for (const Tweak& tweak : category.tweaks) tweaks.push_back(tweak_to_json(tweak));
    Json entry = Json::object();
    entry["id"] = tweak_category_name(category.id);
    entry["name"] = category.name;
    entry["tweaks"] = std::move(tweaks);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace brimwell

#pragma once
// The metrics, game and debloat queries: fixed answers. They read nothing and change nothing; the
// arguments they are given are read by the command layer and, but for a game id, not used.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace brimwell {

// Monitor.
struct SystemMetrics {
  float cpu_usage = 0.0f;
  float gpu_usage = 0.0f;
  std::uint64_t ram_usage_mb = 0;
  float ram_usage_percent = 0.0f;
  std::uint32_t fps = 0;
  float ping_ms = 0.0f;
  float temperature_cpu = 0.0f;
  float temperature_gpu = 0.0f;
  float frametime_ms = 0.0f;
  float network_upload_kbps = 0.0f;
  float network_download_kbps = 0.0f;
  float packet_loss_percent = 0.0f;
  std::int64_t timestamp = 0;
};
Json system_metrics_json(const SystemMetrics& metrics);

SystemMetrics get_system_metrics();
void start_monitoring();
void stop_monitoring();

// Game detector.
struct GameProfile {
  std::string game_id;
  std::string hardware_tier;
  std::uint32_t target_fps = 0;
  std::vector<std::string> recommended_tweaks;
};
Json game_profile_json(const GameProfile& profile);

// No games are detected: the list is always empty.
Json scan_games();
// Starts nothing.
void launch_game(std::string_view game_id);
GameProfile get_game_profile(std::string_view game_id);

// Debloater.
struct DebloatResult {
  bool success = false;
  std::uint32_t removed_count = 0;
  std::uint32_t failed_count = 0;
  std::vector<std::string> failed_items;
};
Json debloat_result_json(const DebloatResult& result);

struct CompatibilityResult {
  bool is_compatible = true;
  std::vector<std::string> conflicts;
};
Json compatibility_result_json(const CompatibilityResult& result);

// No apps are offered: the list is always empty.
Json get_removable_apps();
CompatibilityResult run_compatibility_check(const std::vector<std::string>& selected_ids);
// Removes nothing.
DebloatResult execute_debloat(const std::vector<std::string>& selected_ids);
void restore_debloat_defaults();

}  // namespace brimwell

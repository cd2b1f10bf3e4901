/*
 * Turns the fixed metric, game and debloat answers into JSON objects with camelCase keys, and
 * gives those fixed answers: zeroed metrics, empty lists, default results and a "Mid" profile. The
 * start, stop, launch and restore calls do nothing.
 */
#include "system/fixed_values.h"

namespace brimwell {

Json system_metrics_json(const SystemMetrics& m) {
  Json out = Json::object();
  // Float fields go through json_f32; the integer fields are stored as they are.
  out["cpuUsage"] = json_f32(m.cpu_usage);
  out["gpuUsage"] = json_f32(m.gpu_usage);
  out["ramUsageMb"] = m.ram_usage_mb;
  out["ramUsagePercent"] = json_f32(m.ram_usage_percent);
  out["fps"] = m.fps;
  out["pingMs"] = json_f32(m.ping_ms);
  out["temperatureCpu"] = json_f32(m.temperature_cpu);
  out["temperatureGpu"] = json_f32(m.temperature_gpu);
  out["frametimeMs"] = json_f32(m.frametime_ms);
  out["networkUploadKbps"] = json_f32(m.network_upload_kbps);
  out["networkDownloadKbps"] = json_f32(m.network_download_kbps);
  out["packetLossPercent"] = json_f32(m.packet_loss_percent);
  out["timestamp"] = m.timestamp;
  return out;
}

SystemMetrics get_system_metrics() {
  // Every field is zero, including the timestamp.
  return SystemMetrics{};
}
void start_monitoring() {}
void stop_monitoring() {}

Json game_profile_json(const GameProfile& p) {
  Json out = Json::object();
  out["gameId"] = p.game_id;
  out["hardwareTier"] = p.hardware_tier;
  out["targetFps"] = p.target_fps;
  out["recommendedTweaks"] = p.recommended_tweaks;
  return out;
}

Json scan_games() {
  return Json::array();
}
void launch_game(std::string_view) {}
GameProfile get_game_profile(std::string_view game_id) {
  // The id given is echoed back with a fixed "Mid" tier, a 60 FPS target and no tweaks.
  return GameProfile{std::string(game_id), "Mid", 60, {}};
}

Json debloat_result_json(const DebloatResult& r) {
  Json out = Json::object();
  out["success"] = r.success;
  out["removedCount"] = r.removed_count;
  out["failedCount"] = r.failed_count;
  out["failedItems"] = r.failed_items;
  return out;
}

Json compatibility_result_json(const CompatibilityResult& r) {
  Json out = Json::object();
  out["isCompatible"] = r.is_compatible;
  out["conflicts"] = r.conflicts;
  return out;
}

Json get_removable_apps() {
  return Json::array();
}
CompatibilityResult run_compatibility_check(const std::vector<std::string>&) {
  // The defaults: compatible, with no conflicts.
  return CompatibilityResult{};
}
DebloatResult execute_debloat(const std::vector<std::string>&) {
  // The defaults: success false and zero counts, whatever ids are selected.
  return DebloatResult{};
}
void restore_debloat_defaults() {}

}  // namespace brimwell

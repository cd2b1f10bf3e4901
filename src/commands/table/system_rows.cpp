// Rows of the system-action commands: they fail with a plain text.
#include <optional>
#include <string>
#include <vector>

#include "commands/args.h"
#include "commands/replies.h"
#include "commands/table/rows.h"
#include "optimizer/tweak_state.h"
#include "system/real_tweaks.h"
#include "system/revert_optimizations.h"

namespace brimwell::rows {

Reply apply_gpu_profile([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("apply_gpu_profile", payload);
  bool enable = false;
  if (!args.read("enable", enable)) return args.rejection();
  // Body: Expected<std::string, std::string> apply_gpu_profile(System&, bool enable)
  return not_built_yet("apply_gpu_profile");
}

Reply apply_real_tweak(System& system, const Payload& payload) {
  ArgReader args("apply_real_tweak", payload);
  std::string tweak_id;
  bool enable = false;
  if (!args.read("tweakId", tweak_id) || !args.read("enable", enable)) return args.rejection();
  return reply_text(brimwell::apply_real_tweak(system, tweak_id, enable));
}

Reply check_for_updates([[maybe_unused]] System& system, const Payload&) {
  // Body: the download address as a text, null when there is none, or a plain-text failure.
  return not_built_yet("check_for_updates");
}

Reply detect_gpu([[maybe_unused]] System& system, const Payload&) {
  // Body: "nvidia", "amd" or "unknown"; never fails.
  return not_built_yet("detect_gpu");
}

Reply pick_and_set_wallpaper([[maybe_unused]] System& system, const Payload&) {
  // Body: Expected<std::string, std::string> pick_and_set_wallpaper(System&)
  return not_built_yet("pick_and_set_wallpaper");
}

Reply remove_bloat_apps([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("remove_bloat_apps", payload);
  std::vector<std::string> app_ids;
  if (!args.read("appIds", app_ids)) return args.rejection();
  // Body: std::string remove_bloat_apps(System&, const std::vector<std::string>&); never fails.
  return not_built_yet("remove_bloat_apps");
}

Reply revert_all_optimizations(System& system, const Payload&) {
  // The tweak-state store names its own file; the body only deletes it.
  auto tweak_state = tweak_state_path(system.environment);
  return reply_null(brimwell::revert_all_optimizations(
      system, tweak_state ? std::optional(std::move(*tweak_state)) : std::nullopt));
}

Reply set_dns_servers([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("set_dns_servers", payload);
  std::string primary;
  std::string secondary;
  if (!args.read("primary", primary) || !args.read("secondary", secondary)) return args.rejection();
  // Body: Expected<std::string, std::string> set_dns_servers(System&, std::string_view, std::string_view)
  return not_built_yet("set_dns_servers");
}

Reply set_game_resolution([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("set_game_resolution", payload);
  bool enable = false;
  std::optional<std::string> resolution;
  if (!args.read("enable", enable) || !args.read("resolution", resolution)) return args.rejection();
  // Body: Expected<std::string, std::string> set_game_resolution(System&, bool, std::optional<std::string>)
  return not_built_yet("set_game_resolution");
}

Reply set_wallpaper([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("set_wallpaper", payload);
  std::string path;
  if (!args.read("path", path)) return args.rejection();
  // Body: Expected<std::string, std::string> set_wallpaper(System&, std::string_view path)
  return not_built_yet("set_wallpaper");
}

}  // namespace brimwell::rows

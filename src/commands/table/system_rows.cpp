// Rows of the system-action commands: they fail with a plain text.
#include <optional>
#include <string>
#include <vector>

#include "commands/args.h"
#include "commands/replies.h"
#include "commands/table/rows.h"
#include "optimizer/tweak_state.h"
#include "system/dns_servers.h"
#include "system/gpu_profile.h"
#include "system/real_tweaks.h"
#include "system/resolution_monitor.h"
#include "system/revert_optimizations.h"
#include "system/store_apps.h"
#include "system/update_check.h"
#include "system/wallpaper.h"

namespace brimwell::rows {

Reply apply_gpu_profile(System& system, const Payload& payload) {
  ArgReader args("apply_gpu_profile", payload);
  bool enable = false;
  if (!args.read("enable", enable)) return args.rejection();
  // reply_text answers the text on success and a plain JSON string on failure, never a
  // CommandError record.
  return reply_text(brimwell::apply_gpu_profile(system, enable));
}

Reply apply_real_tweak(System& system, const Payload& payload) {
  ArgReader args("apply_real_tweak", payload);
  std::string tweak_id;
  bool enable = false;
  // tweakId is read before enable; the first failure ends the call.
  if (!args.read("tweakId", tweak_id) || !args.read("enable", enable)) return args.rejection();
  return reply_text(brimwell::apply_real_tweak(system, tweak_id, enable));
}

// The request waits on a thread of its own, so the worker is free again at once.
void check_for_updates(System& system, const Payload&, ReplySink reply) {
  // The lambda owns the sink and replies from whichever thread delivers the answer. An error
  // becomes a plain-text failure; a present address becomes a JSON string, and an absent one
  // becomes null.
  brimwell::check_for_updates(system, update_endpoint(), [reply = std::move(reply)](UpdateAnswer answer) {
    if (!answer) return reply(Reply::failure(Json(std::move(answer).error())));
    std::optional<std::string>& address = *answer;
    reply(Reply::success(address ? Json(std::move(*address)) : Json(nullptr)));
  });
}

// The vendor is copied into a std::string to make a JSON text; this row always succeeds.
Reply detect_gpu(System& system, const Payload&) {
  return Reply::success(Json(std::string(detect_gpu_vendor(system))));
}

// This runs on the long-wait lane because the dialog waits for the user.
Reply pick_and_set_wallpaper(System& system, const Payload&) {
  return reply_text(brimwell::pick_and_set_wallpaper(system));
}

Reply remove_bloat_apps(System& system, const Payload& payload) {
  ArgReader args("remove_bloat_apps", payload);
  std::vector<std::string> app_ids;
  if (!args.read("appIds", app_ids)) return args.rejection();
  // Whatever remove_bloat_apps returns is wrapped as success; this row has no failure reply once
  // appIds is read.
  return Reply::success(Json(brimwell::remove_bloat_apps(system, app_ids)));
}

Reply revert_all_optimizations(System& system, const Payload&) {
  // The tweak-state store names its own file; the body only deletes it.
  auto tweak_state = tweak_state_path(system.environment);
  // When tweak_state_path gives nothing, the body gets nullopt instead of the command failing.
  return reply_null(brimwell::revert_all_optimizations(
      system, tweak_state ? std::optional(std::move(*tweak_state)) : std::nullopt));
}

Reply set_dns_servers(System& system, const Payload& payload) {
  ArgReader args("set_dns_servers", payload);
  std::string primary;
  std::string secondary;
  // Both primary and secondary are required strings; neither may be absent or null.
  if (!args.read("primary", primary) || !args.read("secondary", secondary)) return args.rejection();
  return reply_text(brimwell::set_dns_servers(system, primary, secondary));
}

Reply set_game_resolution(System& system, const Payload& payload) {
  ArgReader args("set_game_resolution", payload);
  bool enable = false;
  std::optional<std::string> resolution;
  // resolution is optional, so absent or null reads as nullopt, while a non-string value is
  // refused. enable is read first.
  if (!args.read("enable", enable) || !args.read("resolution", resolution)) return args.rejection();
  return reply_text(brimwell::set_game_resolution(system, enable, resolution));
}

Reply set_wallpaper(System& system, const Payload& payload) {
  ArgReader args("set_wallpaper", payload);
  std::string path;
  if (!args.read("path", path)) return args.rejection();
  // The path is passed to the body as given; any failure comes back as plain text.
  return reply_text(brimwell::set_wallpaper(system, path));
}

}  // namespace brimwell::rows

#pragma once
// The rows of the command table, one function per command. Each reads its arguments in the table's
// order, calls its body and encodes the result; the files group them by subsystem.
#include "commands/invocation.h"
#include "platform/system.h"

namespace brimwell::rows {

// Application core and system actions.
Reply apply_gpu_profile(System& system, const Payload& args);
Reply apply_real_tweak(System& system, const Payload& args);
void check_for_updates(System& system, const Payload& args, ReplySink reply);
Reply detect_gpu(System& system, const Payload& args);
Reply pick_and_set_wallpaper(System& system, const Payload& args);
Reply remove_bloat_apps(System& system, const Payload& args);
Reply revert_all_optimizations(System& system, const Payload& args);
Reply set_dns_servers(System& system, const Payload& args);
Reply set_game_resolution(System& system, const Payload& args);
Reply set_wallpaper(System& system, const Payload& args);

// Fixed-value monitor, game and debloat queries.
Reply execute_debloat(System& system, const Payload& args);
Reply get_game_profile(System& system, const Payload& args);
Reply get_removable_apps(System& system, const Payload& args);
Reply get_system_metrics(System& system, const Payload& args);
Reply launch_game(System& system, const Payload& args);
Reply restore_debloat_defaults(System& system, const Payload& args);
Reply run_compatibility_check(System& system, const Payload& args);
Reply scan_games(System& system, const Payload& args);
Reply start_monitoring(System& system, const Payload& args);
Reply stop_monitoring(System& system, const Payload& args);

// Tweak catalog, boost, presets, restore points and audit log.
Reply activate_boost(System& system, const Payload& args);
Reply apply_preset(System& system, const Payload& args);
Reply create_custom_preset(System& system, const Payload& args);
Reply create_restore_point(System& system, const Payload& args);
Reply deactivate_boost(System& system, const Payload& args);
Reply delete_preset(System& system, const Payload& args);
Reply delete_restore_point(System& system, const Payload& args);
Reply get_audit_log(System& system, const Payload& args);
Reply get_presets(System& system, const Payload& args);
Reply get_restore_history(System& system, const Payload& args);
Reply get_tweak_categories(System& system, const Payload& args);
Reply revert_preset(System& system, const Payload& args);
Reply revert_to_restore_point(System& system, const Payload& args);
Reply toggle_tweak(System& system, const Payload& args);

// Network tools and settings.
Reply apply_network_preset(System& system, const Payload& args);
Reply detect_mtu(System& system, const Payload& args);
Reply get_network_state(System& system, const Payload& args);
Reply run_latency_test(System& system, const Payload& args);
Reply run_packet_loss_monitor(System& system, const Payload& args);
Reply run_route_analysis(System& system, const Payload& args);
Reply set_dns(System& system, const Payload& args);
Reply toggle_tcp_setting(System& system, const Payload& args);

}  // namespace brimwell::rows

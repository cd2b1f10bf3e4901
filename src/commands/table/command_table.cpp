#include "commands/table/command_table.h"

#include <array>

#include "commands/table/rows.h"

namespace brimwell {

namespace {

// Lane::OwnThread marks the bodies that wait as long as something outside the program decides: ping
// for its packet count or duration, tracert for its hops, the wallpaper dialog for the user, the Store
// app removal for one PowerShell run per app asked for, and a resolution start for the monitor before
// it. None of them holds a worker.
constexpr std::array<CommandRow, 42> kCommandTable = {{
    {"activate_boost", &rows::activate_boost},
    {"apply_gpu_profile", &rows::apply_gpu_profile},
    {"apply_network_preset", &rows::apply_network_preset},
    {"apply_preset", &rows::apply_preset},
    {"apply_real_tweak", &rows::apply_real_tweak},
    {"check_for_updates", nullptr, &rows::check_for_updates},
    {"create_custom_preset", &rows::create_custom_preset},
    {"create_restore_point", &rows::create_restore_point},
    {"deactivate_boost", &rows::deactivate_boost},
    {"delete_preset", &rows::delete_preset},
    {"delete_restore_point", &rows::delete_restore_point},
    {"detect_gpu", &rows::detect_gpu},
    {"detect_mtu", &rows::detect_mtu},
    {"execute_debloat", &rows::execute_debloat},
    {"get_audit_log", &rows::get_audit_log},
    {"get_game_profile", &rows::get_game_profile},
    {"get_network_state", &rows::get_network_state},
    {"get_presets", &rows::get_presets},
    {"get_removable_apps", &rows::get_removable_apps},
    {"get_restore_history", &rows::get_restore_history},
    {"get_system_metrics", &rows::get_system_metrics},
    {"get_tweak_categories", &rows::get_tweak_categories},
    {"launch_game", &rows::launch_game},
    {"pick_and_set_wallpaper", &rows::pick_and_set_wallpaper, nullptr, Lane::OwnThread},
    {"remove_bloat_apps", &rows::remove_bloat_apps, nullptr, Lane::OwnThread},
    {"restore_debloat_defaults", &rows::restore_debloat_defaults},
    {"revert_all_optimizations", &rows::revert_all_optimizations},
    {"revert_preset", &rows::revert_preset},
    {"revert_to_restore_point", &rows::revert_to_restore_point},
    {"run_compatibility_check", &rows::run_compatibility_check},
    {"run_latency_test", &rows::run_latency_test, nullptr, Lane::OwnThread},
    {"run_packet_loss_monitor", &rows::run_packet_loss_monitor, nullptr, Lane::OwnThread},
    {"run_route_analysis", &rows::run_route_analysis, nullptr, Lane::OwnThread},
    {"scan_games", &rows::scan_games},
    {"set_dns", &rows::set_dns},
    {"set_dns_servers", &rows::set_dns_servers},
    {"set_game_resolution", &rows::set_game_resolution, nullptr, Lane::OwnThread},
    {"set_wallpaper", &rows::set_wallpaper},
    {"start_monitoring", &rows::start_monitoring},
    {"stop_monitoring", &rows::stop_monitoring},
    {"toggle_tcp_setting", &rows::toggle_tcp_setting},
    {"toggle_tweak", &rows::toggle_tweak},
}};

}  // namespace

std::span<const CommandRow> command_table() {
  return kCommandTable;
}

CommandHandler make_command_handler(System& system) {
  // Deliberately never destroyed: see the header.
  auto* service = new CommandService(command_table(), system);
  return service->handler();
}

}  // namespace brimwell

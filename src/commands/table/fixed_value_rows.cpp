// Rows of the fixed-value monitor, game and debloat queries: they never fail once their arguments
// were read.
#include <string>
#include <vector>

#include "commands/args.h"
#include "commands/table/rows.h"
#include "system/fixed_values.h"

namespace brimwell::rows {

// The System is unused: these queries take nothing from it, and every row here answers success
// once its arguments are read.
Reply get_system_metrics(System&, const Payload&) {
  return Reply::success(system_metrics_json(brimwell::get_system_metrics()));
}

Reply start_monitoring(System&, const Payload&) {
  // The call returns nothing to check, so the answer is always JSON null.
  brimwell::start_monitoring();
  return Reply::success(Json(nullptr));
}

Reply stop_monitoring(System&, const Payload&) {
  brimwell::stop_monitoring();
  return Reply::success(Json(nullptr));
}

// The query already yields Json, so it is sent as it is, with no encoder.
Reply scan_games(System&, const Payload&) {
  return Reply::success(brimwell::scan_games());
}

Reply launch_game(System&, const Payload& payload) {
  ArgReader args("launch_game", payload);
  std::string game_id;
  // gameId is the only check made; after it is read, launching always answers null.
  if (!args.read("gameId", game_id)) return args.rejection();
  brimwell::launch_game(game_id);
  return Reply::success(Json(nullptr));
}

Reply get_game_profile(System&, const Payload& payload) {
  ArgReader args("get_game_profile", payload);
  std::string game_id;
  if (!args.read("gameId", game_id)) return args.rejection();
  // The profile for the given id is encoded by game_profile_json, and no failure path exists here.
  return Reply::success(game_profile_json(brimwell::get_game_profile(game_id)));
}

Reply get_removable_apps(System&, const Payload&) {
  return Reply::success(brimwell::get_removable_apps());
}

Reply run_compatibility_check(System&, const Payload& payload) {
  ArgReader args("run_compatibility_check", payload);
  std::vector<std::string> selected_ids;
  // selectedIds must be an array of strings; a wrong element type refuses the command.
  if (!args.read("selectedIds", selected_ids)) return args.rejection();
  return Reply::success(compatibility_result_json(brimwell::run_compatibility_check(selected_ids)));
}

Reply execute_debloat(System&, const Payload& payload) {
  ArgReader args("execute_debloat", payload);
  std::vector<std::string> selected_ids;
  if (!args.read("selectedIds", selected_ids)) return args.rejection();
  // Reads the same key as the compatibility check, so the page can send the same selection to
  // both.
  return Reply::success(debloat_result_json(brimwell::execute_debloat(selected_ids)));
}

Reply restore_debloat_defaults(System&, const Payload&) {
  brimwell::restore_debloat_defaults();
  return Reply::success(Json(nullptr));
}

}  // namespace brimwell::rows

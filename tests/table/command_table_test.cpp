/*
 * Checks the command table as a whole through a CommandService built over a FakeSystem: which
 * names it holds, that each name reaches its own row, that only exact names match, the exact text
 * of argument refusals, and the constant answers of the fixed-value rows. Every call goes through
 * the real dispatcher via call(), which waits up to 30 seconds for a reply. An argument refusal is
 * a plain JSON string beginning "invalid args `", and is_argument_refusal uses that prefix to tell
 * it apart from whatever a body answers. Where a refusal is expected, the fakes' call counts are
 * taken before and after the call to show that the body never ran.
 */
#include "commands/table/command_table.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "call_helper.h"
#include "fakes/fake_system.h"

namespace brimwell {
namespace {

using testing::bytes_args;
using testing::call;
using testing::json_args;

// Each test gets a fresh FakeSystem. The members initialise in declaration order, so fake must
// stay above system, and system must stay above service, which is built from the table and that
// system.
class CommandTableTest : public ::testing::Test {
 protected:
  FakeSystem fake;
  System system = fake.system();
  CommandService service{command_table(), system, 4};

  // Wraps call(). A name that matches no row is reported as a test failure and yields a failed
  // Reply holding null, so callers can read the reply's fields without handling the missing case
  // themselves.
  Reply invoke(const char* name, Payload args) {
    auto reply = call(service.dispatcher(), name, std::move(args));
    if (!reply) {
      ADD_FAILURE() << name << " matched no row";
      return Reply::failure(Json(nullptr));
    }
    return *reply;
  }
};

// The literal list must be kept in sorted order, because the comparison is element by element
// against the sorted row names. A missing row, an extra row or a duplicated name each makes the
// vectors differ; the list holds 42 names.
TEST_F(CommandTableTest, HoldsTheFortyTwoCommands) {
  const std::vector<std::string> expected = {
      "activate_boost",
      "apply_gpu_profile",
      "apply_network_preset",
      "apply_preset",
      "apply_real_tweak",
      "check_for_updates",
      "create_custom_preset",
      "create_restore_point",
      "deactivate_boost",
      "delete_preset",
      "delete_restore_point",
      "detect_gpu",
      "detect_mtu",
      "execute_debloat",
      "get_audit_log",
      "get_game_profile",
      "get_network_state",
      "get_presets",
      "get_removable_apps",
      "get_restore_history",
      "get_system_metrics",
      "get_tweak_categories",
      "launch_game",
      "pick_and_set_wallpaper",
      "remove_bloat_apps",
      "restore_debloat_defaults",
      "revert_all_optimizations",
      "revert_preset",
      "revert_to_restore_point",
      "run_compatibility_check",
      "run_latency_test",
      "run_packet_loss_monitor",
      "run_route_analysis",
      "scan_games",
      "set_dns",
      "set_dns_servers",
      "set_game_resolution",
      "set_wallpaper",
      "start_monitoring",
      "stop_monitoring",
      "toggle_tcp_setting",
      "toggle_tweak",
  };
  std::vector<std::string> names;
  for (const CommandRow& row : command_table()) names.emplace_back(row.name);
  // Sorting makes the check independent of the order in which rows appear in the table.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

// Only failures from argument reading have this prefix. A body's own failure, such as the
// CommandError record seen in other tests or any other text, does not count as a refusal here.
bool is_argument_refusal(const Reply& reply) {
  return !reply.ok && reply.value.is_string() && reply.value.get<std::string>().starts_with("invalid args `");
}

// Every name reaches its own row: given a bytes payload, a command with arguments refuses it naming
// itself and its first key; a command without arguments ignores the payload and answers.
TEST_F(CommandTableTest, EveryNameReachesItsRow) {
  // Maps each command that takes arguments to the key its bytes-payload refusal names, which is
  // its first key. Any command missing from this map is expected to answer without a refusal. A
  // new row with arguments must therefore be added here, or this test fails when that row refuses.
  const std::map<std::string, std::string> first_key = {
      {"apply_gpu_profile", "enable"},
      {"apply_network_preset", "preset"},
      {"apply_preset", "presetId"},
      {"apply_real_tweak", "tweakId"},
      {"create_custom_preset", "name"},
      {"create_restore_point", "label"},
      {"delete_preset", "presetId"},
      {"delete_restore_point", "id"},
      {"execute_debloat", "selectedIds"},
      {"get_game_profile", "gameId"},
      {"launch_game", "gameId"},
      {"remove_bloat_apps", "appIds"},
      {"revert_preset", "presetId"},
      {"revert_to_restore_point", "id"},
      {"run_compatibility_check", "selectedIds"},
      {"run_latency_test", "target"},
      {"run_packet_loss_monitor", "target"},
      {"run_route_analysis", "target"},
      {"set_dns", "servers"},
      {"set_dns_servers", "primary"},
      {"set_game_resolution", "enable"},
      {"set_wallpaper", "path"},
      {"toggle_tcp_setting", "setting"},
      {"toggle_tweak", "categoryId"},
  };
  // Example: toggle_tweak given bytes must answer "invalid args `categoryId` for command
  // `toggle_tweak`: command toggle_tweak expected a value for key categoryId but the IPC call used
  // a bytes payload". In the fmt string, {0} is the name and {1} is the key.
  for (const CommandRow& row : command_table()) {
    const std::string name(row.name);
    SCOPED_TRACE(name);
    const Reply reply = invoke(name.c_str(), bytes_args());
    const auto key = first_key.find(name);
    if (key == first_key.end()) {
      // A command without arguments may still fail in its body with bytes. Only an argument
      // refusal counts as wrong here.
      EXPECT_FALSE(is_argument_refusal(reply)) << reply.value.dump();
      continue;
    }
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value,
              Json(fmt::format("invalid args `{1}` for command `{0}`: command {0} expected a value for "
                               "key {1} but the IPC call used a bytes payload",
                               name, key->second)));
  }
}

// Each name differs from a real one by letter case, a leading or trailing space, a newline, one
// missing or extra character, or is a name the table lacks; the empty name is included too. The
// arguments are valid for apply_real_tweak, so any accidental match would produce a reply instead
// of nullopt.
TEST_F(CommandTableTest, NamesMatchOnlyExactly) {
  for (const char* name :
       {"open_config_folder", "Apply_real_tweak", "apply_real_tweak ", " apply_real_tweak", "apply_real_twea",
        "apply_real_tweaks", "APPLY_REAL_TWEAK", "", "apply_real_tweak\n", "plugin:window|close"}) {
    SCOPED_TRACE(name);
    // call is used directly rather than invoke, because invoke reports an unmatched name as a
    // failure, and here no match is the expected outcome.
    EXPECT_FALSE(
        call(service.dispatcher(), name, json_args(R"({"tweakId": "g1", "enable": true})")).has_value());
  }
}

// A null reply means the case must not produce an argument refusal; the body may still fail.
struct ArgCase {
  const char* command;
  const char* args;   // JSON text; null for a bytes payload
  const char* reply;  // the rejection text; null when the arguments were accepted
};

// The table pins the exact refusal text for each kind of error: a missing key, a wrong JSON type,
// an out-of-range integer, an unknown enum variant (matched case-sensitively), a bad array element
// and a missing struct field. It also pins what is accepted: extra keys are ignored, list elements
// may be objects or arrays in field order, optional keys may be absent or null, and commands
// without arguments ignore any payload. When two keys are wrong, the one named is tweakId, so
// {"tweakId": 5} is reported on tweakId and not on enable. A top-level array is not read by
// position, so [["g1", true]] reports tweakId as missing. For packetCount, 4294967295 passes while
// 4294967296 and -1 are "invalid value", and both 2.5 and 4.0 are "invalid type", because a
// floating-point number is never taken as u32.
TEST_F(CommandTableTest, ArgumentCases) {
  const ArgCase cases[] = {
      {"apply_gpu_profile", "{}",
       "invalid args `enable` for command `apply_gpu_profile`: command apply_gpu_profile missing required "
       "key enable"},
      {"apply_real_tweak", R"({"tweakId": "g1"})",
       "invalid args `enable` for command `apply_real_tweak`: command apply_real_tweak missing required key "
       "enable"},
      {"apply_real_tweak", R"({"enable": true})",
       "invalid args `tweakId` for command `apply_real_tweak`: command apply_real_tweak missing required key "
       "tweakId"},
      {"apply_real_tweak", R"({"tweakId": 5, "enable": true})",
       "invalid args `tweakId` for command `apply_real_tweak`: invalid type: integer `5`, expected a string"},
      {"apply_real_tweak", R"({"tweakId": 5})",
       "invalid args `tweakId` for command `apply_real_tweak`: invalid type: integer `5`, expected a string"},
      {"apply_real_tweak", R"({"tweakId": null, "enable": true})",
       "invalid args `tweakId` for command `apply_real_tweak`: invalid type: null, expected a string"},
      {"apply_real_tweak", R"({"tweakId": "g1", "enable": "yes"})",
       "invalid args `enable` for command `apply_real_tweak`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"apply_real_tweak", R"({"tweakId": "g1", "enable": 1})",
       "invalid args `enable` for command `apply_real_tweak`: invalid type: integer `1`, expected a boolean"},
      {"apply_real_tweak", R"({"TweakId": "g1", "enable": true})",
       "invalid args `tweakId` for command `apply_real_tweak`: command apply_real_tweak missing required key "
       "tweakId"},
      {"apply_real_tweak", R"({"tweakId": "g1", "enable": true, "extra": [1, 2]})", nullptr},
      {"apply_real_tweak", R"([["g1", true]])",
       "invalid args `tweakId` for command `apply_real_tweak`: command apply_real_tweak missing required key "
       "tweakId"},
      {"apply_real_tweak", nullptr,
       "invalid args `tweakId` for command `apply_real_tweak`: command apply_real_tweak expected a value for "
       "key "
       "tweakId but the IPC call used a bytes payload"},
      {"run_latency_test", R"({"target": "8.8.8.8", "packetCount": -1})",
       "invalid args `packetCount` for command `run_latency_test`: invalid value: integer `-1`, expected "
       "u32"},
      {"run_latency_test", R"({"target": "8.8.8.8", "packetCount": 2.5})",
       "invalid args `packetCount` for command `run_latency_test`: invalid type: floating point `2.5`, "
       "expected u32"},
      {"run_latency_test", R"({"target": "8.8.8.8", "packetCount": 4.0})",
       "invalid args `packetCount` for command `run_latency_test`: invalid type: floating point `4.0`, "
       "expected u32"},
      {"run_latency_test", R"({"target": "8.8.8.8", "packetCount": 4294967296})",
       "invalid args `packetCount` for command `run_latency_test`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"run_latency_test", R"({"target": "8.8.8.8", "packetCount": 4294967295})", nullptr},
      {"run_latency_test", R"({"packetCount": 4})",
       "invalid args `target` for command `run_latency_test`: command run_latency_test missing required key "
       "target"},
      {"run_packet_loss_monitor", R"({"target": "", "durationSeconds": "10"})",
       "invalid args `durationSeconds` for command `run_packet_loss_monitor`: invalid type: string \"10\", "
       "expected "
       "u32"},
      {"apply_network_preset", R"({"preset": "competitiveping"})",
       "invalid args `preset` for command `apply_network_preset`: unknown variant `competitiveping`, "
       "expected one of "
       "`CompetitivePing`, `StableConnection`, `WiFiOptimization`, `EthernetPriority`"},
      {"apply_network_preset", R"({"preset": 0})",
       "invalid args `preset` for command `apply_network_preset`: invalid type: integer `0`, expected a "
       "string"},
      {"apply_network_preset", R"({"preset": {"CompetitivePing": null}})",
       "invalid args `preset` for command `apply_network_preset`: invalid type: map, expected a string"},
      {"toggle_tcp_setting", R"({"setting": {"NagleAlgorithm": null}, "enabled": true})",
       "invalid args `setting` for command `toggle_tcp_setting`: invalid type: map, expected a string"},
      {"apply_network_preset", R"({"preset": "EthernetPriority"})", nullptr},
      {"toggle_tcp_setting", R"({"setting": "Nagle", "enabled": true})",
       "invalid args `setting` for command `toggle_tcp_setting`: unknown variant `Nagle`, expected one of "
       "`NagleAlgorithm`, `TcpWindowScaling`, `ReceiveSideScaling`"},
      {"toggle_tcp_setting", R"({"setting": "NagleAlgorithm"})",
       "invalid args `enabled` for command `toggle_tcp_setting`: command toggle_tcp_setting missing required "
       "key "
       "enabled"},
      {"set_game_resolution", R"({"enable": true})", nullptr},
      {"set_game_resolution", R"({"enable": true, "resolution": null})", nullptr},
      {"set_game_resolution", R"({"enable": false, "resolution": "1920x1080"})", nullptr},
      {"set_game_resolution", R"({"enable": true, "resolution": 1080})",
       "invalid args `resolution` for command `set_game_resolution`: invalid type: integer `1080`, expected "
       "a string"},
      {"set_game_resolution", R"({"resolution": "1920x1080"})",
       "invalid args `enable` for command `set_game_resolution`: command set_game_resolution missing "
       "required key "
       "enable"},
      {"execute_debloat", R"({"selectedIds": ["a", 1]})",
       "invalid args `selectedIds` for command `execute_debloat`: invalid type: integer `1`, expected a "
       "string"},
      {"execute_debloat", R"({"selectedIds": "a"})",
       "invalid args `selectedIds` for command `execute_debloat`: invalid type: string \"a\", expected a "
       "sequence"},
      {"execute_debloat", R"({"selectedIds": null})",
       "invalid args `selectedIds` for command `execute_debloat`: invalid type: null, expected a sequence"},
      {"remove_bloat_apps", R"({"appIds": [true]})",
       "invalid args `appIds` for command `remove_bloat_apps`: invalid type: boolean `true`, expected a "
       "string"},
      {"create_restore_point",
       R"({"label": "x", "modifications": [{"mod_type": "Registry", "target": "t", "new_value": "n"}]})",
       "invalid args `modifications` for command `create_restore_point`: missing field `previous_value`"},
      {"create_restore_point",
       R"({"label": "x", "modifications": [{"mod_type": "registry", "target": "t", "previous_value": "", "new_value": "n"}]})",
       "invalid args `modifications` for command `create_restore_point`: unknown variant `registry`, "
       "expected one of "
       "`Registry`, `Service`, `PowerPlan`, `NetworkSetting`, `VisualEffect`, `ScheduledTask`, `FileSystem`"},
      {"create_restore_point",
       R"({"label": "x", "modifications": [{"mod_type": "Service", "target": "t", "previous_value": null, "new_value": "n"}]})",
       "invalid args `modifications` for command `create_restore_point`: invalid type: null, expected a "
       "string"},
      {"create_restore_point",
       R"({"label": "x", "modifications": [{"mod_type": "Service", "target": "t", "previous_value": "", "new_value": "n", "x": 1}, ["FileSystem", "f", "", "n"]]})",
       nullptr},
      {"create_restore_point", R"({"label": "x", "modifications": [5]})",
       "invalid args `modifications` for command `create_restore_point`: invalid type: integer `5`, expected "
       "struct "
       "Modification"},
      {"create_restore_point", R"({"modifications": []})",
       "invalid args `label` for command `create_restore_point`: command create_restore_point missing "
       "required key "
       "label"},
      {"create_custom_preset", R"({"name": "Mine", "settings": [{"tweak_id": "fps-game-mode"}]})",
       "invalid args `settings` for command `create_custom_preset`: missing field `enabled`"},
      {"create_custom_preset",
       R"({"name": "Mine", "settings": [["fps-game-mode", true], {"enabled": false, "tweak_id": "x"}]})",
       nullptr},
      {"toggle_tweak", R"({"categoryId": "fps", "tweakId": "fps-game-mode", "enabled": "on"})",
       "invalid args `enabled` for command `toggle_tweak`: invalid type: string \"on\", expected a boolean"},
      {"get_game_profile", "{}",
       "invalid args `gameId` for command `get_game_profile`: command get_game_profile missing required key "
       "gameId"},
      {"launch_game", R"({"gameId": 7})",
       "invalid args `gameId` for command `launch_game`: invalid type: integer `7`, expected a string"},
      {"get_system_metrics", R"([1, "junk", {"a": null}])", nullptr},
      {"get_system_metrics", nullptr, nullptr},
      {"scan_games", R"("junk")", nullptr},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + (c.args ? c.args : "<bytes>"));
    // The counts are taken before each call because earlier accepted cases may already have
    // touched the fakes. The comparison then covers only this call.
    const std::size_t registry_calls = fake.registry.calls().size();
    const std::size_t scripts = fake.powershell.scripts().size();
    const std::size_t processes = fake.processes.requests().size();
    const std::size_t requests = fake.http.requests().size();
    // A null args pointer sends a bytes payload, the same form bytes_args() builds for the earlier
    // test.
    const Reply reply = invoke(c.command, c.args ? json_args(c.args) : bytes_args());
    if (c.reply != nullptr) {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.value, Json(c.reply));
      // A refused argument ends the call before its body touches anything.
      EXPECT_EQ(fake.registry.calls().size(), registry_calls);
      EXPECT_EQ(fake.powershell.scripts().size(), scripts);
      EXPECT_EQ(fake.processes.requests().size(), processes);
      EXPECT_EQ(fake.http.requests().size(), requests);
    } else {
      // Accepted: whatever the body answers, it is not an argument refusal.
      EXPECT_FALSE(is_argument_refusal(reply)) << reply.value.dump();
    }
  }
}

// Each case is compared by its compact serialised text, so key order and the difference between
// 0.0 and 0 are part of what is checked.
TEST_F(CommandTableTest, FixedValueCommandsAnswerTheirRecordsAndTouchNothing) {
  struct Case {
    const char* command;
    const char* args;
    const char* value;
  };
  const Case cases[] = {
      {"get_system_metrics", "{}",
       R"({"cpuUsage":0.0,"gpuUsage":0.0,"ramUsageMb":0,"ramUsagePercent":0.0,"fps":0,"pingMs":0.0,)"
       R"("temperatureCpu":0.0,"temperatureGpu":0.0,"frametimeMs":0.0,"networkUploadKbps":0.0,)"
       R"("networkDownloadKbps":0.0,"packetLossPercent":0.0,"timestamp":0})"},
      {"start_monitoring", "{}", "null"},
      {"stop_monitoring", "{}", "null"},
      {"scan_games", "{}", "[]"},
      {"launch_game", R"({"gameId": "fortnite"})", "null"},
      {"get_game_profile", R"({"gameId": "fortnite"})",
       R"({"gameId":"fortnite","hardwareTier":"Mid","targetFps":60,"recommendedTweaks":[]})"},
      {"get_game_profile", R"({"gameId": ""})",
       R"({"gameId":"","hardwareTier":"Mid","targetFps":60,"recommendedTweaks":[]})"},
      {"get_removable_apps", "{}", "[]"},
      {"run_compatibility_check", R"({"selectedIds": ["a", "b"]})",
       R"({"isCompatible":true,"conflicts":[]})"},
      {"execute_debloat", R"({"selectedIds": []})",
       R"({"success":false,"removedCount":0,"failedCount":0,"failedItems":[]})"},
      {"execute_debloat", R"({"selectedIds": ["no-such-app"]})",
       R"({"success":false,"removedCount":0,"failedCount":0,"failedItems":[]})"},
      {"restore_debloat_defaults", "{}", "null"},
  };
  for (int round = 0; round < 2; ++round) {  // the answers do not depend on earlier calls
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      const Reply reply = invoke(c.command, json_args(c.args));
      EXPECT_TRUE(reply.ok);
      EXPECT_EQ(write_json_compact(reply.value), c.value);
    }
  }
  // These checks run after both rounds, so every case in both rounds answered without any
  // registry, PowerShell, process or HTTP call.
  EXPECT_TRUE(fake.registry.calls().empty());
  EXPECT_TRUE(fake.powershell.scripts().empty());
  EXPECT_TRUE(fake.processes.requests().empty());
  EXPECT_TRUE(fake.http.requests().empty());
}

}  // namespace
}  // namespace brimwell

// The per-game ids: those that share a generic action act exactly as their generic twin, the others
// write, run and answer what their row says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "real_tweak_fixture.h"
#include "system/real_tweaks.h"

namespace brimwell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each game id that runs a generic action, with the generic id of that action.
const std::vector<std::pair<std::string, std::string>> kTwins = {
    {"fn_fullscreen", "g2"},  {"val_fullscreen", "g2"}, {"cs2_fullscreen", "g2"}, {"apex_fullscreen", "g2"},
    {"rbx_fullscreen", "g2"}, {"mc_fullscreen", "g2"},  {"r6_fullscreen", "g2"},  {"cod_fullscreen", "g2"},
    {"lol_fullscreen", "g2"}, {"ow_fullscreen", "g2"},  {"rl_fullscreen", "g2"},  {"fn_timer", "f4"},
    {"val_timer", "f4"},      {"cs2_timer", "f4"},      {"apex_timer", "f4"},     {"rbx_timer", "f4"},
    {"mc_timer", "f4"},       {"r6_timer", "f4"},       {"cod_timer", "f4"},      {"lol_timer", "f4"},
    {"ow_timer", "f4"},       {"rl_timer", "f4"},       {"rl_input", "f4"},       {"fn_gpu", "g4"},
    {"mc_gpu", "g4"},         {"ow_gpu", "g4"},         {"rbx_gpu", "g4"},        {"lol_gpu", "g4"},
    {"cod_vram", "g4"},       {"apex_streaming", "g4"}, {"r6_gpu", "f2"},         {"rl_gpu", "f2"},
    {"cod_gpu", "f2"},        {"apex_gpu", "f2"},       {"ow_render", "f2"},      {"r6_network", "n1"},
    {"ow_network", "n1"},     {"rl_network", "n1"},     {"val_network", "n1"},    {"cs2_network", "n1"},
    {"rbx_network", "n1"},    {"cod_network", "n1"},    {"lol_network", "n1"},    {"val_mouse", "i2"},
    {"cs2_mouse", "i2"},
};

// Every game prefix with the process its priority id raises.
const std::vector<std::pair<std::string, std::string>> kPriorityProcesses = {
    {"fn", "FortniteClient-Win64-Shipping"},
    {"val", "VALORANT-Win64-Shipping"},
    {"cs2", "cs2"},
    {"apex", "r5apex"},
    {"rbx", "RobloxPlayerBeta"},
    {"mc", "javaw"},
    {"r6", "RainbowSix"},
    {"cod", "cod"},
    {"lol", "League of Legends"},
    {"ow", "Overwatch"},
    {"rl", "RocketLeague"},
};

// Game ids whose action cleans temporary files; each gives the same answer whether enabled or
// disabled.
const std::vector<std::string> kTempCleaningIds = {"fn_cache", "r6_shader", "cs2_shader", "cod_shader"};

// Per-user key under which the GPU-preference ids write a string value named after the game's
// executable.
const std::string kGpuPreferences = R"(SOFTWARE\Microsoft\DirectX\UserGpuPreferences)";

// Everything a call did that another call could be compared with.
struct Effects {
  // Either the success text or the error text of apply_real_tweak; the twin test compares
  // whichever side is present.
  Expected<std::string, std::string> reply;
  // Each call the fake registry recorded, flattened by describe so two runs compare as lists of
  // strings.
  std::vector<std::string> registry;
  std::vector<std::string> scripts;
};

// Renders a call as its operation number, hive, key and value name, then the value if there is
// one, and a trailing " refused" when the fake failed it.
std::string describe(const RegCall& call) {
  std::string out = std::to_string(static_cast<int>(call.op)) + (call.hive == kHklm ? " HKLM\\" : " HKCU\\") +
                    call.key + " [" + call.name + "]";
  if (call.value) out += " = " + ::testing::PrintToString(*call.value);
  return out + (call.succeeded ? "" : " refused");
}

// The id run on a machine with two network interfaces and none of the values it reads; `refuse` makes
// every registry write and every script fail.
Effects run(const std::string& id, bool enable, bool refuse) {
  // A fresh fake on every call, so nothing one run writes is seen by the next; the two subkeys
  // under kInterfaces exist before the action runs.
  FakeSystem fake;
  System system = fake.system();
  fake.registry.add_key(kHklm, kInterfaces + R"(\{aaa})");
  fake.registry.add_key(kHklm, kInterfaces + R"(\{bbb})");
  // Only SetValue is failed, so reads and deletes still succeed, while every PowerShell script
  // exits with code 1.
  if (refuse) {
    fake.registry.fail(RegOp::SetValue);
    fake.powershell.reply_with(PowerShellReply::exit(1, "refused"));
  }
  // Braced initialisation runs left to right, so scripts() is read after apply_real_tweak returns
  // and holds everything the action ran.
  Effects out{apply_real_tweak(system, id, enable), {}, fake.powershell.scripts()};
  for (const RegCall& call : fake.registry.calls()) out.registry.push_back(describe(call));
  return out;
}

// Each twin pair is run four ways, enabled and disabled, with and without refused writes, so they
// must also match on the failing paths.
TEST(GameTweaks, IdsSharingAGenericActionDoExactlyWhatTheirTwinDoes) {
  for (const auto& [id, twin] : kTwins) {
    for (const bool refuse : {false, true}) {
      for (const bool enable : {true, false}) {
        SCOPED_TRACE(id + " as " + twin + (enable ? " on" : " off") + (refuse ? ", writes refused" : ""));
        const Effects game = run(id, enable, refuse);
        const Effects generic = run(twin, enable, refuse);
        EXPECT_EQ(game.reply.has_value(), generic.reply.has_value());
        // Compares the text on whichever side holds it; a success and a failure with equal text
        // are told apart only by the check above.
        EXPECT_EQ(game.reply ? game.reply.value() : game.reply.error(),
                  generic.reply ? generic.reply.value() : generic.reply.error());
        EXPECT_EQ(game.registry, generic.registry);
        EXPECT_EQ(game.scripts, generic.scripts);
        // Without this, two ids could agree only because neither did anything; each twin must
        // touch the registry.
        EXPECT_FALSE(game.registry.empty());
      }
    }
  }
}

// Expected effects of one id in one direction: registry writes in order, PowerShell scripts in
// order, and the success text.
struct OwnCase {
  std::string id;
  bool enable;
  std::vector<Written> writes;
  std::vector<std::string> scripts;
  std::string reply;
};

// Builds the rows for every id that does not borrow a generic action, one row for enabling and one
// for disabling.
std::vector<OwnCase> own_cases() {
  std::vector<OwnCase> cases;
  for (const auto& [prefix, process] : kPriorityProcesses) {
    for (const bool enable : {true, false}) {
      // The _res ids write and run nothing; the empty text before the arrow is part of the
      // expected answer.
      cases.push_back({prefix + "_res", enable, {}, {}, "Applied:  -> handled_by_resolution_cmd"});
      const std::string priority = enable ? "High" : "Normal";
      // The script names the process inside single quotes and sets High on enable and Normal on
      // disable; the answer starts from Normal either way.
      cases.push_back({prefix + "_priority",
                       enable,
                       {},
                       {"Get-Process -Name '" + process +
                        "' -ErrorAction SilentlyContinue | ForEach-Object { "
                        "$_.PriorityClass = '" +
                        priority + "' }"},
                       "Applied: Normal -> " + priority});
    }
  }
  for (const auto& [id, exe] :
       std::vector<std::pair<std::string, std::string>>{{"fn_threaded", "FortniteClient-Win64-Shipping.exe"},
                                                        {"cs2_threads", "cs2.exe"},
                                                        {"mc_java", "javaw.exe"}}) {
    // Enabling writes GpuPreference=2; under the executable's name, while disabling expects no
    // write at all, because the delete it makes is not listed among writes.
    cases.push_back({id,
                     true,
                     {text(kHkcu, kGpuPreferences, exe, "GpuPreference=2;")},
                     {},
                     "Applied: default -> high_performance"});
    cases.push_back({id, false, {}, {}, "Applied: high_performance -> default"});
  }
  // Both directions write LargePageMinimum, 1 on and 0 off, and both answers start from default.
  for (const std::string id : {"mc_memory", "apex_memory"}) {
    cases.push_back({id, true, {dword(kHklm, kMemory, "LargePageMinimum", 1)}, {}, "Applied: default -> 1"});
    cases.push_back({id, false, {dword(kHklm, kMemory, "LargePageMinimum", 0)}, {}, "Applied: default -> 0"});
  }
  cases.push_back(
      {"lol_client",
       true,
       {},
       {R"($proc = Get-Process -Name "LeagueClientUx" -ErrorAction SilentlyContinue; if ($proc) { $proc.PriorityClass = "BelowNormal" })"},
       "Applied: normal -> below_normal"});
  cases.push_back(
      {"lol_client",
       false,
       {},
       {R"($proc = Get-Process -Name "LeagueClientUx" -ErrorAction SilentlyContinue; if ($proc) { $proc.PriorityClass = "Normal" })"},
       "Applied: normal -> normal"});
  cases.push_back(
      {"val_vanguard",
       true,
       {},
       {R"($proc = Get-Process -Name "vgc" -ErrorAction SilentlyContinue; if ($proc) { $proc.ProcessorAffinity = 0xF0 })"},
       "Applied: default -> pinned"});
  cases.push_back(
      {"val_vanguard",
       false,
       {},
       {R"($proc = Get-Process -Name "vgc" -ErrorAction SilentlyContinue; if ($proc) { $proc.ProcessorAffinity = 0xFF })"},
       "Applied: default -> default"});
  // Temp cleaning neither writes the registry nor runs a script here, and answers the same either
  // way.
  for (const std::string& id : kTempCleaningIds) {
    cases.push_back({id, true, {}, {}, "Applied:  -> cleaned"});
    cases.push_back({id, false, {}, {}, "Applied:  -> cleaned"});
  }
  // rbx_fps only answers, so disabling reports 60 -> 60.
  cases.push_back({"rbx_fps", true, {}, {}, "Applied: 60 -> unlocked"});
  cases.push_back({"rbx_fps", false, {}, {}, "Applied: 60 -> 60"});
  return cases;
}

TEST(GameTweaks, IdsWithActionsOfTheirOwnWriteRunAndAnswerWhatTheirRowSays) {
  for (const OwnCase& c : own_cases()) {
    SCOPED_TRACE(c.id + (c.enable ? " on" : " off"));
    FakeSystem fake;
    System system = fake.system();
    // Each row runs on its own fresh fake, so the writes and scripts seen are those of this one
    // call.
    EXPECT_THAT(apply_real_tweak(system, c.id, c.enable), Resolves(c.reply));
    std::vector<Written> writes;
    // Writes are rebuilt as Written rows so they compare directly with the text and dword entries
    // of the row.
    for (const RegCall& call : fake.registry.writes())
      writes.push_back({call.hive, call.key, call.name, *call.value});
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(fake.powershell.scripts(), c.scripts);
  }
}

TEST(GameTweaks, TheTablesAboveNameEachOfTheSeventyNineIdsOnce) {
  std::multiset<std::string> ids;
  for (const auto& [id, twin] : kTwins) ids.insert(id);
  for (const OwnCase& c : own_cases()) {
    // own_cases gives each id two rows, so only the enable row is counted.
    if (c.enable) ids.insert(c.id);
  }
  // 45 twins plus 34 own ids (22 from the eleven prefixes, 3 GPU-preference, 2 memory, lol_client,
  // val_vanguard, 4 temp cleaning and rbx_fps) make 79.
  EXPECT_EQ(ids.size(), 79u);
  // A set of the same size as the multiset shows that no id is named twice, whether within one
  // table or across both.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 79u);
}

// Runs on the fixture's shared fake, so the enable write is still present when disable runs and
// deletes it.
TEST_F(RealTweakTest, GpuPreferenceOffDeletesTheValueAndNeverFails) {
  EXPECT_THAT(apply("mc_java", true), Resolves("Applied: default -> high_performance"));
  EXPECT_EQ(fake_.registry.get_string(kHkcu, kGpuPreferences, "javaw.exe"), "GpuPreference=2;");
  EXPECT_THAT(apply("mc_java", false), Resolves("Applied: high_performance -> default"));
  EXPECT_FALSE(fake_.registry.get(kHkcu, kGpuPreferences, "javaw.exe").has_value());
  // Again, with nothing left to delete and deletes refused.
  fake_.registry.fail(RegOp::DeleteValue);
  EXPECT_THAT(apply("mc_java", false), Resolves("Applied: high_performance -> default"));
}

// With every write and script failing, each own action reports the message of the operation it
// uses; apex_memory off carries the admin hint while cs2_threads on does not.
TEST_F(RealTweakTest, GameActionsOfTheirOwnRejectWithTheFailingOperationsMessage) {
  fake_.registry.fail(RegOp::SetValue);
  fake_.powershell.reply_with(PowerShellReply::exit(1, "no such process"));
  EXPECT_THAT(apply("cs2_threads", true), Rejects("Failed to write registry value"));
  EXPECT_THAT(apply("apex_memory", false), Rejects("Failed to write registry value (run as admin)"));
  EXPECT_THAT(apply("ow_priority", true), Rejects("PowerShell command failed"));
  EXPECT_THAT(apply("lol_client", false), Rejects("PowerShell command failed"));
  EXPECT_THAT(apply("val_vanguard", true), Rejects("PowerShell command failed"));
  // The ids that only answer and the temp cleaning use neither.
  EXPECT_THAT(apply("fn_res", true), Resolves("Applied:  -> handled_by_resolution_cmd"));
  EXPECT_THAT(apply("fn_cache", false), Resolves("Applied:  -> cleaned"));
}

// Matching is exact and case-sensitive: changed case, added spaces, truncations, extra characters
// and a real prefix joined to another game's suffix all reach the unknown-tweak error.
TEST_F(RealTweakTest, GameIdsMatchOnlyExactly) {
  for (const std::string id : {"FN_TIMER", "fn_timer ", " fn_timer", "fn_time", "fn_timerr", "fn_", "fn",
                               "cs2_gpu", "rbx_cache", "apex_fullscreen_"}) {
    SCOPED_TRACE("'" + id + "'");
    EXPECT_THAT(apply(id, true), Rejects("Unknown tweak: " + id));
  }
  // No rejected id may leave any registry write or script behind.
  EXPECT_THAT(written(), IsEmpty());
  EXPECT_THAT(fake_.powershell.scripts(), IsEmpty());
}

}  // namespace
}  // namespace brimwell::test

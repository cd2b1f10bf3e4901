/*
 * Tests each real tweak id against a fake system whose registry, PowerShell runner and environment
 * record every call. The parameterised catalogue applies every id on and off to an empty machine
 * and compares the exact registry writes, the scripts run and the reply text. The remaining tests
 * cover rejection of unknown ids, how the previous value is read from what is stored, rows that
 * share a value, refused writes and their rejection texts, and how runner failures map to
 * rejections. Loop-based tests build a fresh FakeSystem for each case, so no writes or failures
 * carry over from one case to the next.
 */
#include "system/real_tweaks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "real_tweak_fixture.h"
#include "system/startup_entry.h"

namespace brimwell::test {
namespace {

using ::testing::AllOf;
using ::testing::AllOfArray;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::Not;

using Scripts = Matcher<std::vector<std::string>>;

// Exactly one script, this text.
Scripts script(std::string exact) {
  // A one-element ElementsAre means exactly one script was run, and it must equal this text in
  // full.
  return ElementsAre(exact);
}
// Exactly one script, holding every part.
Scripts script_with(std::vector<std::string> parts) {
  // Each part becomes a substring matcher. AllOfArray then requires the single script to contain
  // all of them, in any order, while allowing other text around them.
  std::vector<Matcher<std::string>> matchers;
  for (auto& part : parts) matchers.push_back(HasSubstr(part));
  return ElementsAre(AllOfArray(matchers));
}
// No script may be run at all.
const Scripts kNoScript = IsEmpty();

// SetUp and the refusal cases put this same path into the fake environment, so the startup row's
// expected script matches what the tweak builds.
const std::string kExe = R"(C:\Program Files\Brimwell\Brimwell.exe)";

// writes is compared with EXPECT_EQ, so the order and count of registry writes must match exactly.
// reply is the text the call must resolve with.
struct CatalogueCase {
  std::string id;
  bool enable;
  std::vector<Written> writes;
  Scripts scripts;
  std::string reply;
};

// Produces names such as "g1_on" and "create_restore_off". Every id appears once per direction in
// the catalogue, so the names stay unique, as gtest requires.
std::string case_name(const ::testing::TestParamInfo<CatalogueCase>& info) {
  return info.param.id + (info.param.enable ? "_on" : "_off");
}

// The plan is duplicated only when powercfg /list shows no match for it, and it is made active
// either way.
const Scripts kUltimatePlan = script_with({
    "$existing = powercfg /list | Select-String 'e9a42b02-d5df-448d-aa00-03f14749eb61'",
    "if (-not $existing) { powercfg /duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61 | Out-Null }",
    "powercfg /setactive e9a42b02-d5df-448d-aa00-03f14749eb61",
});
// The binary mask is checked as a comma-separated byte list passed with -Type Binary. The rest are
// plain value sets on the desktop, window-metrics, DWM and Explorer keys.
const Scripts kVisualEffectsOff = script_with({
    R"(Set-ItemProperty -Path "HKCU:\Control Panel\Desktop" -Name "UserPreferencesMask" -Value )",
    "0x90,0x12,0x03,0x80,0x10,0x00,0x00,0x00",
    "-Type Binary",
    R"(-Path "HKCU:\Control Panel\Desktop\WindowMetrics" -Name "MinAnimate" -Value "0")",
    R"(-Name "TaskbarAnimations" -Value 0)",
    R"(-Path "HKCU:\Software\Microsoft\Windows\DWM" -Name "EnableAeroPeek" -Value 0)",
    R"(-Name "AlwaysHibernateThumbnails" -Value 0)",
    R"(\Explorer\VisualEffects" -Name "VisualFXSetting" -Value 2)",
    R"(-Name "DragFullWindows" -Value "0")",
    R"(-Name "MenuShowDelay" -Value "0")",
});
// The restore script must set the listed values back and must not mention UserPreferencesMask or
// AlwaysHibernateThumbnails at all. Not(HasSubstr) fails if either appears anywhere in the script.
const Scripts kVisualEffectsDefault = ElementsAre(AllOf(
    HasSubstr(R"(-Name "MinAnimate" -Value "1")"), HasSubstr(R"(-Name "TaskbarAnimations" -Value 1)"),
    HasSubstr(R"(-Name "EnableAeroPeek" -Value 1)"), HasSubstr(R"(-Name "VisualFXSetting" -Value 0)"),
    HasSubstr(R"(-Name "DragFullWindows" -Value "1")"), HasSubstr(R"(-Name "MenuShowDelay" -Value "400")"),
    Not(HasSubstr("UserPreferencesMask")), Not(HasSubstr("AlwaysHibernateThumbnails"))));
// The script compiles a helper class W and clears the stored wallpaper path. It sets the
// background colour to "0 0 0", then calls SystemParametersInfo with an empty path and two flags
// combined with -bor.
const Scripts kBlackWallpaper = script_with({
    "public class W",
    "SystemParametersInfo(int",
    R"(-Path "HKCU:\Control Panel\Desktop" -Name "Wallpaper" -Value "")",
    R"(-Path "HKCU:\Control Panel\Colors" -Name "Background" -Value "0 0 0")",
    R"([W]::SystemParametersInfo(0x0014, 0, "", 0x01 -bor 0x02))",
});
// Restoring passes the $wp variable instead of an empty string, and the script must contain the
// default image path.
const Scripts kRestoreWallpaper = script_with({
    "public class W",
    R"(C:\Windows\Web\Wallpaper\Windows\img0.jpg)",
    "[W]::SystemParametersInfo(0x0014, 0, $wp, 0x01 -bor 0x02)",
});
// The theme rows broadcast a settings change through SendMessageTimeout with a 5000 ms timeout.
// They then force-stop explorer, wait 800 ms and start it again.
const Scripts kThemeBroadcast = script_with({
    "public class ThemeBroadcast",
    "SendMessageTimeout(IntPtr hWnd, uint Msg, UIntPtr wParam, string lParam, uint fuFlags, uint uTimeout, "
    "out IntPtr lpdwResult)",
    "0xffff, 0x001A",
    "\"ImmersiveColorSet\", 2, 5000",
    "Stop-Process -Name explorer -Force -ErrorAction SilentlyContinue",
    "Start-Sleep -Milliseconds 800",
    "Start-Process explorer.exe",
});
// Only processes whose working set is above 100MB, other than svchost, are trimmed. A failure on
// one process is swallowed by its own try/catch.
const Scripts kTrim = script_with({
    "Get-Process | Where-Object { $_.WorkingSet64 -gt 100MB -and $_.ProcessName -ne 'svchost' } | "
    "ForEach-Object {",
    "try { $_.MinWorkingSet = 1MB } catch {}",
});
const Scripts kCheckpoint = script_with(
    {R"(Checkpoint-Computer -Description "Brimwell Restore Point" -RestorePointType MODIFY_SETTINGS)"});

// Expected order for n1 on the two interfaces SetUp creates: {aaa} then {bbb}, each with
// TcpNoDelay before TcpAckFrequency, all with the same value.
std::vector<Written> tcp_writes(std::uint32_t value) {
  return {dword(kHklm, kInterfaces + R"(\{aaa})", "TcpNoDelay", value),
          dword(kHklm, kInterfaces + R"(\{aaa})", "TcpAckFrequency", value),
          dword(kHklm, kInterfaces + R"(\{bbb})", "TcpNoDelay", value),
          dword(kHklm, kInterfaces + R"(\{bbb})", "TcpAckFrequency", value)};
}

// Every generic id, on and off, on a machine where none of the values they read exist yet.
const std::vector<CatalogueCase> kCatalogue = {
    {"g1", true, {dword(kHkcu, kGameDvr, "AppCaptureEnabled", 0)}, kNoScript, "Applied: 1 -> 0"},
    {"g1", false, {dword(kHkcu, kGameDvr, "AppCaptureEnabled", 1)}, kNoScript, "Applied: 1 -> 1"},
    {"g2",
     true,
     {dword(kHkcu, kGameConfigStore, "GameDVR_FSEBehavior", 2),
      dword(kHkcu, kGameConfigStore, "GameDVR_FSEBehaviorMode", 2),
      dword(kHkcu, kGameConfigStore, "GameDVR_DXGIHonorFSEWindowsCompatible", 1)},
     kNoScript,
     "Applied: 1 -> 0"},
    {"g2",
     false,
     {dword(kHkcu, kGameConfigStore, "GameDVR_FSEBehavior", 0),
      dword(kHkcu, kGameConfigStore, "GameDVR_FSEBehaviorMode", 0),
      dword(kHkcu, kGameConfigStore, "GameDVR_DXGIHonorFSEWindowsCompatible", 0)},
     kNoScript,
     "Applied: 1 -> 1"},
    {"g3", true, {}, kUltimatePlan, "Applied: balanced -> ultimate"},
    {"g3",
     false,
     {},
     script("powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e"),
     "Applied: balanced -> balanced"},
    {"g4", true, {dword(kHklm, kGraphicsDrivers, "HwSchMode", 2)}, kNoScript, "Applied: 1 -> 2"},
    {"g4", false, {dword(kHklm, kGraphicsDrivers, "HwSchMode", 1)}, kNoScript, "Applied: 1 -> 1"},
    {"g5", true, {dword(kHkcu, kPersonalize, "EnableTransparency", 0)}, kNoScript, "Applied: 1 -> 0"},
    {"g5", false, {dword(kHkcu, kPersonalize, "EnableTransparency", 1)}, kNoScript, "Applied: 1 -> 1"},
    {"g6", true, {}, kVisualEffectsOff, "Applied: default -> disabled"},
    {"g6", false, {}, kVisualEffectsDefault, "Applied: default -> default"},
    {"g7", true, {}, kBlackWallpaper, "Applied: wallpaper -> black"},
    {"g7", false, {}, kRestoreWallpaper, "Applied: wallpaper -> restored"},
    {"g8",
     true,
     {dword(kHkcu, kPersonalize, "AppsUseLightTheme", 0),
      dword(kHkcu, kPersonalize, "SystemUsesLightTheme", 0)},
     kThemeBroadcast,
     "Applied: light -> dark"},
    {"g8",
     false,
     {dword(kHkcu, kPersonalize, "AppsUseLightTheme", 1),
      dword(kHkcu, kPersonalize, "SystemUsesLightTheme", 1)},
     kThemeBroadcast,
     "Applied: light -> light"},
    {"f1", true, {dword(kHkcu, kGameDvr, "AllowGameDVR", 0)}, kNoScript, "Applied: 1 -> 0"},
    {"f1", false, {dword(kHkcu, kGameDvr, "AllowGameDVR", 1)}, kNoScript, "Applied: 1 -> 1"},
    {"f2",
     true,
     {dword(kHklm, kPriorityControl, "Win32PrioritySeparation", 38)},
     kNoScript,
     "Applied: 2 -> 38"},
    {"f2",
     false,
     {dword(kHklm, kPriorityControl, "Win32PrioritySeparation", 2)},
     kNoScript,
     "Applied: 2 -> 2"},
    {"f3",
     true,
     {dword(kHklm, kPrefetch, "EnablePrefetcher", 0), dword(kHklm, kPrefetch, "EnableSuperfetch", 0)},
     kNoScript,
     "Applied: 3 -> 0"},
    {"f3",
     false,
     {dword(kHklm, kPrefetch, "EnablePrefetcher", 3), dword(kHklm, kPrefetch, "EnableSuperfetch", 3)},
     kNoScript,
     "Applied: 3 -> 3"},
    {"f4",
     true,
     {dword(kHklm, kKernel, "GlobalTimerResolution", 5000)},
     kNoScript,
     "Applied: 156250 -> 5000"},
    {"f4",
     false,
     {dword(kHklm, kKernel, "GlobalTimerResolution", 156250)},
     kNoScript,
     "Applied: 156250 -> 156250"},
    {"f5",
     true,
     {},
     script("powercfg -setacvalueindex scheme_current sub_processor CPMINCORES 100; powercfg -setactive "
            "scheme_current"),
     "Applied: 50 -> 100"},
    {"f5",
     false,
     {},
     script("powercfg -setacvalueindex scheme_current sub_processor CPMINCORES 50; powercfg -setactive "
            "scheme_current"),
     "Applied: 50 -> 50"},
    {"f6",
     true,
     {dword(kHklm, kGamesTask, "GPU Priority", 8), dword(kHklm, kGamesTask, "Priority", 6),
      text(kHklm, kGamesTask, "Scheduling Category", "High")},
     kNoScript,
     "Applied: 8 -> 8"},
    {"f6",
     false,
     {dword(kHklm, kGamesTask, "GPU Priority", 2), dword(kHklm, kGamesTask, "Priority", 2),
      text(kHklm, kGamesTask, "Scheduling Category", "Medium")},
     kNoScript,
     "Applied: 8 -> 2"},
    {"n1", true, tcp_writes(1), kNoScript, "Applied: 0 -> 1"},
    {"n1", false, tcp_writes(0), kNoScript, "Applied: 0 -> 0"},
    {"n2",
     true,
     {dword(kHklm, kSystemProfile, "NetworkThrottlingIndex", 0xFFFFFFFF)},
     kNoScript,
     "Applied: 10 -> 4294967295"},
    {"n2",
     false,
     {dword(kHklm, kSystemProfile, "NetworkThrottlingIndex", 10)},
     kNoScript,
     "Applied: 10 -> 10"},
    {"n3",
     true,
     {},
     script("netsh int tcp set global autotuninglevel=disabled"),
     "Applied: normal -> disabled"},
    {"n3", false, {}, script("netsh int tcp set global autotuninglevel=normal"), "Applied: normal -> normal"},
    {"n4",
     true,
     {},
     script("Get-NetAdapterLso | Set-NetAdapterLso -V1Enabled $false -V2Enabled $false -ErrorAction "
            "SilentlyContinue"),
     "Applied: enabled -> disabled"},
    {"n4",
     false,
     {},
     script("Get-NetAdapterLso | Set-NetAdapterLso -V1Enabled $true -V2Enabled $true -ErrorAction "
            "SilentlyContinue"),
     "Applied: enabled -> enabled"},
    {"n5",
     true,
     {dword(kHklm, kDnscache, "MaxCacheEntryTtlLimit", 300),
      dword(kHklm, kDnscache, "MaxNegativeCacheTtl", 5)},
     kNoScript,
     "Applied: 86400 -> 300"},
    {"n5",
     false,
     {dword(kHklm, kDnscache, "MaxCacheEntryTtlLimit", 86400),
      dword(kHklm, kDnscache, "MaxNegativeCacheTtl", 900)},
     kNoScript,
     "Applied: 86400 -> 86400"},
    {"i1", true, {dword(kHklm, kMouclass, "MouseDataQueueSize", 20)}, kNoScript, "Applied: 100 -> 20"},
    {"i1", false, {dword(kHklm, kMouclass, "MouseDataQueueSize", 100)}, kNoScript, "Applied: 100 -> 100"},
    {"i2",
     true,
     {dword(kHkcu, kMouse, "MouseSpeed", 0), dword(kHkcu, kMouse, "MouseThreshold1", 0),
      dword(kHkcu, kMouse, "MouseThreshold2", 0)},
     kNoScript,
     "Applied: 1 -> 0"},
    {"i2",
     false,
     {dword(kHkcu, kMouse, "MouseSpeed", 1), dword(kHkcu, kMouse, "MouseThreshold1", 6),
      dword(kHkcu, kMouse, "MouseThreshold2", 10)},
     kNoScript,
     "Applied: 0 -> 1"},
    {"i3",
     true,
     {dword(kHklm, kKernel, "GlobalTimerResolution", 5000)},
     kNoScript,
     "Applied: 156250 -> 5000"},
    {"i3",
     false,
     {dword(kHklm, kKernel, "GlobalTimerResolution", 156250)},
     kNoScript,
     "Applied: 156250 -> 156250"},
    {"i4", true, {dword(kHkcu, kMouse, "MouseSpeed", 0)}, kNoScript, "Applied: 1 -> 0"},
    {"i4", false, {dword(kHkcu, kMouse, "MouseSpeed", 1)}, kNoScript, "Applied: 1 -> 1"},
    {"m1", true, {dword(kHklm, kMemory, "DisablePagingExecutive", 1)}, kNoScript, "Applied: 0 -> 1"},
    {"m1", false, {dword(kHklm, kMemory, "DisablePagingExecutive", 0)}, kNoScript, "Applied: 0 -> 0"},
    {"m2", true, {dword(kHklm, kMemory, "LargeSystemCache", 1)}, kNoScript, "Applied: 0 -> 1"},
    {"m2", false, {dword(kHklm, kMemory, "LargeSystemCache", 0)}, kNoScript, "Applied: 0 -> 0"},
    {"m3", true, {}, script("fsutil behavior set disablelastaccess 1"), "Applied: 0 -> 1"},
    {"m3", false, {}, script("fsutil behavior set disablelastaccess 0"), "Applied: 0 -> 0"},
    {"m4", true, {}, kTrim, "Applied:  -> flushed"},
    {"m4", false, {}, kTrim, "Applied:  -> flushed"},
    {"rss", true, {}, script("netsh int tcp set global rss=enabled"), "Applied: disabled -> enabled"},
    {"rss", false, {}, script("netsh int tcp set global rss=disabled"), "Applied: disabled -> disabled"},
    {"ecn",
     true,
     {},
     script("netsh int tcp set global ecncapability=enabled"),
     "Applied: disabled -> enabled"},
    {"ecn",
     false,
     {},
     script("netsh int tcp set global ecncapability=disabled"),
     "Applied: disabled -> disabled"},
    {"timestamps",
     true,
     {},
     script("netsh int tcp set global timestamps=disabled"),
     "Applied: enabled -> disabled"},
    {"timestamps",
     false,
     {},
     script("netsh int tcp set global timestamps=enabled"),
     "Applied: enabled -> enabled"},
    {"startup", true, {}, script(startup_task_script(kExe)), "Applied: disabled -> enabled"},
    {"startup",
     false,
     {},
     script(std::string(startup_task_removal_script())),
     "Applied: enabled -> disabled"},
    {"create_restore", true, {}, kCheckpoint, "Applied:  -> created"},
    {"create_restore", false, {}, kCheckpoint, "Applied:  -> created"},
    {"system_restore", true, {}, script("rstrui.exe"), "Applied:  -> opened"},
    {"system_restore", false, {}, script("rstrui.exe"), "Applied:  -> opened"},
};

// The catalogue rows rely on this fixture: two interface subkeys give n1 something to write, and
// the executable path feeds the startup script.
class CatalogueTest : public RealTweakTest, public ::testing::WithParamInterface<CatalogueCase> {
 protected:
  // Nothing else is stored, so every previous text in the catalogue is the row's default. For
  // example, g1 reports "1 -> 0" with no AppCaptureEnabled present.
  void SetUp() override {
    fake_.registry.add_key(kHklm, kInterfaces + R"(\{aaa})");
    fake_.registry.add_key(kHklm, kInterfaces + R"(\{bbb})");
    fake_.environment.set_executable_path(std::filesystem::path(kExe));
  }
};

// written() must equal the row's writes exactly, and the runner's script log must satisfy the
// row's matcher.
TEST_P(CatalogueTest, WritesAndRunsWhatTheRowSaysAndReportsBothValues) {
  const CatalogueCase& c = GetParam();
  EXPECT_THAT(apply(c.id, c.enable), Resolves(c.reply));
  EXPECT_EQ(written(), c.writes);
  EXPECT_THAT(fake_.powershell.scripts(), c.scripts);
}

// case_name turns each row into a readable test name.
INSTANTIATE_TEST_SUITE_P(EveryGenericId, CatalogueTest, ::testing::ValuesIn(kCatalogue), case_name);

// ---------------------------------------------------------------------------------------------------

TEST_F(RealTweakTest, IdsThatMatchNothingAreRejectedAsSentAndTouchNothing) {
  // Near misses of every length the catalogue uses, differing at the start, the middle or the end.
  for (const std::string id : {"G1",
                               " g1",
                               "g1 ",
                               "",
                               "g",
                               "g9",
                               "f7",
                               "n0",
                               "1g",
                               "RSS",
                               "rsx",
                               "ecm",
                               "startuq",
                               "Startup",
                               "startup_",
                               "timestamp",
                               "timestampz",
                               "timeStamps",
                               "create_restorf",
                               "create-restore",
                               "xystem_restore",
                               "system_restorex",
                               "create_restore ",
                               "a_much_longer_id_than_any"}) {
    // Rejects expects the id echoed exactly as sent, including case and any spaces.
    SCOPED_TRACE("id \"" + id + "\"");
    EXPECT_THAT(apply(id, true), Rejects("Unknown tweak: " + id));
  }
  // After every near miss, the registry call log and the script log are both empty, so ids are
  // rejected before any read or write.
  EXPECT_THAT(fake_.registry.calls(), IsEmpty());
  EXPECT_THAT(fake_.powershell.scripts(), IsEmpty());
}

// An unknown id gives a failed outcome whose previous and new texts are both empty.
TEST_F(RealTweakTest, UnknownIdOutcomeHasEmptyValueTexts) {
  const TweakOutcome outcome = apply_tweak_by_id(system_, "zz", false);
  EXPECT_EQ(outcome, (TweakOutcome{false, "", "", "Unknown tweak: zz"}));
}

// One value stored before the row is switched on, and the reply that value should produce.
struct StoredCase {
  std::string id;
  Hive hive;
  std::string key;
  std::string name;
  RegValue stored;
  std::string reply;  // switched on
};

TEST_F(RealTweakTest, PreviousValueIsTheStoredDwordAndOtherTypesCountAsAbsent) {
  // Most rows read back the value they write, but g2 reads DpiMapIddToMonitorSpecific, which its
  // catalogue writes never touch. i2 and i4 both read MouseSpeed.
  const std::vector<StoredCase> cases = {
      {"g1", kHkcu, kGameDvr, "AppCaptureEnabled", make_dword_value(0), "Applied: 0 -> 0"},
      {"g2", kHklm, kGraphicsDrivers, "DpiMapIddToMonitorSpecific", make_dword_value(0), "Applied: 0 -> 0"},
      {"g4", kHklm, kGraphicsDrivers, "HwSchMode", make_dword_value(2), "Applied: 2 -> 2"},
      {"g5", kHkcu, kPersonalize, "EnableTransparency", make_dword_value(7), "Applied: 7 -> 0"},
      {"f1", kHkcu, kGameDvr, "AllowGameDVR", make_dword_value(0), "Applied: 0 -> 0"},
      {"f2", kHklm, kPriorityControl, "Win32PrioritySeparation", make_dword_value(26), "Applied: 26 -> 38"},
      {"f3", kHklm, kPrefetch, "EnablePrefetcher", make_dword_value(1), "Applied: 1 -> 0"},
      {"f4", kHklm, kKernel, "GlobalTimerResolution", make_dword_value(10000), "Applied: 10000 -> 5000"},
      {"f6", kHklm, kGamesTask, "GPU Priority", make_dword_value(4), "Applied: 4 -> 8"},
      {"n2", kHklm, kSystemProfile, "NetworkThrottlingIndex", make_dword_value(20),
       "Applied: 20 -> 4294967295"},
      {"n5", kHklm, kDnscache, "MaxCacheEntryTtlLimit", make_dword_value(600), "Applied: 600 -> 300"},
      {"i1", kHklm, kMouclass, "MouseDataQueueSize", make_dword_value(50), "Applied: 50 -> 20"},
      {"i2", kHkcu, kMouse, "MouseSpeed", make_dword_value(2), "Applied: 2 -> 0"},
      {"i4", kHkcu, kMouse, "MouseSpeed", make_dword_value(2), "Applied: 2 -> 0"},
      {"m1", kHklm, kMemory, "DisablePagingExecutive", make_dword_value(1), "Applied: 1 -> 1"},
      {"m2", kHklm, kMemory, "LargeSystemCache", make_dword_value(3), "Applied: 3 -> 1"},
      // The largest number prints unsigned.
      {"g1", kHkcu, kGameDvr, "AppCaptureEnabled", make_dword_value(0xFFFFFFFF), "Applied: 4294967295 -> 0"},
      {"f2", kHklm, kPriorityControl, "Win32PrioritySeparation", make_dword_big_endian_value(26),
       "Applied: 26 -> 38"},
      // Not a 4-byte DWORD: the row's number stands in.
      {"i4", kHkcu, kMouse, "MouseSpeed", make_string_value("2"), "Applied: 1 -> 0"},
      {"n2", kHklm, kSystemProfile, "NetworkThrottlingIndex", make_qword_value(20),
       "Applied: 10 -> 4294967295"},
      {"m1", kHklm, kMemory, "DisablePagingExecutive", RegValue{RegType::Dword, {1, 0, 0, 0, 0, 0, 0, 0}},
       "Applied: 0 -> 1"},
  };
  // Each case gets its own FakeSystem because the fixture's fake_ would keep earlier cases' stored
  // values.
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.id + " with " + c.name + " stored");
    FakeSystem fake;
    System system = fake.system();
    fake.registry.put(c.hive, c.key, c.name, c.stored);
    EXPECT_THAT(apply_real_tweak(system, c.id, true), Resolves(c.reply));
  }
}

// The value the first call writes becomes the previous value of the second: 0 is written, then
// reported before 1 is written back.
TEST_F(RealTweakTest, SwitchingOnThenOffReportsTheValueTheFirstCallWrote) {
  EXPECT_THAT(apply("g1", true), Resolves("Applied: 1 -> 0"));
  EXPECT_THAT(apply("g1", false), Resolves("Applied: 0 -> 1"));
  EXPECT_EQ(fake_.registry.get_dword(kHkcu, kGameDvr, "AppCaptureEnabled"), 1u);
}

// f4 and i3 read and write the same GlobalTimerResolution. After f4 writes 5000, i3 reports 5000
// as its previous value, and the reverse holds.
TEST_F(RealTweakTest, TimerRowsShareOneValue) {
  EXPECT_THAT(apply("f4", true), Resolves("Applied: 156250 -> 5000"));
  EXPECT_THAT(apply("i3", true), Resolves("Applied: 5000 -> 5000"));
  EXPECT_THAT(apply("i3", false), Resolves("Applied: 5000 -> 156250"));
  EXPECT_THAT(apply("f4", true), Resolves("Applied: 156250 -> 5000"));
}

// refuse installs the failure on the fresh fake registry of its case.
struct RefusalCase {
  std::string label;
  std::string id;
  bool enable;
  std::function<void(FakeRegistry&)> refuse;
  std::string rejection;
};

TEST_F(RealTweakTest, RefusedWritesRejectWithTheRowsText) {
  // refuse_value fails one value's SetValue, and refuse_key fails CreateKey for the whole key.
  // Both capture by copy, so the closures they return outlive the lambda call.
  const auto refuse_value = [](Hive hive, std::string key, std::string name) {
    return [=](FakeRegistry& r) { r.fail(RegOp::SetValue, hive, key, name); };
  };
  const auto refuse_key = [](Hive hive, std::string key) {
    return [=](FakeRegistry& r) { r.fail(RegOp::CreateKey, hive, key); };
  };
  // Single-value rows give the generic write or key text. The prefetch, theme and mouse rows give
  // their own text whichever of their writes is refused. For g2, only refusing the third write
  // rejects.
  const std::vector<RefusalCase> cases = {
      {"value", "g1", true, refuse_value(kHkcu, kGameDvr, "AppCaptureEnabled"),
       "Failed to write registry value (run as admin)"},
      {"key", "g4", true, refuse_key(kHklm, kGraphicsDrivers),
       "Failed to open/create registry key (run as admin)"},
      {"value", "n2", false, refuse_value(kHklm, kSystemProfile, "NetworkThrottlingIndex"),
       "Failed to write registry value (run as admin)"},
      {"key", "m2", true, refuse_key(kHklm, kMemory), "Failed to open/create registry key (run as admin)"},
      {"deciding write", "g2", true,
       refuse_value(kHkcu, kGameConfigStore, "GameDVR_DXGIHonorFSEWindowsCompatible"),
       "Failed to write registry value (run as admin)"},
      {"second prefetch", "f3", true, refuse_value(kHklm, kPrefetch, "EnableSuperfetch"),
       "Failed to set prefetch values"},
      {"first prefetch", "f3", false, refuse_value(kHklm, kPrefetch, "EnablePrefetcher"),
       "Failed to set prefetch values"},
      {"system theme", "g8", true, refuse_value(kHkcu, kPersonalize, "SystemUsesLightTheme"),
       "Failed to set theme"},
      {"apps theme", "g8", false, refuse_value(kHkcu, kPersonalize, "AppsUseLightTheme"),
       "Failed to set theme"},
      {"threshold", "i2", true, refuse_value(kHkcu, kMouse, "MouseThreshold1"),
       "Failed to set mouse parameters"},
  };
  // A fresh fake for each case, with the executable path set as in the catalogue fixture.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.id + (c.enable ? " on, " : " off, ") + c.label + " refused");
    FakeSystem fake;
    System system = fake.system();
    fake.environment.set_executable_path(std::filesystem::path(kExe));
    c.refuse(fake.registry);
    EXPECT_THAT(apply_real_tweak(system, c.id, c.enable), Rejects(c.rejection));
  }
}

// Each refusal hits the first write of a multi-write row, yet every later write of that row is
// still attempted in order.
TEST_F(RealTweakTest, EveryWriteIsAttemptedAfterAnEarlierRefusal) {
  fake_.registry.fail(RegOp::SetValue, kHklm, kPrefetch, "EnablePrefetcher");
  fake_.registry.fail(RegOp::SetValue, kHkcu, kMouse, "MouseSpeed");
  fake_.registry.fail(RegOp::SetValue, kHkcu, kPersonalize, "AppsUseLightTheme");

  EXPECT_THAT(apply("f3", true), Rejects("Failed to set prefetch values"));
  EXPECT_THAT(apply("i2", true), Rejects("Failed to set mouse parameters"));
  EXPECT_THAT(apply("g8", true), Rejects("Failed to set theme"));

  EXPECT_THAT(attempted_names(),
              ElementsAre("EnablePrefetcher", "EnableSuperfetch", "MouseSpeed", "MouseThreshold1",
                          "MouseThreshold2", "AppsUseLightTheme", "SystemUsesLightTheme"));
  // Values after the refused one are still stored, here with the "on" value 0.
  EXPECT_EQ(fake_.registry.get_dword(kHklm, kPrefetch, "EnableSuperfetch"), 0u);
  EXPECT_EQ(fake_.registry.get_dword(kHkcu, kPersonalize, "SystemUsesLightTheme"), 0u);
  // The shell is still told and restarted.
  EXPECT_THAT(fake_.powershell.scripts(), ElementsAre(HasSubstr("Start-Process explorer.exe")));
}

// g2 resolves even though both of its first two writes are refused. Only the third write decides
// the result, and it still lands.
TEST_F(RealTweakTest, FullscreenHelperIgnoresItsFirstTwoWrites) {
  fake_.registry.fail(RegOp::SetValue, kHkcu, kGameConfigStore, "GameDVR_FSEBehavior");
  fake_.registry.fail(RegOp::SetValue, kHkcu, kGameConfigStore, "GameDVR_FSEBehaviorMode");
  EXPECT_THAT(apply("g2", true), Resolves("Applied: 1 -> 0"));
  EXPECT_EQ(fake_.registry.get_dword(kHkcu, kGameConfigStore, "GameDVR_DXGIHonorFSEWindowsCompatible"), 1u);
}

// A non-zero exit from the broadcast-and-restart script does not change g8's successful reply.
TEST_F(RealTweakTest, ThemeBroadcastFailureDoesNotFailTheSwitch) {
  fake_.powershell.reply_with(PowerShellReply::exit(1, "explorer would not start"));
  EXPECT_THAT(apply("g8", true), Resolves("Applied: light -> dark"));
}

// Every script-backed row, in both directions, against each runner failure.
TEST_F(RealTweakTest, ScriptRowsRejectWithTheRunnersMessage) {
  const std::vector<std::string> script_ids = {"g3",
                                               "g6",
                                               "g7",
                                               "f5",
                                               "n3",
                                               "n4",
                                               "m3",
                                               "m4",
                                               "rss",
                                               "ecn",
                                               "timestamps",
                                               "create_restore",
                                               "system_restore"};
  // A runner that cannot start gets its own text. Any non-zero exit gets one generic text, even
  // when the reply carries an error message.
  const std::vector<std::pair<PowerShellReply, std::string>> failures = {
      {PowerShellReply::cannot_start(), "Failed to run PowerShell"},
      {PowerShellReply::exit(1), "PowerShell command failed"},
      {PowerShellReply::exit(2, "Access is denied."), "PowerShell command failed"},
  };
  for (const auto& [reply, rejection] : failures) {
    for (const std::string& id : script_ids) {
      for (const bool enable : {true, false}) {
        SCOPED_TRACE(id + (enable ? " on -> " : " off -> ") + rejection);
        FakeSystem fake;
        System system = fake.system();
        fake.powershell.reply_with(reply);
        EXPECT_THAT(apply_real_tweak(system, id, enable), Rejects(rejection));
      }
    }
  }
}

// A zero exit code resolves the row even when the reply's text carries error-looking output, so
// only the exit status is checked.
TEST_F(RealTweakTest, ScriptOutputDoesNotDecideSuccess) {
  fake_.powershell.reply_with(PowerShellReply{"ERROR: something\n", "warning text", 0, std::nullopt});
  EXPECT_THAT(apply("n3", true), Resolves("Applied: normal -> disabled"));
  EXPECT_THAT(apply("system_restore", false), Resolves("Applied:  -> opened"));
}

}  // namespace
}  // namespace brimwell::test

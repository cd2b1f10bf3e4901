/*
 * Checks GPU vendor detection and the GPU profile switch against a fake PowerShell that answers
 * scripts from queued or fixed replies and records every script it is handed. Each case builds a
 * fresh FakeSystem and queues replies in the order the code under test runs its scripts. It then
 * compares the result with the recorded scripts. The vendor query comes first, and later scripts
 * are matched by substrings. The tables fix which vendor script ran, and in what order, without
 * fixing its whole text.
 */
#include "system/gpu_profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_system.h"
#include "platform/machine_queries.h"

namespace brimwell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Matching ignores case ("GEFORCE" is nvidia), and a name holding both a Radeon and an NVIDIA mark
// resolves to nvidia. Intel names, empty output, a non-zero exit and a process that cannot start
// all give "unknown" rather than an error.
TEST(DetectGpuVendor, NamesTheVendorOfTheFirstController) {
  const std::pair<PowerShellReply, std::string_view> cases[] = {
      {PowerShellReply::output("NVIDIA GeForce RTX 4070\r\n"), "nvidia"},
      {PowerShellReply::output("GEFORCE GTX 1060"), "nvidia"},
      {PowerShellReply::output("AMD Radeon RX 7800 XT"), "amd"},
      {PowerShellReply::output("Radeon(TM) Graphics"), "amd"},
      {PowerShellReply::output("Radeon with an NVIDIA bridge"), "nvidia"},
      {PowerShellReply::output("Intel(R) UHD Graphics 770"), "unknown"},
      {PowerShellReply::output(""), "unknown"},
      {PowerShellReply::exit(1), "unknown"},
      {PowerShellReply::cannot_start(), "unknown"},
  };
  for (const auto& [reply, vendor] : cases) {
    SCOPED_TRACE(reply.stdout_bytes);
    FakeSystem fake;
    fake.powershell.reply_with(reply);
    System system = fake.system();
    EXPECT_EQ(detect_gpu_vendor(system), vendor);
    // Exactly one script runs, the shared query constant, even when its reply is a failure, so
    // detection never retries or sends a second query.
    EXPECT_EQ(fake.powershell.scripts(), std::vector<std::string>{std::string(kVideoControllerNameQuery)});
  }
}

// One row of the profile table. controller answers the vendor query, check is queued only when
// enable is set, and profile answers the vendor script itself. answer is the success text when ok
// is true and the error text when it is false.
struct ProfileCase {
  const char* name;
  const char* controller;
  bool enable;
  PowerShellReply check;  // answer of the vendor's software check
  PowerShellReply profile;
  std::vector<std::string> scripts;  // the marks of the scripts run after the vendor query
  std::string answer;
  bool ok;
};

// When enabling, the check must answer exactly "yes" after trimming: "yes\r\n" passes and "yes
// please" does not. A failed or negative check gives the vendor's NOT_INSTALLED error, and only
// the check's mark is recorded. An unknown vendor runs nothing after the query in either
// direction.
TEST(ApplyGpuProfile, ChecksTheSoftwareOnlyWhenEnablingAndRunsTheVendorScript) {
  const PowerShellReply yes = PowerShellReply::output("yes\r\n");
  const PowerShellReply fine = PowerShellReply::output("applied");
  const ProfileCase cases[] = {
      {"nvidia on",
       "NVIDIA GeForce RTX 3080",
       true,
       yes,
       fine,
       {"NVSMI", "PerfLevelSrc' -Value 0x2222"},
       "GPU profile: performance",
       true},
      {"amd on",
       "AMD Radeon RX 6600",
       true,
       yes,
       fine,
       {"RadeonSoftware.exe", "EnableUlps_NA' -Value '0'"},
       "GPU profile: performance",
       true},
      {"nvidia off skips the check",
       "NVIDIA GeForce RTX 3080",
       false,
       PowerShellReply::output("no"),
       fine,
       {"PerfLevelSrc' -Value 0x3322"},
       "GPU profile: default",
       true},
      {"amd off", "Radeon", false, yes, fine, {"EnableUlps' -Value 1"}, "GPU profile: default", true},
      {"nvidia without tools",
       "GeForce",
       true,
       PowerShellReply::output("no"),
       fine,
       {"NVSMI"},
       "NVIDIA_NOT_INSTALLED",
       false},
      {"amd check fails",
       "Radeon",
       true,
       PowerShellReply::exit(1),
       fine,
       {"RadeonSoftware.exe"},
       "AMD_NOT_INSTALLED",
       false},
      {"answer must be exactly yes",
       "GeForce",
       true,
       PowerShellReply::output("yes please"),
       fine,
       {"NVSMI"},
       "NVIDIA_NOT_INSTALLED",
       false},
      {"unknown on", "Intel Arc", true, yes, fine, {}, "NO_GPU_DETECTED", false},
      {"unknown off", "Intel Arc", false, yes, fine, {}, "NO_GPU_DETECTED", false},
      {"profile script fails",
       "GeForce",
       true,
       yes,
       PowerShellReply::exit(1),
       {"NVSMI", "PowerMizerEnable"},
       "PowerShell command failed",
       false},
      {"profile script cannot start",
       "Radeon",
       false,
       yes,
       PowerShellReply::cannot_start(),
       {"DisableDMACopy"},
       "Failed to run PowerShell",
       false},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    // Replies are consumed in queue order. The check reply is queued only for enabling rows,
    // because for disabling rows it would be handed to the profile script instead.
    fake.powershell.queue({PowerShellReply::output(c.controller)});
    if (c.enable) fake.powershell.queue(c.check);
    fake.powershell.queue(c.profile);
    System system = fake.system();
    const auto result = apply_gpu_profile(system, c.enable);
    EXPECT_EQ(result.has_value(), c.ok);
    EXPECT_EQ(result ? *result : result.error(), c.answer);
    const auto scripts = fake.powershell.scripts();
    // The extra script is the vendor query at index 0. ASSERT leaves the whole test, not just this
    // row, which keeps the indexed reads below in range.
    ASSERT_EQ(scripts.size(), c.scripts.size() + 1);
    for (std::size_t i = 0; i < c.scripts.size(); ++i) EXPECT_THAT(scripts[i + 1], HasSubstr(c.scripts[i]));
  }
}

// Disabling GeForce removes PowerMizerLevelAC rather than writing a default, and it never touches
// HKCU. Enabling creates the per-user key only when it is missing, so existing values under it
// stay. The absent lists keep each vendor's script free of the other vendor's names.
TEST(ApplyGpuProfile, ScriptsTouchOnlyTheirVendorsValuesAndKeepExistingUserKeys) {
  const std::string adapter0 =
      R"($adapter = 'HKLM:\SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}\0000')";
  struct Case {
    const char* controller;
    bool enable;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"GeForce",
       true,
       {adapter0, "if (Test-Path $adapter) {", "'PowerMizerLevelAC' -Value 1 -ErrorAction SilentlyContinue",
        R"($tweak = 'HKCU:\SOFTWARE\NVIDIA Corporation\Global\NVTweak')",
        "if (-not (Test-Path $tweak)) { New-Item -Path $tweak -Force | Out-Null }",
        "-Name 'Gestalt' -Value 1", "-Name 'OptimizeForComputePerformance' -Value 1",
        "Write-Output \"applied\""},
       {"AMD", "EnableUlps"}},
      {"GeForce",
       false,
       {adapter0,
        "Remove-ItemProperty -Path $adapter -Name 'PowerMizerLevelAC' -ErrorAction SilentlyContinue",
        "Write-Output \"reverted\""},
       {"Gestalt", "New-Item", "HKCU:"}},
      {"Radeon",
       true,
       {adapter0, R"(\0001')", "-Name 'DisableDMACopy' -Value 1", R"($cn = 'HKCU:\SOFTWARE\AMD\CN')",
        "if (-not (Test-Path $cn)) { New-Item -Path $cn -Force | Out-Null }", "-Name 'AutoUpdate' -Value 0"},
       {"NVIDIA", "PowerMizer"}},
      {"Radeon",
       false,
       {adapter0, "-Name 'EnableUlps' -Value 1",
        "Remove-ItemProperty -Path $adapter -Name 'PP_SclkDeepSleepDisable' -ErrorAction SilentlyContinue"},
       {"EnableUlps_NA", "AutoUpdate", R"(\0001')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.controller) + (c.enable ? " on" : " off"));
    FakeSystem fake;
    fake.powershell.queue(PowerShellReply::output(c.controller));
    // After the queued controller name, every later script gets "yes". That covers the software
    // check and the profile script, whose success value this test does not inspect.
    fake.powershell.reply_with(PowerShellReply::output("yes"));
    System system = fake.system();
    ASSERT_TRUE(apply_gpu_profile(system, c.enable).has_value());
    const std::string script = fake.powershell.last_script();
    for (const std::string& part : c.present) EXPECT_THAT(script, HasSubstr(part));
    for (const std::string& part : c.absent) EXPECT_THAT(script, Not(HasSubstr(part)));
  }
}

}  // namespace
}  // namespace brimwell

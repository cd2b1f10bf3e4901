/*
 * Detects the graphics vendor from the first video controller's name, then runs one of four fixed
 * PowerShell scripts that set or remove that vendor's driver values in the registry. Enabling
 * first checks that the vendor's software is installed; reverting does not. set_gpu_profile
 * reports a TweakOutcome, and apply_gpu_profile turns it into the command's text or failure.
 */
#include "system/gpu_profile.h"

#include <string>

#include "platform/machine_queries.h"
#include "system/powershell.h"

namespace brimwell {
namespace {

// A key under HKCU is created only when it is missing: New-Item -Force over an existing registry key
// replaces it, and the vendor's other values in it would be lost.
constexpr std::string_view kNvidiaApply =
    R"ps($adapter = 'HKLM:\SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}\0000'
if (Test-Path $adapter) {
  Set-ItemProperty -Path $adapter -Name 'PerfLevelSrc' -Value 0x2222 -ErrorAction SilentlyContinue
  Set-ItemProperty -Path $adapter -Name 'PowerMizerEnable' -Value 1 -ErrorAction SilentlyContinue
  Set-ItemProperty -Path $adapter -Name 'PowerMizerLevel' -Value 1 -ErrorAction SilentlyContinue
  Set-ItemProperty -Path $adapter -Name 'PowerMizerLevelAC' -Value 1 -ErrorAction SilentlyContinue
}
$tweak = 'HKCU:\SOFTWARE\NVIDIA Corporation\Global\NVTweak'
if (-not (Test-Path $tweak)) { New-Item -Path $tweak -Force | Out-Null }
Set-ItemProperty -Path $tweak -Name 'Gestalt' -Value 1 -ErrorAction SilentlyContinue
$policies = 'HKCU:\SOFTWARE\NVIDIA Corporation\Global\NvCplApi\Policies'
if (-not (Test-Path $policies)) { New-Item -Path $policies -Force | Out-Null }
Set-ItemProperty -Path $policies -Name 'OptimizeForComputePerformance' -Value 1 -ErrorAction SilentlyContinue
Write-Output "applied")ps";

// Only the adapter key 0000 is touched: PerfLevelSrc is set back and the three PowerMizer values
// removed, while the values the apply script wrote under HKCU stay.
constexpr std::string_view kNvidiaRevert =
    R"ps($adapter = 'HKLM:\SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}\0000'
if (Test-Path $adapter) {
  Set-ItemProperty -Path $adapter -Name 'PerfLevelSrc' -Value 0x3322 -ErrorAction SilentlyContinue
  Remove-ItemProperty -Path $adapter -Name 'PowerMizerEnable' -ErrorAction SilentlyContinue
  Remove-ItemProperty -Path $adapter -Name 'PowerMizerLevel' -ErrorAction SilentlyContinue
  Remove-ItemProperty -Path $adapter -Name 'PowerMizerLevelAC' -ErrorAction SilentlyContinue
}
Write-Output "reverted")ps";

// Writes to both adapter keys 0000 and 0001, the second with fewer values, and creates the HKCU
// key only when it is missing; every write uses SilentlyContinue, so an absent key or refused
// value does not fail the script.
constexpr std::string_view kAmdApply =
    R"ps($adapter = 'HKLM:\SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}\0000'
if (Test-Path $adapter) {
  Set-ItemProperty -Path $adapter -Name 'EnableUlps' -Value 0 -ErrorAction SilentlyContinue
  Set-ItemProperty -Path $adapter -Name 'EnableUlps_NA' -Value '0' -ErrorAction SilentlyContinue
  Set-ItemProperty -Path $adapter -Name 'PP_SclkDeepSleepDisable' -Value 1 -ErrorAction SilentlyContinue
  Set-ItemProperty -Path $adapter -Name 'DisableDMACopy' -Value 1 -ErrorAction SilentlyContinue
}
$second = 'HKLM:\SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}\0001'
if (Test-Path $second) {
  Set-ItemProperty -Path $second -Name 'EnableUlps' -Value 0 -ErrorAction SilentlyContinue
  Set-ItemProperty -Path $second -Name 'PP_SclkDeepSleepDisable' -Value 1 -ErrorAction SilentlyContinue
}
$cn = 'HKCU:\SOFTWARE\AMD\CN'
if (-not (Test-Path $cn)) { New-Item -Path $cn -Force | Out-Null }
Set-ItemProperty -Path $cn -Name 'AutoUpdate' -Value 0 -ErrorAction SilentlyContinue
Write-Output "applied")ps";

// Like the NVIDIA revert, only key 0000 is changed, and the 0001 and HKCU values stay.
constexpr std::string_view kAmdRevert =
    R"ps($adapter = 'HKLM:\SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}\0000'
if (Test-Path $adapter) {
  Set-ItemProperty -Path $adapter -Name 'EnableUlps' -Value 1 -ErrorAction SilentlyContinue
  Remove-ItemProperty -Path $adapter -Name 'PP_SclkDeepSleepDisable' -ErrorAction SilentlyContinue
  Remove-ItemProperty -Path $adapter -Name 'DisableDMACopy' -ErrorAction SilentlyContinue
}
Write-Output "reverted")ps";

// `lower` must already be lower case and `word` written in lower case, as every caller here passes
// it.
bool lower_contains(const std::string& lower, std::string_view word) {
  return lower.find(word) != std::string::npos;
}

// Only ASCII letters matter to the vendor words, so a byte-wise lower case is enough.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    // Bytes of multi-byte UTF-8 sequences are all 0x80 or above and pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string_view detect_gpu_vendor(System& system) {
  auto name = run_powershell(system, kVideoControllerNameQuery);
  if (!name) return "unknown";
  const std::string lower = ascii_lower(std::move(*name));
  // NVIDIA words are checked first, so a name holding both vendors' words gives "nvidia".
  if (lower_contains(lower, "nvidia") || lower_contains(lower, "geforce")) return "nvidia";
  if (lower_contains(lower, "amd") || lower_contains(lower, "radeon")) return "amd";
  return "unknown";
}

TweakOutcome set_gpu_profile(System& system, bool enable) {
  const std::string_view vendor = detect_gpu_vendor(system);
  // The vendor is detected again on every call, so no state is kept between calls.
  if (vendor == "unknown") return TweakOutcome::failed("NO_GPU_DETECTED");
  const bool nvidia = vendor == "nvidia";
  if (enable) {
    auto installed = run_powershell(system, nvidia ? kNvidiaSoftwareQuery : kAmdSoftwareQuery);
    // The query's output must be exactly "yes"; a failed query counts as not installed.
    if (!installed || *installed != "yes") {
      return TweakOutcome::failed(nvidia ? "NVIDIA_NOT_INSTALLED" : "AMD_NOT_INSTALLED");
    }
  }
  const std::string_view script =
      nvidia ? (enable ? kNvidiaApply : kNvidiaRevert) : (enable ? kAmdApply : kAmdRevert);
  // Only a PowerShell failure is reported; the script's "applied" or "reverted" output is not
  // checked.
  auto ran = run_powershell(system, script);
  if (!ran) return TweakOutcome::failed(std::move(ran).error().message);
  // The old and new profile names: enabling goes from "default" to "performance", disabling back.
  return TweakOutcome::done(enable ? "default" : "performance", enable ? "performance" : "default");
}

Expected<std::string, std::string> apply_gpu_profile(System& system, bool enable) {
  TweakOutcome outcome = set_gpu_profile(system, enable);
  // A failed outcome without error text is reported as "Unknown error".
  if (!outcome.success) return unexpected(outcome.error.value_or("Unknown error"));
  return "GPU profile: " + outcome.new_value;
}

}  // namespace brimwell

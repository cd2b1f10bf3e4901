#pragma once
// The graphics card's vendor and its driver profile (performance or the vendor's default).
#include <string>
#include <string_view>

#include "platform/system.h"
#include "support/expected.h"
#include "system/tweak_outcome.h"

namespace brimwell {

// "nvidia", "amd" or "unknown", from the name of the first video controller; never fails (a failed
// query gives "unknown"). A name with words of both vendors counts as nvidia.
std::string_view detect_gpu_vendor(System& system);

// Switches the detected vendor's driver values: the performance profile (after checking that the
// vendor's software is installed) or back to the default.
TweakOutcome set_gpu_profile(System& system, bool enable);

// The command body: "GPU profile: performance" / "GPU profile: default", or the failure text
// ("NO_GPU_DETECTED", "NVIDIA_NOT_INSTALLED", "AMD_NOT_INSTALLED", a PowerShell failure's message).
Expected<std::string, std::string> apply_gpu_profile(System& system, bool enable);

}  // namespace brimwell

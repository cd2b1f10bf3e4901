#pragma once
// The start-at-sign-in entry (tweak id startup). The program asks for administrator rights in its
// manifest, and Windows starts no such program from a Run value or the Startup folder while UAC is
// on: the entry is a scheduled task instead, run at the user's logon with the highest rights, which
// starts it elevated without a prompt.
#include <string>

#include "platform/system.h"
#include "system/tweak_outcome.h"

namespace brimwell {

inline constexpr std::string_view kStartupTaskName = "Brimwell";

// The script that registers the logon task for `executable`, replacing any older task of that name.
std::string startup_task_script(std::string_view executable);
// The script that removes the task; a missing task is no error.
std::string_view startup_task_removal_script();

// On: registers the task for the running executable ("disabled" -> "enabled"); a path that cannot be
// determined fails before anything is written. Off: removes the task and the Run value an earlier
// version wrote; never fails ("enabled" -> "disabled").
TweakOutcome set_startup_entry(System& system, bool enable);

}  // namespace brimwell

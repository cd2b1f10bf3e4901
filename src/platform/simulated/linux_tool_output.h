#pragma once
// The output of the Linux ping (iputils) and traceroute, rewritten line by line into the form the
// Windows ping and tracert print, so the readers of that form get a Linux run's real figures. The
// measured times keep the digits Linux printed ("time=0.049ms"). Lines of no known form (another
// language, warnings) pass through unchanged and so read as no figures at all, as on Windows.
#include <string_view>

#include "platform/process.h"

namespace brimwell {

// `target` is the host the run was asked for (named in the "could not find host" answer).
ProcessOutput windows_ping_output(const ProcessOutput& linux_output, std::string_view target);
ProcessOutput windows_tracert_output(const ProcessOutput& linux_output, std::string_view target);

}  // namespace brimwell

#pragma once
// What start-up hands the window host, the same on every platform: the run's invoke key from the
// system's random source and the command table over the platform's ports.
#include "host/host_options.h"
#include "platform/system.h"

namespace brimwell {

// `system` lives as long as the process: the command bodies keep it.
HostOptions make_host_options(System& system, bool automation);

}  // namespace brimwell

#pragma once
#include "app/startup_options.h"

namespace brimwell {

// Builds the application and runs the window's event loop; the process ends when the window closes.
[[noreturn]] void run_application(const StartupOptions& options);

}  // namespace brimwell

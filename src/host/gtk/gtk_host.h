#pragma once
// The desktop shell on GTK 3 + WebKitGTK: one frameless window, the page served from the embedded
// assets on the app's own scheme, and the command channel.
#include <string>

#include "host/app_context.h"
#include "host/host_options.h"

namespace brimwell {

// Opens the window and runs the main loop on the calling thread. When the window has closed the process
// exits at once with code 0; a failure to start the shell is fatal.
[[noreturn]] void run_gtk_host(const AppContext& context, HostOptions options);

}  // namespace brimwell

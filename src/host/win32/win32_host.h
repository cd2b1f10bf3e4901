#pragma once
// The desktop shell on Windows: one frameless window with WebView2 (src/host/win32/win32_shell.h).
#include "host/app_context.h"
#include "host/host_options.h"

namespace brimwell {

// Opens the window and runs its messages on the calling thread. When the window has closed the
// process exits with code 0. Without the WebView2 runtime, or when the web view cannot be created, a
// message box and a line on standard error say so, and the process exits with code 1.
[[noreturn]] void run_win32_host(const AppContext& context, HostOptions options);

}  // namespace brimwell

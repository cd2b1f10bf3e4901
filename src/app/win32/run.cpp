#include "app/run.h"

#include <windows.h>

#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/host_setup.h"
#include "app/startup_options.h"
#include "host/win32/win32_host.h"
#include "platform/windows_platform.h"
#include "support/fatal.h"
#include "support/win32/wide_text.h"

namespace brimwell {

namespace {

constexpr SIZE_T kConfigStackBytes = 8 * 1024 * 1024;

struct ConfigJob {
  std::optional<AppContext> context;
};

// Building the configuration needs more stack than a default thread has: it runs on a thread whose
// 8 MiB are reserved, not committed, and the main thread waits for it.
AppContext build_context_on_large_stack() {
  ConfigJob job;
  HANDLE thread = ::CreateThread(
      nullptr, kConfigStackBytes,
      [](void* data) -> DWORD {
        set_thread_label("config");
        static_cast<ConfigJob*>(data)->context = build_app_context(embedded_assets());
        return 0;
      },
      &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) fatal("unable to create thread with 8MiB stack: " + system_error_text(::GetLastError()));
  if (::WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0)
    fatal("failed to join on thread: " + system_error_text(::GetLastError()));
  ::CloseHandle(thread);
  if (!job.context) fatal("the application configuration was not built");
  return std::move(*job.context);
}

}  // namespace

void run_application(const StartupOptions& options) {
  install_fatal_terminate_handler();
  set_thread_label("main");

  // Lives as long as the process: the worker pool and the ports are never torn down.
  auto* platform = new WindowsPlatform();
  auto* system = new System(platform->system());
  HostOptions host = make_host_options(*system, options.automation);

  const AppContext context = build_context_on_large_stack();
  run_win32_host(context, std::move(host));
}

}  // namespace brimwell

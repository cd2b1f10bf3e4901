#include "app/run.h"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/host_setup.h"
#include "app/startup_options.h"
#include "host/gtk/gtk_host.h"
#include "platform/linux_platform.h"
#include "platform/simulated/simulated_console_tools.h"
#include "support/fatal.h"

namespace brimwell {

namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

struct ConfigJob {
  std::optional<AppContext> context;
};

// Building the configuration needs more stack than a default thread has, so it runs on a thread of its
// own and the main thread waits for it.
AppContext build_context_on_large_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStackBytes);
  ConfigJob job;
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "config");
        static_cast<ConfigJob*>(data)->context = build_app_context(embedded_assets());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (created != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
  if (const int joined = pthread_join(thread, nullptr); joined != 0)
    fatal(std::string("failed to join on thread: ") + std::strerror(joined));
  if (!job.context) fatal("the application configuration was not built");
  return std::move(*job.context);
}

}  // namespace

void run_application(const StartupOptions& options) {
  install_fatal_terminate_handler();
  set_thread_label("main");

  // Lives as long as the process: the worker pool and the ports are never torn down.
  auto* platform = new LinuxPlatform(simulate_console_tools);
  auto* system = new System(platform->system());
  HostOptions host = make_host_options(*system, options.automation);

  const AppContext context = build_context_on_large_stack();
  run_gtk_host(context, std::move(host));
}

}  // namespace brimwell

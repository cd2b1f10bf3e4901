#include "host/win32/win32_host.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>

#include "host/win32/win32_shell.h"
#include "support/fatal.h"
#include "support/win32/wide_text.h"

namespace brimwell {

namespace {

// A start-up the user can mend (install the runtime) ends plainly, not through the fatal path.
[[noreturn]] void exit_unable_to_start(const std::string& text) {
  std::fprintf(stderr, "[host] %s\n", text.c_str());
  std::fflush(nullptr);
  const std::wstring wide = widen(text);
  ::MessageBoxW(nullptr, wide.c_str(), L"Brimwell", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  ::ExitProcess(1);
}

}  // namespace

void run_win32_host(const AppContext& context, HostOptions options) {
  // WebView2 calls back on this thread, which must be a single-threaded apartment.
  if (const HRESULT r = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(r))
    fatal("running the application failed: cannot enter a single-threaded apartment: " +
          system_message(static_cast<unsigned long>(r)));
  auto* shell = new Win32Shell(context, std::move(options));  // lives until the process ends
  if (std::string error = shell->start(); !error.empty()) exit_unable_to_start(error);
  const int code = shell->run();
  if (code != 0) exit_unable_to_start(shell->failure());
  // When the window has closed the process ends at once: no static destructors, workers not joined.
  std::fflush(nullptr);
  ::ExitProcess(0);
}

}  // namespace brimwell

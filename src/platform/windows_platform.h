#pragma once
// The platform of a Windows run: the registry API, processes through CreateProcessW, the known
// folders, BCryptGenRandom, WinHTTP and the file system without following reparse points.
#include "platform/posix/system_clock.h"
#include "platform/system.h"
#include "platform/win32/win32_environment.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_powershell.h"
#include "platform/win32/win32_process_runner.h"
#include "platform/win32/win32_random.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/winhttp_client.h"

namespace brimwell {

class WindowsPlatform {
 public:
  WindowsPlatform() : powershell_(processes_) {}
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  // The ports, valid while this object lives.
  System system() {
    return System{registry_, processes_, powershell_, environment_, http_, clock_, sleeper_, random_, files_};
  }

 private:
  Win32Environment environment_;
  SystemClock clock_;
  ThreadSleeper sleeper_;
  Win32Random random_;
  WinHttpClient http_;
  Win32ProcessRunner processes_;
  Win32Registry registry_;
  Win32PowerShell powershell_;
  Win32FileSystem files_;
};

}  // namespace brimwell

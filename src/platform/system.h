#pragma once
// Every port a command body may use, handed to it by reference. Production builds one at start-up;
// tests build one from fakes. No body reaches the platform any other way.
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/registry.h"

namespace brimwell {

struct System {
  Registry& registry;
  ProcessRunner& processes;
  PowerShellHost& powershell;
  Environment& environment;
  Http& http;
  Clock& clock;
  Sleeper& sleeper;
  Random& random;
  FileSystem& files;
};

}  // namespace brimwell

#pragma once
// What start-up hands the window host, whichever host the build has.
#include <string>

#include "commands/invocation.h"

namespace brimwell {

struct HostOptions {
  std::string invoke_key;
  CommandHandler commands;
  // Lets a test driver reach the window (the test build only, started with --automation).
  bool automation = false;
};

}  // namespace brimwell

#pragma once
#include <string_view>

namespace brimwell {

// The program reads no arguments; only the test build honours --automation.
struct StartupOptions {
  bool automation = false;
};

inline StartupOptions read_startup_options(int argc, char** argv, bool automation_allowed) {
  StartupOptions options;
  for (int i = 1; i < argc; ++i)
    if (automation_allowed && std::string_view(argv[i]) == "--automation") options.automation = true;
  return options;
}

}  // namespace brimwell

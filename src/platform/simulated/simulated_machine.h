#pragma once
// The machine a Linux run pretends to be, for the read-only queries of the system actions (see
// platform/machine_queries.h). It is described in simulated-machine.json beside the simulated
// registry, written with these defaults when missing:
//   {
//     "adapters": [{"name": "Ethernet", "status": "Up"}],
//     "gpus": [{"name": "NVIDIA GeForce RTX 3060", "vendor_software_installed": true}],
//     "display_mode": {"width": 1920, "height": 1080},
//     "foreground_fullscreen": false
//   }
// The file is read for every query, so an edit takes effect at once. Nothing the simulation does
// changes it: a script that switches the display mode leaves "display_mode" as it is.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/machine_queries.h"

namespace brimwell {

class SimulatedMachine {
 public:
  using DiagnosticSink = std::function<void(std::string_view line)>;

  // Writes the defaults when the file is missing. The sink receives one line whenever the file cannot
  // be used (it is then left as it is and the defaults answer).
  SimulatedMachine(std::filesystem::path file, DiagnosticSink sink);

  // What the query prints on this machine (no line break).
  std::string answer(MachineQuery query);

  static std::string_view default_description();

 private:
  std::string description_text();

  std::filesystem::path file_;
  DiagnosticSink sink_;
  std::mutex mutex_;
};

}  // namespace brimwell

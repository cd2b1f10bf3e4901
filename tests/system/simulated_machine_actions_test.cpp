// The system actions against the simulated Windows of a Linux run: its machine description lets
// their success paths be seen without Windows.
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "platform/simulated/simulated_powershell.h"
#include "system/dns_servers.h"
#include "system/gpu_profile.h"
#include "system/resolution_monitor.h"

namespace brimwell {
namespace {

TEST(SimulatedMachineActions, TheQueriesOfTheActionsAreAnsweredFromTheDescription) {
  TempFolder folder;
  FakeSystem fake;
  SimulatedPowerShell powershell(
      folder / "simulated-powershell.log", fake.clock, [](std::string_view) {},
      folder / "simulated-machine.json");
  System system{fake.registry, fake.processes, powershell,  fake.environment, fake.http,
                fake.clock,    fake.sleeper,   fake.random, fake.files};
  EXPECT_EQ(*set_dns_servers(system, "1.1.1.1", "1.0.0.1"), "DNS set to 1.1.1.1, 1.0.0.1");
  EXPECT_EQ(detect_gpu_vendor(system), "nvidia");
  EXPECT_EQ(*apply_gpu_profile(system, true), "GPU profile: performance");

  std::ofstream(folder / "simulated-machine.json")
      << R"({"adapters": [], "gpus": [{"name": "Radeon", "vendor_software_installed": false}]})";
  EXPECT_EQ(set_dns_servers(system, "1.1.1.1", "1.0.0.1").error(), "No active network adapter found");
  EXPECT_EQ(apply_gpu_profile(system, true).error(), "AMD_NOT_INSTALLED");
  EXPECT_EQ(*apply_gpu_profile(system, false), "GPU profile: default");
}

}  // namespace
}  // namespace brimwell

// The system actions against the simulated Windows of a Linux run: its machine description lets
// their success paths be seen without Windows.
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_system.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_folder.h"
#include "platform/linux_platform.h"
#include "platform/reg_value.h"
#include "platform/simulated/simulated_powershell.h"
#include "platform/simulated/simulated_registry.h"
#include "system/dns_servers.h"
#include "system/gpu_profile.h"
#include "system/real_tweaks.h"
#include "system/resolution_monitor.h"

namespace brimwell {
namespace {

std::string apply(System& system, std::string_view id, bool enable) {
  auto reply = apply_real_tweak(system, id, enable);
  return reply ? reply.value() : "rejected: " + reply.error();
}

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

// A fresh data folder's simulated registry has one network interface, so the Nagle rows (n1 and the
// games' network rows) switch it on and off like on Windows.
TEST(SimulatedMachineActions, TheNagleRowsWriteTheOneInterfaceOfAFreshDataFolder) {
  TempFolder folder;
  ScopedEnv app_data("APPDATA", folder.path().string());
  const std::string interface_key =
      std::string(kSimulatedInterfacesKey) + "\\" + std::string(kSimulatedInterfaceName);
  const auto value = [&](System& system, const char* name) {
    const auto read = system.registry.query_value(Hive::LocalMachine, interface_key, name);
    return read ? dword_of(*read) : std::nullopt;
  };
  {
    LinuxPlatform platform;
    System system = platform.system();
    ASSERT_EQ(system.registry.enum_subkeys(Hive::LocalMachine, kSimulatedInterfacesKey).value(),
              std::vector<std::string>{std::string(kSimulatedInterfaceName)});
    for (const char* id : {"n1", "r6_network", "ow_network", "rl_network", "val_network", "cs2_network",
                           "rbx_network", "cod_network", "lol_network"}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(apply(system, id, true), "Applied: 0 -> 1");
      EXPECT_EQ(value(system, "TcpNoDelay"), 1u);
      EXPECT_EQ(value(system, "TcpAckFrequency"), 1u);
      EXPECT_EQ(apply(system, id, false), "Applied: 0 -> 0");
      EXPECT_EQ(value(system, "TcpNoDelay"), 0u);
      EXPECT_EQ(value(system, "TcpAckFrequency"), 0u);
    }
    EXPECT_EQ(apply(system, "n1", true), "Applied: 0 -> 1");
  }
  // The next start keeps what the last one wrote.
  LinuxPlatform again;
  System system = again.system();
  EXPECT_EQ(value(system, "TcpNoDelay"), 1u);
}

// The interface is put in only where the interfaces key is missing: an edited file keeps its own.
TEST(SimulatedMachineActions, AnEditedInterfacesKeyIsLeftAsTheUserMadeIt) {
  TempFolder folder;
  ScopedEnv app_data("APPDATA", folder.path().string());
  {
    SimulatedRegistry registry(folder / "brimwell" / "simulated-registry.json");
    ASSERT_TRUE(registry.create_key(Hive::LocalMachine, kSimulatedInterfacesKey));
  }
  LinuxPlatform platform;
  System system = platform.system();
  EXPECT_EQ(apply(system, "n1", true), "rejected: Unknown error");
}

}  // namespace
}  // namespace brimwell

/*
 * Checks that LinuxPlatform keeps a simulated Windows under APPDATA/brimwell. Registry changes are
 * saved to a JSON file there, PowerShell scripts are logged and announced on stderr without being
 * run, and the temporary folders sit below simulated-windows. Console processes run for real, and
 * a factory given to the constructor can wrap the real runner. An APPDATA that is relative or not
 * valid UTF-8 gives no simulation folder, and registry writes then fail.
 */
#include "platform/linux_platform.h"

#include <gtest/gtest.h>

#include "fakes/fake_process.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_folder.h"
#include "platform/reg_value.h"

namespace brimwell {
namespace {

TEST(LinuxPlatform, KeepsTheSimulatedWindowsInTheApplicationDataFolder) {
  TempFolder folder;
  // The simulation folder comes from APPDATA, so pointing it at a temporary folder keeps the
  // test's files there.
  ScopedEnv app_data("APPDATA", folder.path().string());
  LinuxPlatform platform;
  System system = platform.system();
  ASSERT_EQ(platform.simulation_folder(), folder / "brimwell");

  ASSERT_TRUE(system.registry.create_key(Hive::CurrentUser, "Software\\Brimwell").has_value());
  ASSERT_TRUE(system.registry.set_value(Hive::CurrentUser, "Software\\Brimwell", "V", make_dword_value(1)));
  // The registry file exists right after the first set, so changes are saved as they happen.
  EXPECT_TRUE(std::filesystem::exists(folder / "brimwell" / "simulated-registry.json"));

  // Stderr is captured because the simulated run reports there that the script was not executed.
  testing::internal::CaptureStderr();
  const auto ran = system.powershell.run_script("Get-Date");
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ran.has_value());
  EXPECT_TRUE(std::filesystem::exists(folder / "brimwell" / "simulated-powershell.log"));
  EXPECT_EQ(diagnostics, "[simulated] PowerShell script recorded, not run: Get-Date\n");

  // The console tools run for real.
  const auto echoed = system.processes.run({"sh", {"-c", "echo real"}, false});
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(echoed->stdout_bytes, "real\n");
  // The environment reads APPDATA as it was set, so it agrees with the simulation folder.
  EXPECT_EQ(system.environment.variable("APPDATA"), folder.path().string());
}

// The simulated Windows follows the stores' rule: an APPDATA that is relative or not UTF-8 names no
// data folder, so nothing is written below the working folder or a folder the stores would refuse.
TEST(LinuxPlatform, SimulatedWindowsTakesTheDataFolderByTheStoresRule) {
  TempFolder folder;
  for (const std::string& value :
       {std::string("relative/appdata"), std::string("./x"), folder.path().string() + "/caf\xE9"}) {
    ScopedEnv app_data("APPDATA", value);
    LinuxPlatform platform;
    EXPECT_EQ(platform.simulation_folder(), std::nullopt) << value;
    System system = platform.system();
    // Without a simulation folder the registry has nowhere to save, so it refuses the change.
    EXPECT_FALSE(system.registry.create_key(Hive::CurrentUser, "Software\\Brimwell").has_value()) << value;
  }
  // These check that nothing was created relative to the working folder.
  EXPECT_FALSE(std::filesystem::exists("relative"));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(LinuxPlatform, HandsTheRealRunnerToTheProcessAdapter) {
  TempFolder folder;
  ScopedEnv app_data("APPDATA", folder.path().string());
  ProcessRunner* given = nullptr;
  FakeProcessRunner* adapter = nullptr;
  // The factory gets the real runner by reference, and the object it returns becomes
  // system.processes.
  LinuxPlatform platform([&](ProcessRunner& linux_runner) {
    given = &linux_runner;
    auto fake = std::make_unique<FakeProcessRunner>();
    fake->set_output("ping", "Reply from 127.0.0.1: bytes=32 time<1ms TTL=64\r\n");
    adapter = fake.get();
    return fake;
  });
  System system = platform.system();
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(&system.processes, adapter);
  const auto ping = system.processes.run({"ping", {"127.0.0.1"}, false});
  ASSERT_TRUE(ping.has_value());
  EXPECT_EQ(adapter->requests().size(), 1u);
  // The runner handed over is the real one.
  EXPECT_TRUE(given->run({"sh", {"-c", "exit 3"}, false}).has_value());
}

TEST(LinuxPlatform, TheTemporaryFoldersAreThoseOfTheSimulatedWindows) {
  TempFolder folder;
  ScopedEnv app_data("APPDATA", folder.path().string());
  LinuxPlatform platform;
  System system = platform.system();
  EXPECT_EQ(system.files.user_temp_folder(), folder / "brimwell" / "simulated-windows" / "Temp");
  EXPECT_EQ(system.files.windows_temp_folder(),
            folder / "brimwell" / "simulated-windows" / "Windows" / "Temp");
}

}  // namespace
}  // namespace brimwell

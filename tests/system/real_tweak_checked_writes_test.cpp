// The places where a switch would otherwise report something that did not happen: unchecked writes,
// an unusable start-up entry, and a System Restore point Windows silently skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "real_tweak_fixture.h"
#include "system/powershell.h"
#include "system/real_tweaks.h"
#include "system/startup_entry.h"

namespace brimwell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One row. Each name in refused has its SetValue failed under hive and key. attempted lists every
// SetValue the tweak must still try, in order.
struct CheckedWriteCase {
  std::string id;
  bool enable;
  Hive hive;
  std::string key;
  std::vector<std::string> refused;  // value names whose writes fail
  std::string rejection;
  std::vector<std::string> attempted;
};

// A refusal does not stop the row: every write is still tried, and the reply carries the first
// refusal's message. With all three f6 values refused, the first is GPU Priority, so the text
// includes the rights hint. When only Scheduling Category fails, it is the text writer's message.
// For i2 off with MouseSpeed refused, both thresholds are still attempted.
TEST_F(RealTweakTest, MultiWriteRowsRejectWithTheFirstRefusalAfterTryingEveryWrite) {
  const std::vector<CheckedWriteCase> cases = {
      {"f6",
       true,
       kHklm,
       kGamesTask,
       {"GPU Priority", "Priority", "Scheduling Category"},
       "Failed to write registry value (run as admin)",
       {"GPU Priority", "Priority", "Scheduling Category"}},
      {"f6",
       false,
       kHklm,
       kGamesTask,
       {"Priority"},
       "Failed to write registry value (run as admin)",
       {"GPU Priority", "Priority", "Scheduling Category"}},
      // The text value goes through the text writer, whose message has no words about rights.
      {"f6",
       true,
       kHklm,
       kGamesTask,
       {"Scheduling Category"},
       "Failed to write registry value",
       {"GPU Priority", "Priority", "Scheduling Category"}},
      {"n5",
       true,
       kHklm,
       kDnscache,
       {"MaxCacheEntryTtlLimit"},
       "Failed to write registry value (run as admin)",
       {"MaxCacheEntryTtlLimit", "MaxNegativeCacheTtl"}},
      {"n5",
       false,
       kHklm,
       kDnscache,
       {"MaxNegativeCacheTtl"},
       "Failed to write registry value (run as admin)",
       {"MaxCacheEntryTtlLimit", "MaxNegativeCacheTtl"}},
      {"i2",
       false,
       kHkcu,
       kMouse,
       {"MouseSpeed"},
       "Failed to write registry value (run as admin)",
       {"MouseSpeed", "MouseThreshold1", "MouseThreshold2"}},
      {"i2",
       false,
       kHkcu,
       kMouse,
       {"MouseThreshold2"},
       "Failed to write registry value (run as admin)",
       {"MouseSpeed", "MouseThreshold1", "MouseThreshold2"}},
  };
  for (const CheckedWriteCase& c : cases) {
    SCOPED_TRACE(c.id + (c.enable ? " on" : " off"));
    FakeSystem fake;
    System system = fake.system();
    // Refusals are keyed down to the value name, so the other writes in the same key go through.
    for (const std::string& name : c.refused) fake.registry.fail(RegOp::SetValue, c.hive, c.key, name);
    EXPECT_THAT(apply_real_tweak(system, c.id, c.enable), Rejects(c.rejection));
    std::vector<std::string> attempted;
    // calls(SetValue) lists refused attempts too. That is how the test shows the writes after a
    // refusal were still tried.
    for (const RegCall& call : fake.registry.calls(RegOp::SetValue)) attempted.push_back(call.name);
    EXPECT_THAT(attempted, ElementsAreArray(c.attempted));
  }
}

TEST_F(RealTweakTest, RefusedKeyOfAMultiWriteRowRejects) {
  // Without a value name, the fake refuses creating the key itself.
  fake_.registry.fail(RegOp::CreateKey, kHklm, kDnscache);
  EXPECT_THAT(apply("n5", true), Rejects("Failed to open/create registry key (run as admin)"));
}

// The second path holds an apostrophe and $env. The -Execute argument must be exactly
// ps_quote(path) followed by a line break, which shows the path enters the script as a quoted
// literal. Scripts are cleared between paths because the fixture is shared.
TEST_F(RealTweakTest, StartupEntryIsALogonTaskForTheRunningExecutable) {
  for (const std::string path :
       {R"(C:\Program Files\Brimwell\Brimwell.exe)", R"(C:\Users\O'Neil\$env\brimwell.exe)"}) {
    SCOPED_TRACE(path);
    fake_.powershell.clear_scripts();
    fake_.environment.set_executable_path(std::filesystem::path(path));
    EXPECT_THAT(apply("startup", true), Resolves("Applied: disabled -> enabled"));
    // The path is a literal, not code; the task replaces an older one and runs elevated at logon.
    const std::string script = fake_.powershell.last_script();
    EXPECT_THAT(script, HasSubstr("-Execute " + ps_quote(path) + "\n"));
    EXPECT_THAT(script, HasSubstr("New-ScheduledTaskTrigger -AtLogOn -User $user"));
    EXPECT_THAT(script, HasSubstr("-LogonType Interactive -RunLevel Highest"));
    EXPECT_THAT(script, HasSubstr("Register-ScheduledTask -TaskName 'Brimwell' "));
    EXPECT_THAT(script, HasSubstr(" -Force"));
    EXPECT_THAT(script, HasSubstr("-ExecutionTimeLimit ([TimeSpan]::Zero)"));
  }
  // Windows starts no program that asks for elevation from a Run value.
  EXPECT_THAT(fake_.registry.calls(RegOp::SetValue), IsEmpty());
}

// Both failures surface run_powershell's own message rather than a startup-specific one.
// reply_with replaces the earlier reply before the second call.
TEST_F(RealTweakTest, StartupEntryFailsWithTheScriptsMessage) {
  fake_.environment.set_executable_path(std::filesystem::path(R"(C:\Brimwell.exe)"));
  fake_.powershell.reply_with(PowerShellReply::exit(1, "Access is denied."));
  EXPECT_THAT(apply("startup", true), Rejects("PowerShell command failed"));
  fake_.powershell.reply_with(PowerShellReply::cannot_start());
  EXPECT_THAT(apply("startup", true), Rejects("Failed to run PowerShell"));
}

// An absent path and an empty path are both unknown, and the refusal comes before any script or
// registry write.
TEST_F(RealTweakTest, StartupEntryIsNotWrittenWhenThePathIsUnknown) {
  for (const std::optional<std::filesystem::path>& path :
       {std::optional<std::filesystem::path>{},
        std::optional<std::filesystem::path>{std::filesystem::path()}}) {
    fake_.environment.set_executable_path(path);
    EXPECT_THAT(apply("startup", true), Rejects("Cannot determine the program's path for the startup entry"));
  }
  EXPECT_THAT(fake_.powershell.scripts(), IsEmpty());
  EXPECT_THAT(fake_.registry.calls(RegOp::SetValue), IsEmpty());
}

// Disabling runs the fixed removal script and deletes only the Brimwell Run value, so other
// entries stay. Each later call on the same fixture still resolves: when the value is already
// gone, when the delete is refused, when the script exits 1, and when PowerShell cannot start.
TEST_F(RealTweakTest, StartupOffRemovesTheTaskAndAnOlderRunValueAndNeverFails) {
  fake_.registry.put_string(kHkcu, kRun, "Brimwell", R"("C:\Brimwell.exe")");
  fake_.registry.put_string(kHkcu, kRun, "Other", "other.exe");
  EXPECT_THAT(apply("startup", false), Resolves("Applied: enabled -> disabled"));
  EXPECT_EQ(fake_.powershell.last_script(), startup_task_removal_script());
  EXPECT_EQ(fake_.registry.get(kHkcu, kRun, "Brimwell"), std::nullopt);
  EXPECT_EQ(fake_.registry.get_string(kHkcu, kRun, "Other"), "other.exe");

  // Already absent, then refused, then PowerShell failing or missing: still switched off as far as
  // the page is concerned.
  EXPECT_THAT(apply("startup", false), Resolves("Applied: enabled -> disabled"));
  // The value is put back so the refused delete has something to act on.
  fake_.registry.put_string(kHkcu, kRun, "Brimwell", R"("C:\Brimwell.exe")");
  fake_.registry.fail(RegOp::DeleteValue);
  EXPECT_THAT(apply("startup", false), Resolves("Applied: enabled -> disabled"));
  fake_.powershell.reply_with(PowerShellReply::exit(1, "no task"));
  EXPECT_THAT(apply("startup", false), Resolves("Applied: enabled -> disabled"));
  fake_.powershell.reply_with(PowerShellReply::cannot_start());
  EXPECT_THAT(apply("startup", false), Resolves("Applied: enabled -> disabled"));
}

TEST_F(RealTweakTest, RestorePointIsCheckedBeforeAndAfterTheCheckpoint) {
  // Nothing stands before the arrow because this row reports no previous state, which leaves two
  // spaces.
  EXPECT_THAT(apply("create_restore", true), Resolves("Applied:  -> created"));
  const std::string script = fake_.powershell.last_script();
  const auto first_read = script.find("Get-ComputerRestorePoint");
  const auto checkpoint = script.find("Checkpoint-Computer");
  const auto last_read = script.rfind("Get-ComputerRestorePoint");
  ASSERT_NE(first_read, std::string::npos);
  // Only first_read is asserted. If Checkpoint-Computer were missing, find would return npos, the
  // largest value, and this check would pass. The next check would then fail, because nothing can
  // exceed npos.
  EXPECT_LT(first_read, checkpoint);
  EXPECT_LT(checkpoint, last_read);
  EXPECT_NE(script.find("SequenceNumber", last_read), std::string::npos);
}

// Read from the rows: exit 3 with the marker line gives the 24-hour text, even after a Windows
// warning and CRLFs. Exit 4 with the query marker gives the confirm text. Any other failure keeps
// run_powershell's message. enable is false, yet the script still runs.
TEST_F(RealTweakTest, SkippedRestorePointRejectsWithAClearText) {
  const std::string skipped =
      "No new System Restore point was created: Windows makes at most one every 24 hours";
  const std::vector<std::pair<PowerShellReply, std::string>> cases = {
      {PowerShellReply::exit(3, "brimwell: no new restore point"), skipped},
      {PowerShellReply::exit(
           3, "WARNING: one was created within the past 1440 minutes.\r\nbrimwell: no new restore point\r\n"),
       skipped},
      // The checkpoint went well but the points could not be listed after it: no blame on the 24 hours.
      {PowerShellReply::exit(4, "brimwell: restore point query failed"),
       "The System Restore point was requested, but the list of restore points could not be read to confirm "
       "it"},
      // The checkpoint itself failed (System Restore off, for example): the runner's own text.
      {PowerShellReply::exit(1, "Checkpoint-Computer : The service cannot be started"),
       "PowerShell command failed"},
  };
  for (const auto& [reply, rejection] : cases) {
    SCOPED_TRACE(reply.stderr_bytes);
    FakeSystem fake;
    System system = fake.system();
    fake.powershell.reply_with(reply);
    EXPECT_THAT(apply_real_tweak(system, "create_restore", false), Rejects(rejection));
  }
}

}  // namespace
}  // namespace brimwell::test

// The fakes other tests lean on: their rules must hold as documented.
#include <gtest/gtest.h>

#include "fakes/fake_system.h"

namespace brimwell {
namespace {

TEST(FakeRegistry, InjectsFailuresByOperationKeyAndNameAndLogsEveryCall) {
  FakeRegistry registry;
  registry.put_dword(Hive::LocalMachine, "SYSTEM\\A", "One", 1);
  registry.put_dword(Hive::LocalMachine, "SYSTEM\\A", "Two", 2);
  // Failure rules match key and value name regardless of case, so "system\\a" and "TWO" hit
  // SYSTEM\\A and Two. A rule given no error returns access_denied.
  registry.fail(RegOp::Query, Hive::LocalMachine, "system\\a", "TWO");
  // A trailing backslash on the key still matches "System\\A". The given OsError is returned
  // unchanged.
  registry.fail(RegOp::SetValue, Hive::LocalMachine, "SYSTEM\\A\\", OsError{1, "Incorrect function."});

  // "one" finds the value stored as "One", and no rule names it.
  EXPECT_TRUE(registry.query_value(Hive::LocalMachine, "SYSTEM\\A", "one").has_value());
  EXPECT_EQ(registry.query_value(Hive::LocalMachine, "SYSTEM\\A", "Two").error(),
            FakeRegistry::access_denied());
  // The rule is tied to its hive, so CurrentUser gets not_found because nothing is stored there.
  EXPECT_TRUE(registry.query_value(Hive::CurrentUser, "SYSTEM\\A", "Two").error() ==
              FakeRegistry::not_found());
  EXPECT_EQ(registry.set_value(Hive::LocalMachine, "System\\A", "One", make_dword_value(5)).error().code, 1);
  EXPECT_EQ(registry.get_dword(Hive::LocalMachine, "SYSTEM\\A", "One"), 1u);  // a failed call changes nothing
  EXPECT_TRUE(registry.create_key(Hive::LocalMachine, "SYSTEM\\A\\B").has_value());
  EXPECT_TRUE(registry.set_value(Hive::LocalMachine, "SYSTEM\\A\\B", "One", make_dword_value(5)).has_value());

  // The put_dword calls are not logged, so the six entries are the three queries, the two sets and
  // create_key. Entry 3 is the failed set, logged with the value it tried to write.
  const auto calls = registry.calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[3].op, RegOp::SetValue);
  EXPECT_FALSE(calls[3].succeeded);
  EXPECT_EQ(calls[3].value, make_dword_value(5));
  // Only one write is recorded, for key B, because the failed set on SYSTEM\\A left nothing
  // behind.
  ASSERT_EQ(registry.writes().size(), 1u);
  EXPECT_EQ(registry.writes()[0].key, "SYSTEM\\A\\B");

  // Once the rules are removed, the stored value is readable again.
  registry.clear_failures();
  EXPECT_TRUE(registry.query_value(Hive::LocalMachine, "SYSTEM\\A", "Two").has_value());
}

// Precedence is rule, then the next queued reply, then the default. A script that a rule matches,
// such as "Checkpoint-Computer", takes nothing from the queue, so "b" still gets "second".
TEST(FakePowerShell, RulesWinOverQueuedRepliesWhichWinOverTheDefault) {
  FakePowerShell powershell;
  powershell.reply_with(PowerShellReply::output("default"));
  powershell.queue({PowerShellReply::output("first"), PowerShellReply::exit(3, "second")});
  powershell.reply_when("Get-NetAdapter", PowerShellReply::output("Ethernet"));
  powershell.reply_when("Checkpoint", PowerShellReply::cannot_start());

  // Shows the result as output/exit code, or "start failure" when run_script gives no value; a
  // reply made with output exits with 0.
  const auto out = [&](const std::string& script) {
    const auto r = powershell.run_script(script);
    if (!r) return std::string("start failure");
    return r->stdout_bytes + r->stderr_bytes + "/" + std::to_string(r->exit_code);
  };
  EXPECT_EQ(out("Get-NetAdapter | Select -First 1"), "Ethernet/0");
  EXPECT_EQ(out("a"), "first/0");
  EXPECT_EQ(out("Checkpoint-Computer"), "start failure");
  EXPECT_EQ(out("b"), "second/3");
  EXPECT_EQ(out("c"), "default/0");
  // Every script is logged, including the one that could not start.
  EXPECT_EQ(powershell.scripts(), (std::vector<std::string>{"Get-NetAdapter | Select -First 1", "a",
                                                            "Checkpoint-Computer", "b", "c"}));
  EXPECT_EQ(powershell.last_script(), "c");
}

TEST(FakeSystem, BundlesTheFakesAndMovesTheClockOnSleep) {
  FakeSystem fake;
  // The System uses the fake's own parts, so setting output on fake.processes changes what
  // system.processes returns.
  System system = fake.system();
  const auto start = system.clock.unix_seconds();
  // Sleeping moves the fake clock forward by exactly the duration and records it in milliseconds.
  system.sleeper.sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(system.clock.unix_seconds(), start + 3);
  EXPECT_EQ(fake.sleeper.sleeps(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
  // No output is set for "ping" yet, so running it fails.
  EXPECT_FALSE(system.processes.run({"ping", {}, false}).has_value());
  fake.processes.set_output("ping", "pong");
  // Output is looked up by program name alone, and last_request keeps the arguments that were
  // passed.
  EXPECT_EQ(system.processes.run({"ping", {"-n", "1"}, false})->stdout_bytes, "pong");
  EXPECT_EQ(fake.processes.last_request()->args, (std::vector<std::string>{"-n", "1"}));
}

}  // namespace
}  // namespace brimwell

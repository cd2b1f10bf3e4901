/*
 * Tests SimulatedPowerShell, which runs nothing: it appends each script to a journal file and
 * reports exit code 0 with empty output. Each journal entry is a header line "=== <UTC time from
 * the clock> (<script length> bytes)", then the script, then a newline. Each recorded script also
 * sends one "[simulated]" summary line to the sink. The later tests check that entries written
 * from several threads stay whole, that links and FIFOs under the journal name are refused, and
 * that a journal that cannot be written makes run_script fail.
 */
#include "platform/simulated/simulated_powershell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/fake_clock.h"
#include "fakes/temp_folder.h"

namespace brimwell {
namespace {

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SimulatedPowerShell, RecordsEachScriptAndAnswersSuccessWithoutOutput) {
  TempFolder folder;
  // The "brimwell" subfolder does not exist yet, so the first recording must create it.
  const auto journal = folder / "brimwell" / "simulated-powershell.log";
  FakeClock clock(1'714'564'800);  // 2024-05-01T12:00:00Z
  std::vector<std::string> lines;
  SimulatedPowerShell powershell(journal, clock, [&](std::string_view line) { lines.emplace_back(line); });

  const auto first = powershell.run_script("powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->exit_code, 0);
  EXPECT_EQ(first->stdout_bytes, "");
  EXPECT_EQ(first->stderr_bytes, "");
  // Moving the fake clock on by one second makes the second header's time one second later.
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(powershell.run_script("\n  $a = 1\n  Write-Output $a\n").has_value());

  // The byte counts are the script lengths: 56 for the first and 28 for the second. Because a
  // newline is appended after every script, the second entry ends in "\n\n".
  EXPECT_EQ(read_text(journal),
            "=== 2024-05-01T12:00:00Z (56 bytes)\n"
            "powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e\n"
            "=== 2024-05-01T12:00:01Z (28 bytes)\n"
            "\n  $a = 1\n  Write-Output $a\n\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "[simulated] PowerShell script recorded, not run: "
            "powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e");
  // The summary drops the leading newline and indentation and keeps only the first line of the
  // script.
  EXPECT_EQ(lines[1], "[simulated] PowerShell script recorded, not run: $a = 1");
}

// Thirty entries of 100,000 bytes each are appended from six threads. The clock is never advanced,
// so every header is identical. Any interleaving of one entry's bytes with another's would break
// the concatenation expected below.
TEST(SimulatedPowerShell, KeepsEntriesWholeWhenThreadsRecordAtOnce) {
  TempFolder folder;
  const auto journal = folder / "simulated-powershell.log";
  FakeClock clock;
  SimulatedPowerShell powershell(journal, clock, [](std::string_view) {});
  const std::string body(100000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) (void)powershell.run_script(body);
    });
  }
  for (auto& t : threads) t.join();
  // Every header shows the fake clock's starting time, because nothing in this test advances it.
  const std::string entry = "=== 2023-11-14T22:13:20Z (100000 bytes)\n" + body + "\n";
  std::string expected;
  for (int i = 0; i < 30; ++i) expected += entry;
  EXPECT_EQ(read_text(journal), expected);
}

TEST(SimulatedPowerShell, NeverRecordsThroughALinkOrIntoASpecialFile) {
  TempFolder folder;
  FakeClock clock;
  const auto outside = folder / "outside.txt";
  std::ofstream(outside) << "keep me";
  const auto journal = folder / "simulated-powershell.log";
  // The journal name is a symbolic link to a file outside it. The record must fail with ELOOP and
  // leave the target's text intact.
  std::filesystem::create_symlink(outside, journal);
  SimulatedPowerShell linked(journal, clock, [](std::string_view) {});
  const auto refused = linked.run_script("Get-Date");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ELOOP);
  EXPECT_EQ(read_text(outside), "keep me");
  std::filesystem::remove(journal);

  ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);  // no reader: a plain open would block for good
  SimulatedPowerShell fifo(journal, clock, [](std::string_view) {});
  // The FIFO must make the call fail rather than hang.
  EXPECT_FALSE(fifo.run_script("Get-Date").has_value());
}

TEST(SimulatedPowerShell, AJournalThatCannotBeWrittenIsAStartFailure) {
  TempFolder folder;
  FakeClock clock;
  std::vector<std::string> lines;
  const auto sink = [&](std::string_view line) { lines.emplace_back(line); };
  std::filesystem::create_directory(folder / "journal-is-a-folder");
  // A folder sits where the journal file should be, so opening it fails with EISDIR.
  SimulatedPowerShell blocked(folder / "journal-is-a-folder", clock, sink);
  const auto refused = blocked.run_script("Get-Date");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, EISDIR);

  // Without a journal path there is nowhere to record, so run_script reports a failure.
  SimulatedPowerShell nowhere(std::nullopt, clock, sink);
  EXPECT_FALSE(nowhere.run_script("Get-Date").has_value());
  // A script that could not be recorded produces no summary line.
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace brimwell

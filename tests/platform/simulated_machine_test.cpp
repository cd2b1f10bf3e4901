/*
 * Tests SimulatedMachine, which answers each MachineQuery from a JSON description file on disk.
 * When the file is missing, the machine writes the default description there. It rereads the file
 * at every query, so edits take effect without a restart. When the text cannot be parsed, it
 * answers from the defaults, leaves the file unchanged and reports a "[simulated]" line through
 * the sink callback. Description files that parse but have the wrong shape produce empty or "no"
 * answers and no log line. The later tests check that SimulatedPowerShell routes the exact query
 * scripts to such a machine, and that machine_query_for matches only exact texts.
 */
#include "platform/simulated/simulated_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fakes/fake_clock.h"
#include "fakes/temp_folder.h"
#include "platform/machine_queries.h"
#include "platform/simulated/simulated_powershell.h"

namespace brimwell {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads the file in binary mode so the bytes are compared exactly as stored.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The defaulted == and the operator<< below let EXPECT_EQ compare all six answers at once and
// print them joined by "|" on a mismatch.
struct Answers {
  std::string adapter, gpu, mode, nvidia, amd, fullscreen;
  bool operator==(const Answers&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Answers& a) {
  return out << a.adapter << "|" << a.gpu << "|" << a.mode << "|" << a.nvidia << "|" << a.amd << "|"
             << a.fullscreen;
}
// Asks the six queries in the same order as the Answers fields. Each call goes back to the file.
Answers ask(SimulatedMachine& machine) {
  return {
      machine.answer(MachineQuery::ActiveAdapterName), machine.answer(MachineQuery::VideoControllerName),
      machine.answer(MachineQuery::DisplayMode),       machine.answer(MachineQuery::NvidiaSoftware),
      machine.answer(MachineQuery::AmdSoftware),       machine.answer(MachineQuery::ForegroundFullscreen)};
}

// The answers expected while the default description is in effect.
const Answers kDefaultAnswers{"Ethernet", "NVIDIA GeForce RTX 3060", "1920x1080", "yes", "yes", "no"};

TEST(SimulatedMachine, WritesTheDefaultsWhenMissingAndAnswersFromThem) {
  TempFolder folder;
  // The "brimwell" subfolder does not exist yet, so constructing the machine must create it.
  const auto file = folder / "brimwell" / "simulated-machine.json";
  std::vector<std::string> lines;
  // The description is written during construction, before any query, as the next line checks.
  SimulatedMachine machine(file, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(read_text(file), SimulatedMachine::default_description());
  EXPECT_EQ(ask(machine), kDefaultAnswers);
  // Deleted while running: written again at the next query.
  std::filesystem::remove(file);
  EXPECT_EQ(machine.answer(MachineQuery::ActiveAdapterName), "Ethernet");
  EXPECT_TRUE(std::filesystem::exists(file));
  // Neither writing the defaults nor rewriting them after the deletion produces a log line.
  EXPECT_TRUE(lines.empty());
}

TEST(SimulatedMachine, ReadsAnEditedDescriptionAtEveryQuery) {
  struct Case {
    std::string description;
    Answers answers;
  };
  // In the first case the adapter answer is the first one whose status is "Up" (Wi-Fi, not the
  // later "Other"). The GPU answer is the first GPU, and both software answers follow that GPU's
  // vendor_software_installed flag. In the second case the status "up" does not match, and a
  // non-numeric width with no height gives "x". Members of the wrong type in the third case, or an
  // array at the top level, fall back to empty and "no" answers.
  const Case cases[] = {
      {R"({"adapters": [{"name": "Ethernet", "status": "Disconnected"}, {"name": "Wi-Fi", "status": "Up"},
                        {"name": "Other", "status": "Up"}],
           "gpus": [{"name": "AMD Radeon RX 7900", "vendor_software_installed": false}, {"name": "GeForce"}],
           "display_mode": {"width": 2560, "height": 1440}, "foreground_fullscreen": true})",
       {"Wi-Fi", "AMD Radeon RX 7900", "2560x1440", "no", "no", "yes"}},
      {R"({"adapters": [{"name": "Ethernet", "status": "up"}], "gpus": [],
           "display_mode": {"width": "wide"}})",
       {"", "", "x", "no", "no", "no"}},
      {R"({"adapters": "none", "gpus": {"name": "GeForce"}, "display_mode": [1, 2], "foreground_fullscreen": 1})",
       {"", "", "x", "no", "no", "no"}},
      {"[]", {"", "", "x", "no", "no", "no"}},
  };
  TempFolder folder;
  const auto file = folder / "simulated-machine.json";
  std::vector<std::string> lines;
  SimulatedMachine machine(file, [&](std::string_view line) { lines.emplace_back(line); });
  for (const Case& c : cases) {
    write_text(file, c.description);
    EXPECT_EQ(ask(machine), c.answers) << c.description;
  }
  // Descriptions that parse but have the wrong shape are answered quietly, without any log line.
  EXPECT_TRUE(lines.empty());
}

// Read in one pass however many members a hand-edited file holds; a key given twice keeps its later
// value, and a byte-order mark before the text is no fault.
TEST(SimulatedMachine, AWideDescriptionIsReadWhole) {
  // 200,000 filler members follow the byte-order mark. The first "gpus" is overridden by the
  // second, so the answer is "Arc A770" with both software answers "yes". Without any adapters,
  // the adapter answer is empty.
  std::string wide = "\xEF\xBB\xBF{";
  for (int i = 0; i < 200'000; ++i) wide += "\"note" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  wide += R"("display_mode": {"width": 800, "height": 600}, "gpus": [{"name": "Old"}], )"
          R"("gpus": [{"name": "Arc A770", "vendor_software_installed": true}]})";
  TempFolder folder;
  const auto file = folder / "simulated-machine.json";
  write_text(file, wide);
  std::vector<std::string> lines;
  SimulatedMachine machine(file, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(ask(machine), (Answers{"", "Arc A770", "800x600", "yes", "yes", "no"}));
  EXPECT_TRUE(lines.empty());
}

TEST(SimulatedMachine, AnswersFromTheDefaultsWhileTheFileIsNotJsonAndLeavesItAlone) {
  TempFolder folder;
  const auto file = folder / "simulated-machine.json";
  // Truncated JSON is unlike a missing file: the defaults are used for answers, but the file is
  // not overwritten.
  write_text(file, R"({"adapters": [)");
  std::vector<std::string> lines;
  SimulatedMachine machine(file, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(ask(machine), kDefaultAnswers);
  EXPECT_EQ(read_text(file), R"({"adapters": [)");
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines[0], StartsWith("[simulated] "));
  EXPECT_THAT(lines[0], HasSubstr("not JSON"));

  // Nesting beyond what any reader of outside text takes is refused the same way.
  write_text(file, "{\"gpus\": " + std::string(200, '[') + std::string(200, ']') + "}");
  lines.clear();
  EXPECT_EQ(ask(machine), kDefaultAnswers);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines[0], HasSubstr("recursion limit exceeded"));
}

// The fourth constructor argument is the machine description that query scripts are answered from.
// A file that does not exist gets the defaults, which explains the expected outputs below.
TEST(SimulatedPowerShell, AnswersTheMachineQueriesAndRecordsThemLikeEveryScript) {
  TempFolder folder;
  FakeClock clock;
  std::vector<std::string> lines;
  SimulatedPowerShell powershell(
      folder / "simulated-powershell.log", clock, [&](std::string_view line) { lines.emplace_back(line); },
      folder / "simulated-machine.json");
  // Each query's output is the machine answer followed by "\r\n". One added trailing space makes
  // the text an ordinary script with empty output.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(kActiveAdapterNameQuery), "Ethernet\r\n"},
      {std::string(kVideoControllerNameQuery), "NVIDIA GeForce RTX 3060\r\n"},
      {std::string(kDisplayModeQuery), "1920x1080\r\n"},
      {std::string(kNvidiaSoftwareQuery), "yes\r\n"},
      {std::string(kAmdSoftwareQuery), "yes\r\n"},
      {std::string(kForegroundFullscreenQuery), "no\r\n"},
      // Not a query: a changed text, or any other script.
      {std::string(kActiveAdapterNameQuery) + " ", ""},
      {"Set-DnsClientServerAddress -InterfaceAlias 'Ethernet' -ServerAddresses @('1.1.1.1', '1.0.0.1')", ""},
  };
  for (const auto& [script, output] : cases) {
    const auto ran = powershell.run_script(script);
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(ran->exit_code, 0);
    EXPECT_EQ(ran->stdout_bytes, output) << script;
  }
  // Every script produces exactly one log line. The first six are query answers and the seventh is
  // a recorded script. The journal below still holds all eight, queries included.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_THAT(lines[i], StartsWith("[simulated] PowerShell query answered from the simulated machine: "));
  }
  EXPECT_THAT(lines[6], StartsWith("[simulated] PowerShell script recorded, not run: "));
  const std::string journal = read_text(folder / "simulated-powershell.log");
  for (const auto& [script, output] : cases) EXPECT_THAT(journal, HasSubstr(script));
}

// Only the exact query texts map to a MachineQuery. An empty text, an added newline or a missing
// first character all give nullopt.
TEST(MachineQueries, RecogniseOnlyTheirExactTexts) {
  EXPECT_EQ(machine_query_for(kDisplayModeQuery), MachineQuery::DisplayMode);
  EXPECT_EQ(machine_query_for(kForegroundFullscreenQuery), MachineQuery::ForegroundFullscreen);
  EXPECT_EQ(machine_query_for(""), std::nullopt);
  EXPECT_EQ(machine_query_for(std::string(kVideoControllerNameQuery) + "\n"), std::nullopt);
  EXPECT_EQ(machine_query_for(std::string(kVideoControllerNameQuery).substr(1)), std::nullopt);
}

}  // namespace
}  // namespace brimwell

/*
 * Records each PowerShell script in an append-only journal instead of running it, then either
 * answers a recognised machine query from the SimulatedMachine or returns an empty success.
 * run_script writes the journal entry first, under mutex_, and only then consults the machine, so
 * a query is journaled as well as answered. Every script that gets past the journal also sends one
 * summary line to the sink.
 */
#include "platform/simulated/simulated_powershell.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/posix/errno_text.h"
#include "support/store_file.h"
#include "support/text.h"

namespace brimwell {
namespace {

// Formats seconds since the Unix epoch as UTC with a trailing Z, for the header line of each
// journal entry.
std::string utc_time_text(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The script's first line that holds something, cut to a readable length.
std::string summary(std::string_view script) {
  constexpr std::size_t kMax = 80;
  std::size_t start = 0;
  // Walks the script line by line, trimming blanks: "  \n\tGet-Item x  \r\n" skips the blank first
  // line and yields "Get-Item x".
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    if (!line.empty()) {
      if (line.size() <= kMax) return std::string(line);
      // A longer line is cut with utf8_prefix at kMax and ends in "...".
      return std::string(utf8_prefix(line, kMax)) + "...";
    }
    start = end + 1;
  }
  return "(empty script)";
}

}  // namespace

SimulatedPowerShell::SimulatedPowerShell(std::optional<std::filesystem::path> journal, Clock& clock,
                                         DiagnosticSink sink, std::optional<std::filesystem::path> machine)
    : journal_(std::move(journal)), clock_(clock), sink_(std::move(sink)) {
  if (!sink_) {
    sink_ = [](std::string_view line) {
      const std::string text = std::string(line) + "\n";
      std::fputs(text.c_str(), stderr);
    };
  }
  // Built after the default sink is chosen, so the machine reports through the same sink.
  if (machine) machine_.emplace(std::move(*machine), sink_);
}

Expected<ProcessOutput, OsError> SimulatedPowerShell::run_script(const std::string& script) {
  // Fails before writing anything, so nothing is recorded when there is no journal.
  if (!journal_) return unexpected(OsError{3, "The system cannot find the path specified."});
  std::string entry = "=== " + utc_time_text(clock_.unix_seconds()) + " (" + std::to_string(script.size()) +
                      " bytes)\n" + script + "\n";
  {
    std::lock_guard guard(mutex_);
    std::error_code ec;
    std::filesystem::create_directories(journal_->parent_path(), ec);
    if (ec) return unexpected(OsError{ec.value(), ec.message()});
    // Never through a link planted under the journal's name, and only into a regular file.
    auto opened = open_regular_file(*journal_, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (!opened) return unexpected(errno_error(opened.error().code));
    FileDescriptor fd = std::move(*opened);
    // One write per entry: appends of other instances land before or after it, never inside; a
    // failed one is cut back.
    if (auto appended = append_whole(fd, entry); !appended)
      return unexpected(errno_error(appended.error().code));
    // A failed close is reported as a failure even though the entry was already appended.
    if (fd.close() != 0) return unexpected(errno_error(errno));
  }
  if (machine_) {
    if (const auto query = machine_query_for(script)) {
      sink_("[simulated] PowerShell query answered from the simulated machine: " + summary(script));
      return ProcessOutput{0, machine_->answer(*query) + "\r\n", {}};
    }
  }
  sink_("[simulated] PowerShell script recorded, not run: " + summary(script));
  return ProcessOutput{0, {}, {}};
}

}  // namespace brimwell

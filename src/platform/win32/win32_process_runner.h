#pragma once
// Starts programs with CreateProcessW. The command line is built by the Windows quoting rules, so each
// argument arrives whole whatever quotes, blanks or backslashes it holds. A bare program name is
// looked for in the system folder only (System32, and PowerShell's own folder below it): an elevated
// process that searched the working folder and PATH could be handed another program of that name.
#include <filesystem>
#include <optional>

#include "platform/process.h"

namespace brimwell {

// One argument as the command line carries it.
std::wstring quote_windows_argument(std::wstring_view argument);
// "program" then each argument, quoted; what CommandLineToArgvW splits back into the same vector.
std::wstring windows_command_line(std::wstring_view program, const std::vector<std::wstring>& args);

// The children run in one job object that ends them when the runner goes, which is when the program
// exits, however it exits: ping and tracert do not outlive it. Runs marked finish_after_exit (every
// PowerShell script) are kept out of it and finish on their own.
class Win32ProcessRunner : public ProcessRunner {
 public:
  Win32ProcessRunner();
  ~Win32ProcessRunner() override;
  Win32ProcessRunner(const Win32ProcessRunner&) = delete;
  Win32ProcessRunner& operator=(const Win32ProcessRunner&) = delete;

  // Hidden-window requests run with CREATE_NO_WINDOW; others (ping, tracert) get a console of their
  // own while they run.
  Expected<ProcessOutput, OsError> run(const ProcessRequest& request) override;

  // The full path a request's program names, or nothing when the system folder has no such program.
  static std::optional<std::filesystem::path> resolve_program(const std::string& program);

 private:
  void* job_;  // the job's handle; null when the system gave none (the children then run without)
};

}  // namespace brimwell

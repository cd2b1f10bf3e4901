/*
 * Turns a Windows ping or tracert request into a Linux ping or traceroute request, runs it on the
 * wrapped Linux runner and rewrites the output into the Windows form. Any program not in the table
 * passes through untouched. The translation checks the whole argument list before anything runs,
 * so a malformed request fails with EINVAL and starts no process.
 */
#include "platform/simulated/simulated_console_tools.h"

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/posix/errno_text.h"
#include "platform/simulated/linux_tool_output.h"

namespace brimwell {

namespace {

// The one option each command uses, with its value: the echo count of ping, the hop limit of tracert.
struct Tool {
  std::string_view windows_program;
  std::string_view linux_program;
  std::string_view windows_option;
  std::string_view linux_option;
};

// Only the program name selects a row; the options are matched exactly as written.
constexpr std::array<Tool, 2> kTools = {{
    {"ping", "ping", "-n", "-c"},
    {"tracert", "traceroute", "-h", "-m"},
}};

}  // namespace

std::optional<Expected<ProcessRequest, OsError>> linux_console_request(const ProcessRequest& windows) {
  const Tool* tool = nullptr;
  for (const Tool& candidate : kTools) {
    if (windows.program == candidate.windows_program) tool = &candidate;
  }
  if (tool == nullptr) return std::nullopt;
  // The last argument is taken as the target, so a request with none cannot be translated.
  if (windows.args.empty()) return Expected<ProcessRequest, OsError>(unexpected(errno_error(EINVAL)));

  ProcessRequest out{std::string(tool->linux_program), {}, windows.hidden_window};
  const std::size_t target = windows.args.size() - 1;
  // Everything before the target must be option/value pairs. For {"-n", "4", "host"} the target
  // index is 2, giving "-c 4 -- host". For {"-n", "host"} the index is 1 and `i + 1 >= target`
  // rejects the option that has no value.
  for (std::size_t i = 0; i < target; i += 2) {
    if (windows.args[i] != tool->windows_option || i + 1 >= target) {
      return Expected<ProcessRequest, OsError>(unexpected(errno_error(EINVAL)));
    }
    out.args.emplace_back(tool->linux_option);
    out.args.push_back(windows.args[i + 1]);
  }
  out.args.emplace_back("--");
  out.args.push_back(windows.args[target]);
  return Expected<ProcessRequest, OsError>(std::move(out));
}

Expected<ProcessOutput, OsError> SimulatedConsoleTools::run(const ProcessRequest& request) {
  auto translated = linux_console_request(request);
  if (!translated) return linux_.run(request);
  // A request for a known tool that could not be translated is an error, not a run.
  if (!*translated) return unexpected(translated->error());
  auto ran = linux_.run(translated->value());
  if (!ran) return ran;
  // The target comes from the Windows request, which linux_console_request has checked to be
  // non-empty. Only ping and tracert reach here, so anything other than ping is tracert.
  const std::string& target = request.args.back();
  if (request.program == "ping") return windows_ping_output(*ran, target);
  return windows_tracert_output(*ran, target);
}

std::unique_ptr<ProcessRunner> simulate_console_tools(ProcessRunner& linux_runner) {
  return std::make_unique<SimulatedConsoleTools>(linux_runner);
}

}  // namespace brimwell

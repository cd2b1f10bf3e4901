#pragma once
// A PowerShell host for tests: records every script and answers with scripted replies.
//
// Which reply a script gets: the first rule whose text occurs in the script (see reply_when), else the
// next queued reply (see queue), else the default (exit 0, no output, unless set by reply_with).
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace brimwell {

struct PowerShellReply {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_code = 0;
  std::optional<OsError> start_failure;  // set: the process "could not be started"

  static PowerShellReply output(std::string out) { return {std::move(out), {}, 0, std::nullopt}; }
  static PowerShellReply exit(int code, std::string err = {}) {
    return {{}, std::move(err), code, std::nullopt};
  }
  static PowerShellReply cannot_start(OsError error = {2, "The system cannot find the file specified."}) {
    return {{}, {}, 0, std::move(error)};
  }
};

class FakePowerShell : public PowerShellHost {
 public:
  Expected<ProcessOutput, OsError> run_script(const std::string& script) override;

  // The reply of scripts that nothing else answers.
  void reply_with(PowerShellReply reply);
  // Replies given one each to the next scripts, in order.
  void queue(PowerShellReply reply);
  void queue(std::vector<PowerShellReply> replies);
  // Every script containing `text` gets this reply (earlier rules win).
  void reply_when(std::string text, PowerShellReply reply);
  // Full control: called for every script, outside the fake's lock (a handler may block while other
  // scripts run); when it answers nothing, the rules above do.
  void handle_with(std::function<std::optional<PowerShellReply>(const std::string& script)> handler);

  std::vector<std::string> scripts() const;
  std::size_t count() const;
  // The last script run; empty when none ran.
  std::string last_script() const;
  void clear_scripts();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  PowerShellReply default_reply_;
  std::deque<PowerShellReply> queued_;
  std::vector<std::pair<std::string, PowerShellReply>> rules_;
  std::function<std::optional<PowerShellReply>(const std::string&)> handler_;
};

}  // namespace brimwell

/*
 * Answers each script from the handler first, then the first rule whose text occurs in the script,
 * then the next queued reply, then the default. The script is recorded before any reply is chosen.
 * The mutex guards all stored state but is released while the handler runs, so a handler may block
 * without stalling other scripts or the test's queries.
 */
#include "fakes/fake_powershell.h"

namespace brimwell {

Expected<ProcessOutput, OsError> FakePowerShell::run_script(const std::string& script) {
  std::function<std::optional<PowerShellReply>(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
    // The handler is copied under the lock, so replacing it later does not affect this call.
    handler = handler_;
  }
  std::optional<PowerShellReply> chosen;
  if (handler) chosen = handler(script);
  PowerShellReply reply;
  {
    std::lock_guard lock(mutex_);
    // When the handler gives an answer, the loop does not run and no queued reply is consumed.
    for (auto it = rules_.begin(); !chosen && it != rules_.end(); ++it) {
      if (script.find(it->first) != std::string::npos) chosen = it->second;
    }
    // A queued reply is used only when no rule matched, so scripts answered by a rule leave the
    // queue intact.
    if (!chosen && !queued_.empty()) {
      chosen = std::move(queued_.front());
      queued_.pop_front();
    }
    reply = chosen ? std::move(*chosen) : default_reply_;
  }
  // A start failure takes precedence over the other fields, so its exit code and output are
  // dropped.
  if (reply.start_failure) return unexpected(*reply.start_failure);
  return ProcessOutput{reply.exit_code, std::move(reply.stdout_bytes), std::move(reply.stderr_bytes)};
}

void FakePowerShell::reply_with(PowerShellReply reply) {
  std::lock_guard lock(mutex_);
  default_reply_ = std::move(reply);
}

void FakePowerShell::queue(PowerShellReply reply) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(reply));
}

void FakePowerShell::queue(std::vector<PowerShellReply> replies) {
  std::lock_guard lock(mutex_);
  for (auto& reply : replies) queued_.push_back(std::move(reply));
}

void FakePowerShell::reply_when(std::string text, PowerShellReply reply) {
  std::lock_guard lock(mutex_);
  rules_.emplace_back(std::move(text), std::move(reply));
}

void FakePowerShell::handle_with(std::function<std::optional<PowerShellReply>(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<std::string> FakePowerShell::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

std::size_t FakePowerShell::count() const {
  std::lock_guard lock(mutex_);
  return scripts_.size();
}

std::string FakePowerShell::last_script() const {
  std::lock_guard lock(mutex_);
  return scripts_.empty() ? std::string() : scripts_.back();
}

void FakePowerShell::clear_scripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

}  // namespace brimwell

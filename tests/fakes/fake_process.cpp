/*
 * Runs each request first through the optional handler and then through a table of canned results
 * keyed by the exact program string, recording the request first. Because the key is the exact
 * string, "git" and "git.exe" are separate entries.
 */
#include "fakes/fake_process.h"

namespace brimwell {

Expected<ProcessOutput, OsError> FakeProcessRunner::run(const ProcessRequest& request) {
  std::function<std::optional<Expected<ProcessOutput, OsError>>(const ProcessRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    handler = handler_;
  }
  if (handler) {
    // A handler that returns nothing hands the request on to the table; its copy was taken under
    // the lock, so replacing it during the call has no effect.
    if (auto answer = handler(request)) return std::move(*answer);
  }
  std::lock_guard lock(mutex_);
  const auto it = canned_.find(request.program);
  // Any program with no entry fails to start with code 2 instead of returning an empty success.
  if (it == canned_.end()) return unexpected(OsError{2, "No such file or directory"});
  return it->second;
}

void FakeProcessRunner::set_result(const std::string& program, ProcessOutput output) {
  std::lock_guard lock(mutex_);
  // insert_or_assign replaces an earlier result or start failure set for the same program.
  canned_.insert_or_assign(program, Expected<ProcessOutput, OsError>(std::move(output)));
}

void FakeProcessRunner::set_output(const std::string& program, std::string stdout_bytes, int exit_code) {
  set_result(program, ProcessOutput{exit_code, std::move(stdout_bytes), {}});
}

void FakeProcessRunner::fail_start(const std::string& program, OsError error) {
  std::lock_guard lock(mutex_);
  canned_.insert_or_assign(program, Expected<ProcessOutput, OsError>(unexpected(std::move(error))));
}

void FakeProcessRunner::handle_with(
    std::function<std::optional<Expected<ProcessOutput, OsError>>(const ProcessRequest&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<ProcessRequest> FakeProcessRunner::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<ProcessRequest> FakeProcessRunner::last_request() const {
  std::lock_guard lock(mutex_);
  if (requests_.empty()) return std::nullopt;
  return requests_.back();
}

}  // namespace brimwell

#pragma once
// A process runner for tests: canned results per program, every request recorded. A program with no
// canned result cannot be started (ENOENT), as when it is not on the search path.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace brimwell {

class FakeProcessRunner : public ProcessRunner {
 public:
  Expected<ProcessOutput, OsError> run(const ProcessRequest& request) override;

  // Every run of `program` gives this output.
  void set_result(const std::string& program, ProcessOutput output);
  void set_output(const std::string& program, std::string stdout_bytes, int exit_code = 0);
  // Every run of `program` fails to start with this error.
  void fail_start(const std::string& program, OsError error = {2, "No such file or directory"});
  // Full control: called first for every request, outside the fake's lock (a handler may block while
  // other runs go on); nothing lets the canned results answer.
  void handle_with(
      std::function<std::optional<Expected<ProcessOutput, OsError>>(const ProcessRequest&)> handler);

  std::vector<ProcessRequest> requests() const;
  std::optional<ProcessRequest> last_request() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Expected<ProcessOutput, OsError>> canned_;
  std::function<std::optional<Expected<ProcessOutput, OsError>>(const ProcessRequest&)> handler_;
  std::vector<ProcessRequest> requests_;
};

}  // namespace brimwell

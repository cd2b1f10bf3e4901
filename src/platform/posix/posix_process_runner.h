#pragma once
// Runs programs with posix_spawnp: the program is looked up on PATH, the arguments go to it as they
// are (no shell), standard input reads end of file, both output streams are read at the same time.
#include "platform/process.h"

namespace brimwell {

class PosixProcessRunner : public ProcessRunner {
 public:
  // A program ended by a signal reports 128 + the signal's number, as a shell does. The hidden-window
  // flag has no meaning here.
  Expected<ProcessOutput, OsError> run(const ProcessRequest& request) override;
};

}  // namespace brimwell

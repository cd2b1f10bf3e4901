/*
 * Tests that PosixProcessRunner starts a program with its arguments passed unchanged, collects
 * stdout and stderr as separate byte strings, and reports the exit status. Most cases go through
 * sh() so that a short shell script can drive the child. The tests also cover how a failed start
 * is reported as an OsError carrying the errno and its strerror text, and whether runs from
 * several threads at once keep their outputs apart.
 */
#include "platform/posix/posix_process_runner.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "fakes/scoped_env.h"
#include "fakes/temp_folder.h"

namespace brimwell {
namespace {

// Wraps the script as `sh -c script sh extra...`. The trailing "sh" fills $0, so the extra
// arguments become $1 onward and $# counts only them.
Expected<ProcessOutput, OsError> sh(const std::string& script, std::vector<std::string> extra = {}) {
  ProcessRequest request{"sh", {"-c", script, "sh"}, false};
  for (auto& arg : extra) request.args.push_back(std::move(arg));
  return PosixProcessRunner().run(request);
}

TEST(PosixProcessRunner, ReportsTheExitCode) {
  struct Case {
    const char* script;
    int exit_code;
  };
  // A child killed by signal 9 is reported as 128 + 9 = 137, the same code a shell gives, rather
  // than as a failed run.
  const std::vector<Case> cases = {
      {"exit 0", 0}, {"exit 1", 1}, {"exit 42", 42}, {"exit 255", 255}, {"kill -9 $$", 128 + 9},
  };
  for (const Case& c : cases) {
    const auto result = sh(c.script);
    ASSERT_TRUE(result.has_value()) << c.script;
    EXPECT_EQ(result->exit_code, c.exit_code) << c.script;
  }
}

TEST(PosixProcessRunner, CapturesBothStreamsSeparately) {
  const auto result = sh("printf 'out\\n'; printf 'err\\n' >&2; printf 'more'");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->stdout_bytes, "out\nmore");
  EXPECT_EQ(result->stderr_bytes, "err\n");
}

// A child that fills both pipes at the same time stalls unless both are read at once.
TEST(PosixProcessRunner, ReadsSeveralMegabytesOnBothStreamsAtOnce) {
  // The first pipeline runs in the background and writes 6 MB to stdout while the second writes 5
  // MB to stderr. Both are far larger than a pipe buffer. The final `wait` keeps the shell alive
  // until both pipelines are done.
  const auto result =
      sh("head -c 6000000 /dev/zero | tr '\\0' o & head -c 5000000 /dev/zero | tr '\\0' e >&2; wait");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->exit_code, 0);
  EXPECT_EQ(result->stdout_bytes, std::string(6'000'000, 'o'));
  EXPECT_EQ(result->stderr_bytes, std::string(5'000'000, 'e'));
}

TEST(PosixProcessRunner, PassesEachArgumentWholeWithoutAShell) {
  const std::vector<std::string> args = {
      "two words", "it's \"quoted\"", "$HOME `id` $(id) *", "back\\slash", "", "ünï\tcode\nline",
  };
  // Prints $# and then each argument in brackets. With the six arguments above the expected text
  // begins "6|[two words][it's \"quoted\"]", so any splitting, expansion or loss of the empty
  // argument changes it.
  const auto result = sh("printf '%s|' \"$#\"; for a in \"$@\"; do printf '[%s]' \"$a\"; done", args);
  ASSERT_TRUE(result.has_value());
  std::string expected = std::to_string(args.size()) + "|";
  for (const auto& a : args) expected += "[" + a + "]";
  EXPECT_EQ(result->stdout_bytes, expected);
}

TEST(PosixProcessRunner, GivesTheChildAnEmptyStandardInput) {
  // `cat` would block on an inherited terminal. With empty input it sees end of file at once and
  // prints nothing, leaving only "done".
  const auto result = sh("cat; echo done");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->stdout_bytes, "done\n");
}

TEST(PosixProcessRunner, FindsTheProgramOnThePath) {
  TempFolder folder;
  const auto tool = folder / "brimwell-tool";
  std::ofstream(tool) << "#!/bin/sh\necho tool \"$1\"\n";
  ::chmod(tool.c_str(), 0755);
  ScopedEnv path("PATH", folder.path().string() + ":/usr/bin:/bin");
  // The bare name resolves only through the PATH set just above, which puts the temp folder first.
  const auto result = PosixProcessRunner().run({"brimwell-tool", {"x"}, true});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->stdout_bytes, "tool x\n");
}

TEST(PosixProcessRunner, ReportsAStartFailureWithTheOsError) {
  TempFolder folder;
  const auto plain = folder / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\necho never\n";
  ::chmod(plain.c_str(), 0644);

  struct Case {
    std::string program;
    std::vector<std::string> args;
    int code;
  };
  // A bare unknown name and a missing absolute path both give ENOENT. A file without execute
  // permission gives EACCES. An empty name, or an argument holding NUL, gives EINVAL before
  // anything is run.
  const std::vector<Case> cases = {
      {"brimwell-no-such-program", {}, ENOENT},
      {(folder / "missing").string(), {}, ENOENT},
      {plain.string(), {}, EACCES},
      {"", {}, EINVAL},
      {"sh", {"-c", std::string("echo a\0b", 8)}, EINVAL},  // a NUL would cut the argument short
  };
  for (const Case& c : cases) {
    const auto result = PosixProcessRunner().run({c.program, c.args, false});
    ASSERT_FALSE(result.has_value()) << c.program;
    EXPECT_EQ(result.error().code, c.code) << c.program;
    EXPECT_EQ(result.error().message, std::strerror(c.code)) << c.program;
  }
}

// Each thread passes its own index as $1. An output that mixes in another run's bytes, or that
// stays empty because a run failed, breaks the equality for that index.
TEST(PosixProcessRunner, RunsFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::string> outputs(8);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    threads.emplace_back([&, i] {
      const auto result = sh("head -c 200000 /dev/zero | tr '\\0' x; echo \"$1\"", {std::to_string(i)});
      if (result) outputs[i] = result->stdout_bytes;
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i], std::string(200000, 'x') + std::to_string(i) + "\n");
  }
}

}  // namespace
}  // namespace brimwell

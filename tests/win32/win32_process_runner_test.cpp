#include "platform/win32/win32_process_runner.h"

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/wide_text.h"

namespace brimwell {
namespace {

// The helper program beside this test program.
std::string child_path() {
  wchar_t self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::filesystem::path path(std::wstring(self, n));
  return narrow((path.parent_path() / L"brimwell_test_child.exe").native());
}

Expected<ProcessOutput, OsError> child(std::vector<std::string> args, bool hidden = true) {
  return Win32ProcessRunner().run(ProcessRequest{child_path(), std::move(args), hidden});
}

// Arguments that would split, merge or add an argument if quoted carelessly.
const std::vector<std::string> kAwkwardArguments = {
    "plain",
    "two words",
    "",
    "tab\there",
    "a\"quote",
    "\"",
    "trailing\\",
    "trailing space\\",
    "back\\\\\"slashes",
    "\\\\server\\share\\",
    "ünïcödé",
    "--flag=\"x y\"",
    "%PATH%",
    "a & b | c",
};

TEST(Win32ProcessRunner, EveryArgumentArrivesWhole) {
  auto result = child(kAwkwardArguments);
  ASSERT_TRUE(result) << result.error().message;
  std::string expected;
  for (const auto& arg : kAwkwardArguments) expected += "[" + arg + "]\n";
  std::string got = result->stdout_bytes;
  std::erase(got, '\r');
  EXPECT_EQ(got, expected);
}

TEST(Win32ProcessRunner, TheCommandLineSplitsBackIntoTheSameArguments) {
  std::vector<std::wstring> wide;
  for (const auto& arg : kAwkwardArguments) wide.push_back(widen(arg));
  const std::wstring line = windows_command_line(L"C:\\Program Files\\x.exe", wide);
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(wide.size()) + 1);
  EXPECT_EQ(std::wstring(split[0]), L"C:\\Program Files\\x.exe");
  for (std::size_t i = 0; i < wide.size(); ++i)
    EXPECT_EQ(std::wstring(split[i + 1]), wide[i]) << kAwkwardArguments[i];
  ::LocalFree(split);
}

TEST(Win32ProcessRunner, ReportsExitCodesAndBothStreams) {
  for (int code : {0, 1, 42, 255}) {
    auto result = child({"exit", std::to_string(code)});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit_code, code);
  }
  auto streams = child({"streams"}, false);
  ASSERT_TRUE(streams);
  EXPECT_NE(streams->stdout_bytes.find("out"), std::string::npos);
  EXPECT_EQ(streams->stdout_bytes.find("err"), std::string::npos);
  EXPECT_NE(streams->stderr_bytes.find("err"), std::string::npos);
  auto input = child({"stdin"});
  ASSERT_TRUE(input);
  EXPECT_EQ(input->stdout_bytes, "eof");
}

TEST(Win32ProcessRunner, ReadsBothStreamsAtOnce) {
  auto result = child({"flood"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdout_bytes.size(), 48u << 16);
  EXPECT_EQ(result->stderr_bytes.size(), 48u << 16);
}

// A child that runs until released: started() waits until it runs, release() lets it end.
class HeldChild {
 public:
  explicit HeldChild(const std::string& name)
      : started_(::CreateEventA(nullptr, TRUE, FALSE, (name + "-started").c_str())),
        release_(::CreateEventA(nullptr, TRUE, FALSE, (name + "-release").c_str())),
        thread_([this, name] {
          result_ = child({"hold", name});
        }) {}
  ~HeldChild() {
    release();
    if (thread_.joinable()) thread_.join();
    ::CloseHandle(started_);
    ::CloseHandle(release_);
  }
  bool started() { return ::WaitForSingleObject(started_, 20000) == WAIT_OBJECT_0; }
  void release() { ::SetEvent(release_); }
  // What it printed: "released" unless it ran out its own time first.
  std::string finish() {
    release();
    if (thread_.joinable()) thread_.join();
    return result_ ? result_->stdout_bytes : result_.error().message;
  }

 private:
  HANDLE started_;
  HANDLE release_;
  Expected<ProcessOutput, OsError> result_ = unexpected(OsError{});
  std::thread thread_;
};

std::string event_name(int n) {
  return "brimwell-held-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n);
}

TEST(Win32ProcessRunner, AChildInheritsOnlyItsOwnStandardHandles) {
  // An inheritable pipe of the test's own, as another run's pipe ends would be while its child starts.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inherit, 0));
  HeldChild held(event_name(0));
  ASSERT_TRUE(held.started());
  ::CloseHandle(write_end);
  // Broken at once unless the child holds a copy of the write end.
  DWORD available = 0;
  EXPECT_FALSE(::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  ::CloseHandle(read_end);
  EXPECT_EQ(held.finish(), "released");
}

TEST(Win32ProcessRunner, ShortRunsEndWhileLongRunsStartBesideThem) {
  std::atomic<int> finished{0};
  std::atomic<bool> stop{false};
  std::thread shorts([&] {
    while (!stop) {
      auto result = child({"streams"});
      if (!result || result->stdout_bytes.find("out") == std::string::npos) return;
      ++finished;
    }
  });
  const auto runs_on = [&](int more) {
    const int goal = finished + more;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (finished < goal && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return finished >= goal;
  };
  EXPECT_TRUE(runs_on(1));
  {
    // Long children started while short runs come and go: none may keep a short run's pipes open.
    std::vector<std::unique_ptr<HeldChild>> held;
    for (int i = 1; i <= 4; ++i) {
      held.push_back(std::make_unique<HeldChild>(event_name(i)));
      EXPECT_TRUE(held.back()->started());
    }
    EXPECT_TRUE(runs_on(5));
    for (auto& h : held) EXPECT_EQ(h->finish(), "released");
  }
  stop = true;
  shorts.join();
}

// The helper a child left running, opened by the id the child printed.
HANDLE helper_of(const ProcessOutput& output) {
  const DWORD pid = static_cast<DWORD>(std::strtoul(output.stdout_bytes.c_str(), nullptr, 10));
  return ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
}

// A helper that inherited the child's standard handles keeps the pipes open after the child has
// ended; the run ends with the child all the same, and keeps what the child wrote.
TEST(Win32ProcessRunner, TheRunEndsWithTheChildNotWithAHelperHoldingItsPipes) {
  Win32ProcessRunner runner;
  auto result = runner.run(ProcessRequest{child_path(), {"spawn", "6000"}, true});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->exit_code, 0);
  HANDLE helper = helper_of(*result);
  ASSERT_NE(helper, nullptr) << result->stdout_bytes;
  // Still running: the run did not wait for it, nor for its "late" line.
  EXPECT_EQ(::WaitForSingleObject(helper, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(result->stdout_bytes.find("late"), std::string::npos);
  ::TerminateProcess(helper, 0);
  ::CloseHandle(helper);
}

// The children run in the runner's job: when it goes (the program exits), what they left running
// ends too. A run left to finish is kept out of it.
TEST(Win32ProcessRunner, ChildrenEndWithTheirRunnersJobUnlessLeftToFinish) {
  HANDLE helper = nullptr;
  HANDLE kept = nullptr;
  {
    Win32ProcessRunner runner;
    auto ended = runner.run(ProcessRequest{child_path(), {"spawn", "20000"}, true});
    ASSERT_TRUE(ended) << ended.error().message;
    helper = helper_of(*ended);
    ProcessRequest finishing{child_path(), {"spawn", "20000"}, true};
    finishing.finish_after_exit = true;
    auto left = runner.run(finishing);
    ASSERT_TRUE(left) << left.error().message;
    kept = helper_of(*left);
    ASSERT_NE(helper, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(::WaitForSingleObject(helper, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  EXPECT_EQ(::WaitForSingleObject(helper, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(::WaitForSingleObject(kept, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ::TerminateProcess(kept, 0);
  ::CloseHandle(helper);
  ::CloseHandle(kept);
}

TEST(Win32ProcessRunner, BareNamesAreFoundOnlyInTheSystemFolder) {
  auto cmd = Win32ProcessRunner::resolve_program("cmd");
  ASSERT_TRUE(cmd);
  wchar_t system[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(cmd->parent_path(), std::filesystem::path(std::wstring(system, n)));
  // The test's own folder is the working folder here; a bare name must still not reach it.
  EXPECT_FALSE(Win32ProcessRunner::resolve_program("brimwell_test_child"));
  auto missing = Win32ProcessRunner().run(ProcessRequest{"no-such-program-here", {}, true});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, 2);
  EXPECT_FALSE(Win32ProcessRunner().run(ProcessRequest{child_path(), {std::string("a\0b", 3)}, true}));
}

}  // namespace
}  // namespace brimwell

#pragma once
// Shared by the window benchmarks: starts a windowed program with the probe module loaded, in a profile
// of its own (fresh HOME and XDG folders), waits for the probe's first line, then ends the program's
// whole process group and removes the profile.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace brimwell::bench {

// Paths of the programs under measurement, set by bench/CMakeLists.txt. BRIMWELL_BENCH_APP names another
// build of the program to time against the same baselines (a change's before and after).
inline const char* const kAppBinary = std::getenv("BRIMWELL_BENCH_APP") && *std::getenv("BRIMWELL_BENCH_APP")
                                          ? std::getenv("BRIMWELL_BENCH_APP")
                                          : BRIMWELL_APP_BINARY;
inline const char* const kBareWindowBinary = BRIMWELL_BARE_WINDOW_BINARY;
inline const char* const kProbeModule = BRIMWELL_WINDOW_PROBE_MODULE;

struct ProbeRun {
  bool ok = false;
  std::string line;          // the probe's line without its newline
  double elapsed_ms = 0;     // for "first-message" and "first-frame": from just before the start to the event
  long long started_ns = 0;  // CLOCK_MONOTONIC just before the program was started
  std::string error;         // when !ok: what went wrong, with the end of the program's output
};

inline long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

inline bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

inline std::string tail_of(const std::filesystem::path& file, std::size_t max_bytes = 2000) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  return text.size() > max_bytes ? text.substr(text.size() - max_bytes) : text;
}

// The child's environment: ours, with the profile's folders and the probe's settings put in.
inline std::vector<std::string> child_environment(
    const std::filesystem::path& profile, const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::pair<std::string, std::string>> set = {
      {"HOME", profile.string()},
      {"XDG_DATA_HOME", (profile / "data").string()},
      {"XDG_CONFIG_HOME", (profile / "config").string()},
      {"XDG_CACHE_HOME", (profile / "cache").string()},
      {"XDG_STATE_HOME", (profile / "state").string()},
      {"GTK_MODULES", kProbeModule},
      {"BRIMWELL_PROBE_FD", "3"},
  };
  // Without a session bus the programs would start one each (and an accessibility bus with it) that
  // outlives them; bench/run provides a private bus, and a run without one gets none.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) set.push_back({"DBUS_SESSION_BUS_ADDRESS", "disabled:"});
  set.insert(set.end(), extra.begin(), extra.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = name == "APPDATA" || std::any_of(set.begin(), set.end(),
                                                           [&](const auto& kv) { return kv.first == name; });
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

inline ProbeRun run_with_probe(const std::string& binary, const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& probe_env,
                               std::chrono::milliseconds timeout) {
  ProbeRun run;
  char dir_template[] = "/tmp/brimwell-bench-XXXXXX";
  if (!mkdtemp(dir_template)) {
    run.error = std::string("cannot make a profile folder: ") + std::strerror(errno);
    return run;
  }
  const std::filesystem::path profile = dir_template;
  const std::filesystem::path log = profile / "output.log";

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    run.error = std::string("pipe: ") + std::strerror(errno);
    std::filesystem::remove_all(profile);
    return run;
  }
  // Keep both ends clear of 0-3 so that the dup2 onto 3 below always drops close-on-exec.
  const int read_end = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
  const int write_end = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  close(fds[0]);
  close(fds[1]);

  std::vector<std::string> env = child_environment(profile, probe_env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text = {binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, write_end, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group: the web processes end with it

  pid_t pid = 0;
  const long long started = monotonic_ns();
  run.started_ns = started;
  const int spawned = posix_spawn(&pid, binary.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(write_end);
  if (spawned != 0) {
    run.error = "cannot start " + binary + ": " + std::strerror(spawned);
    close(read_end);
    std::filesystem::remove_all(profile);
    return run;
  }

  std::string received;
  const long long deadline = started + std::chrono::nanoseconds(timeout).count();
  while (received.find('\n') == std::string::npos) {
    const long long left_ms = (deadline - monotonic_ns()) / 1'000'000;
    if (left_ms <= 0) {
      run.error = "no answer from the probe within " + std::to_string(timeout.count()) + " ms";
      break;
    }
    pollfd p{read_end, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(read_end, buffer, sizeof buffer);
    if (n <= 0) {
      run.error = "the program ended before the probe answered";
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
  }
  close(read_end);

  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (const auto end = received.find('\n'); end != std::string::npos) {
    run.ok = true;
    run.line = received.substr(0, end);
    // The probe stamps the message with the same monotonic clock, so reading the pipe is not counted.
    for (const std::string_view first : {"first-message ", "first-frame "})
      if (run.line.starts_with(first))
        run.elapsed_ms = static_cast<double>(std::atoll(run.line.c_str() + first.size()) - started) / 1e6;
  } else {
    run.error += "\n--- end of the program's output ---\n" + tail_of(log);
  }
  std::error_code ignored;
  std::filesystem::remove_all(profile, ignored);
  return run;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// The median of one field of a benchmark's samples.
template <class Sample>
double median_of(const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> values;
  for (const Sample& s : samples) values.push_back(s.*field);
  return median(std::move(values));
}

}  // namespace brimwell::bench

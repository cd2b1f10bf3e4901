// The console tools of a Linux run: ping and traceroute started with the matching Linux options and
// their output rewritten so that the Windows readers get the real figures.
#include <gtest/gtest.h>

#include <cerrno>

#include "fakes/fake_process.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_folder.h"
#include "fixture_files.h"
#include "network/ping_diagnostics.h"
#include "network/route_analysis.h"
#include "platform/linux_platform.h"
#include "platform/simulated/linux_tool_output.h"
#include "platform/simulated/simulated_console_tools.h"

namespace brimwell {
namespace {

using Args = std::vector<std::string>;
// Lets the case tables write none for both optional requests and optional hop fields.
constexpr std::nullopt_t none = std::nullopt;

// linux_console_request returns nothing for programs it does not handle, an error for options it
// cannot map, and otherwise the Linux request. It renames tracert to traceroute, maps -n to -c and
// -h to -m, and puts "--" before the target. Because of that "--", a target such as "-f" is passed
// as a host, not read as an option. The target is passed unchanged, spaces included.
TEST(LinuxConsoleRequest, TranslatesTheOptionsAndEndsThemBeforeTheTarget) {
  struct Case {
    ProcessRequest windows;
    std::optional<ProcessRequest> linux_request;  // none: not a console tool of ours
    int error = 0;
  } cases[] = {
      {{"ping", {"-n", "20", "8.8.8.8"}}, ProcessRequest{"ping", {"-c", "20", "--", "8.8.8.8"}}},
      {{"tracert", {"-h", "30", "::1"}}, ProcessRequest{"traceroute", {"-m", "30", "--", "::1"}}},
      {{"ping", {"-n", "20", "-f"}}, ProcessRequest{"ping", {"-c", "20", "--", "-f"}}},
      {{"ping", {" 127.0.0.1 "}}, ProcessRequest{"ping", {"--", " 127.0.0.1 "}}},
      {{"ping", {"-t", "8.8.8.8"}}, none, EINVAL},
      {{"ping", {"-n", "8.8.8.8"}}, none, EINVAL},
      {{"tracert", {"-n", "3", "8.8.8.8"}}, none, EINVAL},
      {{"tracert", {}}, none, EINVAL},
      {{"traceroute", {"8.8.8.8"}}, none},
      {{"powershell.exe", {"-Command", "x"}}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows.program + " " + std::to_string(c.windows.args.size()));
    const auto translated = linux_console_request(c.windows);
    if (c.linux_request) {
      // Both layers must hold: the program was handled, and the translation succeeded.
      ASSERT_TRUE(translated && *translated);
      EXPECT_EQ(translated->value().program, c.linux_request->program);
      EXPECT_EQ(translated->value().args, c.linux_request->args);
    } else if (c.error != 0) {
      ASSERT_TRUE(translated);
      ASSERT_FALSE(*translated);
      EXPECT_EQ(translated->error().code, c.error);
    } else {
      EXPECT_FALSE(translated);
    }
  }
}

// windows_ping_output takes the Linux run's exit code, stdout and stderr, plus the target as
// typed. It rebuilds the Windows ping report with CRLF line endings, so the Windows parser can
// read it.
TEST(LinuxToolOutput, PingTextIsRewrittenIntoTheWindowsForm) {
  const ProcessOutput rewritten =
      windows_ping_output({0, recorded_output("linux/ping_named.txt"), ""}, "localhost");
  EXPECT_EQ(rewritten.stdout_bytes,
            "Pinging localhost [127.0.0.1] with 56 bytes of data:\r\n"
            "Reply from 127.0.0.1: bytes=56 time=0.043ms TTL=64\r\n"
            "Reply from 127.0.0.1: bytes=56 time=0.065ms TTL=64\r\n"
            "\r\n"
            "Ping statistics for 127.0.0.1:\r\n"
            "    Packets: Sent = 2, Received = 2, Lost = 0 (0% loss),\r\n"
            "Approximate round trip times in milli-seconds:\r\n"
            "    Minimum = 0.043ms, Maximum = 0.065ms, Average = 0.054ms\r\n");
  EXPECT_EQ(rewritten.exit_code, 0);

  const ProcessOutput unreachable =
      windows_ping_output({1, recorded_output("linux/ping_unreachable.txt"), ""}, "192.168.50.1");
  EXPECT_NE(unreachable.stdout_bytes.find("Reply from 192.168.1.20: Destination host unreachable.\r\n"),
            std::string::npos);
  EXPECT_EQ(unreachable.exit_code, 1);

  // A name that does not resolve becomes the Windows message on stdout, and Linux exit code 2
  // becomes 1.
  const ProcessOutput unknown =
      windows_ping_output({2, "", "ping: nosuch.invalid: Name or service not known\n"}, "nosuch.invalid");
  EXPECT_EQ(unknown.stdout_bytes,
            "Ping request could not find host nosuch.invalid. Please check the name and try again.\r\n");
  EXPECT_EQ(unknown.exit_code, 1);

  // Another language, or a failure of ping itself, passes through as it is.
  const ProcessOutput other = windows_ping_output({2, "", "ping: socket: Operation not permitted\n"}, "::1");
  EXPECT_EQ(other.stdout_bytes, "");
  EXPECT_EQ(other.stderr_bytes, "ping: socket: Operation not permitted\n");
  // Lines it does not recognise are kept as they are except that their line endings become CRLF.
  EXPECT_EQ(windows_ping_output({0, "64 Bytes von 1.1.1.1: icmp_seq=1 Zeit=3 ms\n", ""}, "x").stdout_bytes,
            "64 Bytes von 1.1.1.1: icmp_seq=1 Zeit=3 ms\r\n");
}

// Each recorded Linux run goes through the rewrite and then the Windows parser. The figures must
// come out as the real ones, and the exit code must pass through unchanged.
TEST(LinuxToolOutput, RecordedPingOutputsGiveTheirRealFigures) {
  struct Case {
    std::string_view file;
    int exit_code;
    LatencyTestResult expected;
  } cases[] = {
      {"linux/ping_loopback.txt", 0, {"", 4, 4, 0.0f, 0.046f, 0.071f, 0.054f, 0.0097050f}},
      {"linux/ping_ipv6_loopback.txt", 0, {"", 3, 3, 0.0f, 0.053f, 0.075f, 0.063f, 0.0090308f}},
      {"linux/ping_named.txt", 0, {"", 2, 2, 0.0f, 0.043f, 0.065f, 0.054f, 0.011f}},
      // The duplicate reply is left out, as Windows never reports one.
      {"linux/ping_some_lost.txt", 0, {"", 5, 4, 20.0f, 10.4f, 20.4f, 15.4f, 5.0f}},
      {"linux/ping_all_lost.txt", 1, {"", 4, 0, 100.0f, 0, 0, 0, 0}},
      {"linux/ping_unreachable.txt", 1, {"", 3, 0, 100.0f, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The target name here is only a placeholder; none of the compared figures come from it.
    const ProcessOutput rewritten = windows_ping_output({c.exit_code, recorded_output(c.file), ""}, "x");
    EXPECT_EQ(rewritten.exit_code, c.exit_code);
    expect_figures(parse_latency_output(rewritten.stdout_bytes, 20), c.expected);
  }
}

// Each hop's latency is the mean of its answered probe times, and hops with no answer carry no
// address, latency or name.
TEST(LinuxToolOutput, RecordedTracerouteOutputsGiveTheirHops) {
  const ProcessOutput loopback =
      windows_tracert_output({0, recorded_output("linux/traceroute_loopback.txt"), ""}, "127.0.0.1");
  EXPECT_EQ(loopback.stdout_bytes,
            "\r\nTracing route to 127.0.0.1 over a maximum of 30 hops\r\n\r\n"
            "  1   0.035 ms   0.004 ms   0.003 ms  localhost [127.0.0.1]\r\n"
            "\r\nTrace complete.\r\n");
  // The host name from Linux becomes the Windows "name [address]" form, which the parser splits
  // back into hop fields.
  EXPECT_EQ(parse_route_output(loopback.stdout_bytes),
            (std::vector<RouteHop>{{1, "127.0.0.1", (0.035f + 0.004f + 0.003f) / 3, "localhost"}}));

  const ProcessOutput route =
      windows_tracert_output({0, recorded_output("linux/traceroute_route.txt"), ""}, "x");
  EXPECT_EQ(parse_route_output(route.stdout_bytes),
            (std::vector<RouteHop>{
                {1, "192.168.1.1", (0.512f + 0.498f + 0.470f) / 3, "_gateway"},
                {2, none, none, none},
                {3, "100.64.0.1", (12.104f + 14.212f) / 2, none},
                {4, "10.0.0.1", (11.871f + 12.333f + 13.006f) / 3, "edge3"},
                // Probes answered with "!H" carry no time.
                {5, "8.8.8.8", none, "dns.google"},
            }));
  EXPECT_NE(route.stdout_bytes.find("  2      *        *        *    Request timed out.\r\n"),
            std::string::npos)
      << route.stdout_bytes;

  // A target that does not resolve becomes the single Windows error line, and parsing that line
  // yields no hops.
  const ProcessOutput unknown = windows_tracert_output(
      {2, "", "nosuch.invalid: Name or service not known\nCannot handle \"host\" cmdline arg\n"},
      "nosuch.invalid");
  EXPECT_EQ(unknown.stdout_bytes, "Unable to resolve target system name nosuch.invalid.\r\n");
  EXPECT_TRUE(parse_route_output(unknown.stdout_bytes).empty());
}

// A probe that an ICMP error answered shows no time on Windows, only who reported what, so the hop
// has no latency: not the seconds Linux waited for the neighbour that never answered.
TEST(LinuxToolOutput, ProbesAnsweredWithAnErrorReportItInTheWindowsForm) {
  const ProcessOutput host =
      windows_tracert_output({0, recorded_output("linux/traceroute_host_unreachable.txt"), ""}, "x");
  EXPECT_EQ(host.stdout_bytes,
            "\r\nTracing route to 192.168.1.50 over a maximum of 30 hops\r\n\r\n"
            "  1  desk.lan [192.168.1.20]  reports: Destination host unreachable.\r\n"
            "\r\nTrace complete.\r\n");
  // The reporting host becomes the hop address, with no latency.
  EXPECT_EQ(parse_route_output(host.stdout_bytes),
            (std::vector<RouteHop>{{1, "192.168.1.20", none, "desk.lan"}}));

  const ProcessOutput net =
      windows_tracert_output({0, recorded_output("linux/traceroute_net_unreachable.txt"), ""}, "x");
  EXPECT_NE(net.stdout_bytes.find("  2  100.64.0.1  reports: Destination net unreachable.\r\n"),
            std::string::npos)
      << net.stdout_bytes;
  // In the expected second hop, the reporter's address and its message share the address field,
  // and there is no host name.
  EXPECT_EQ(parse_route_output(net.stdout_bytes),
            (std::vector<RouteHop>{{1, "192.168.1.1", (0.512f + 0.498f + 0.470f) / 3, "_gateway"},
                                   {2, "100.64.0.1 reports: Destination net unreachable.", none, none}}));

  // Each Linux "!" code is mapped to the Windows text for that kind of ICMP error. A numeric code
  // such as !13, like !X, falls back to "Destination host unreachable."
  struct Case {
    std::string_view linux_line;
    std::string_view windows_line;
  } cases[] = {
      {" 3  10.0.0.1 (10.0.0.1)  1.5 ms !P  1.4 ms !P  1.3 ms !P",
       "  3  10.0.0.1  reports: Destination protocol unreachable."},
      {" 3  10.0.0.1 (10.0.0.1)  1.5 ms !X  1.4 ms !X  1.3 ms !X",
       "  3  10.0.0.1  reports: Destination host unreachable."},
      {" 3  10.0.0.1 (10.0.0.1)  1.5 ms !F-1500",
       "  3  10.0.0.1  reports: Packet needs to be fragmented but DF set."},
      {" 3  10.0.0.1 (10.0.0.1)  1.5 ms !13", "  3  10.0.0.1  reports: Destination host unreachable."},
      // The probes before the first error keep what they showed; the host is the one that reported.
      {" 4  * a (10.0.0.2)  2.5 ms  b (10.0.0.3)  3.5 ms !H",
       "  4      *       2.5 ms  b [10.0.0.3]  reports: Destination host unreachable."},
      // A bare "!" notes a low TTL on a good reply.
      {" 5  10.0.0.5 (10.0.0.5)  1.5 ms !  1.5 ms !  1.5 ms !",
       "  5     1.5 ms     1.5 ms     1.5 ms  10.0.0.5"},
  };
  for (const Case& c : cases) {
    // A single hop line given alone comes back as exactly its rewritten row, with no header or
    // footer.
    EXPECT_EQ(windows_tracert_output({1, std::string(c.linux_line), ""}, "x").stdout_bytes,
              std::string(c.windows_line) + "\r\n");
  }
}

// The fake runner stands in for the Linux programs, and simulate_console_tools wraps it. Requests
// it can translate are rewritten on the way in and their output on the way out; all other requests
// pass straight through to the runner.
TEST(SimulatedConsoleTools, RunsTheLinuxToolAndAnswersInTheWindowsForm) {
  FakeProcessRunner linux_runner;
  linux_runner.set_output("ping", recorded_output("linux/ping_named.txt"));
  linux_runner.set_output("traceroute", recorded_output("linux/traceroute_loopback.txt"));
  linux_runner.set_output("sh", "as is\n", 3);
  auto tools = simulate_console_tools(linux_runner);

  const auto ping = tools->run({"ping", {"-n", "2", "localhost"}});
  ASSERT_TRUE(ping);
  // The request the fake actually received shows the translation, including the "--" before the
  // target.
  EXPECT_EQ(linux_runner.last_request()->args, (Args{"-c", "2", "--", "localhost"}));
  EXPECT_EQ(parse_latency_output(ping->stdout_bytes, 2).packets_received, 2u);

  const auto trace = tools->run({"tracert", {"-h", "30", "127.0.0.1"}});
  ASSERT_TRUE(trace);
  EXPECT_EQ(linux_runner.last_request()->program, "traceroute");
  EXPECT_EQ(parse_route_output(trace->stdout_bytes).size(), 1u);

  const auto other = tools->run({"sh", {"-c", "x"}});
  ASSERT_TRUE(other);
  // A program that is not translated keeps its own output and exit code unchanged.
  EXPECT_EQ(other->stdout_bytes, "as is\n");
  EXPECT_EQ(other->exit_code, 3);

  // A ping option with no Linux mapping is refused with EINVAL.
  EXPECT_EQ(tools->run({"ping", {"-l", "9", "x"}}).error().code, EINVAL);
  linux_runner.fail_start("ping");
  // A start failure reported by the runner comes back as the run's error, here ENOENT.
  EXPECT_EQ(tools->run({"ping", {"-n", "2", "x"}}).error().code, ENOENT);
}

// Whether the real tool could not run here at all (not installed, or no ICMP socket allowed).
bool unavailable(const Expected<ProcessOutput, OsError>& ran) {
  // A failure to start counts as unavailable only when it is ENOENT; any other start error fails
  // the test.
  if (!ran) return ran.error().code == ENOENT;
  // A run that started is unavailable only when it failed with a permission message on stderr, as
  // when ICMP sockets are not allowed.
  return ran->exit_code != 0 && (ran->stderr_bytes.find("not permitted") != std::string::npos ||
                                 ran->stderr_bytes.find("Permission denied") != std::string::npos);
}

// Runs the real ping through the Linux platform with the simulated tools, and skips rather than
// fails where ping cannot run.
TEST(SimulatedConsoleTools, RealPingOfLoopback) {
  TempFolder folder;
  // APPDATA points at a temporary folder for the life of the test.
  ScopedEnv app_data("APPDATA", folder.path().string());
  LinuxPlatform platform(simulate_console_tools);
  System system = platform.system();
  const auto ran = system.processes.run({"ping", {"-n", "2", "127.0.0.1"}});
  if (unavailable(ran)) GTEST_SKIP() << "ping cannot run here";
  ASSERT_TRUE(ran);
  const LatencyTestResult figures = parse_latency_output(ran->stdout_bytes, 2);
  EXPECT_EQ(figures.packets_sent, 2u) << ran->stdout_bytes;
  EXPECT_EQ(figures.packets_received, 2u);
  EXPECT_FLOAT_EQ(figures.packet_loss_percent, 0.0f);
  // Loopback replies can be fractions of a millisecond, so only a positive maximum and the
  // ordering of minimum and maximum are checked.
  EXPECT_GT(figures.max_ms, 0.0f);
  EXPECT_GE(figures.max_ms, figures.min_ms);
}

TEST(SimulatedConsoleTools, RealRouteToLoopback) {
  TempFolder folder;
  ScopedEnv app_data("APPDATA", folder.path().string());
  LinuxPlatform platform(simulate_console_tools);
  System system = platform.system();
  // A one-hop probe first decides whether traceroute can run at all, so that a missing tool shows
  // up as a skip and not as a route analysis error.
  if (unavailable(system.processes.run({"tracert", {"-h", "1", "127.0.0.1"}}))) {
    GTEST_SKIP() << "traceroute cannot run here";
  }
  auto traced = run_route_analysis(system, "127.0.0.1");
  ASSERT_TRUE(traced) << display_command_error(traced.error());
  ASSERT_EQ(traced->hops.size(), 1u);
  EXPECT_EQ(traced->hops[0].hop_number, 1u);
  EXPECT_EQ(traced->hops[0].address, "127.0.0.1");
  // The loopback hop must have a measured latency, not just an address.
  EXPECT_TRUE(traced->hops[0].latency_ms);
}

}  // namespace
}  // namespace brimwell

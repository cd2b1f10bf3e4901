// Rows of the network tools and stored network settings: they fail with the CommandError record.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "commands/replies.h"
#include "commands/table/rows.h"

namespace brimwell::rows {

namespace {

// Enumeration names as the page sends them, in their declared order.
constexpr std::array<std::string_view, 4> kNetworkPresetNames = {"CompetitivePing", "StableConnection",
                                                                 "WiFiOptimization", "EthernetPriority"};
constexpr std::array<std::string_view, 3> kTcpSettingNames = {"NagleAlgorithm", "TcpWindowScaling",
                                                              "ReceiveSideScaling"};

}  // namespace

Reply apply_network_preset([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("apply_network_preset", payload);
  std::size_t preset = 0;
  if (!args.read_variant("preset", kNetworkPresetNames, preset)) return args.rejection();
  // Body: void apply_network_preset(NetworkPreset); answers null, never fails.
  return not_built_yet("apply_network_preset");
}

Reply detect_mtu([[maybe_unused]] System& system, const Payload&) {
  // Body: Result<MtuDetectionResult> detect_mtu(System&)
  return not_built_yet("detect_mtu");
}

Reply get_network_state([[maybe_unused]] System& system, const Payload&) {
  // Body: Result<NetworkState> get_network_state(System&)
  return not_built_yet("get_network_state");
}

Reply run_latency_test([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("run_latency_test", payload);
  std::string target;
  std::uint32_t packet_count = 0;
  if (!args.read("target", target) || !args.read("packetCount", packet_count)) return args.rejection();
  // Body: Result<LatencyTestResult> run_latency_test(System&, target, packet_count)
  return not_built_yet("run_latency_test");
}

Reply run_packet_loss_monitor([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("run_packet_loss_monitor", payload);
  std::string target;
  std::uint32_t duration_seconds = 0;
  if (!args.read("target", target) || !args.read("durationSeconds", duration_seconds))
    return args.rejection();
  // Body: Result<PacketLossResult> run_packet_loss_monitor(System&, target, duration_seconds)
  return not_built_yet("run_packet_loss_monitor");
}

Reply run_route_analysis([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("run_route_analysis", payload);
  std::string target;
  if (!args.read("target", target)) return args.rejection();
  // Body: Result<RouteAnalysisResult> run_route_analysis(System&, target)
  return not_built_yet("run_route_analysis");
}

Reply set_dns([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("set_dns", payload);
  std::vector<std::string> servers;
  if (!args.read("servers", servers)) return args.rejection();
  // Body: Result<void> set_dns(System&, servers)
  return not_built_yet("set_dns");
}

Reply toggle_tcp_setting([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("toggle_tcp_setting", payload);
  std::size_t setting = 0;
  bool enabled = false;
  if (!args.read_variant("setting", kTcpSettingNames, setting) || !args.read("enabled", enabled))
    return args.rejection();
  // Body: Result<void> toggle_tcp_setting(System&, TcpSetting, enabled)
  return not_built_yet("toggle_tcp_setting");
}

}  // namespace brimwell::rows

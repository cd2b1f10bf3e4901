// Rows of the network tools and stored network settings: they fail with the CommandError record.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "commands/replies.h"
#include "commands/table/rows.h"
#include "network/mtu_detection.h"
#include "network/network_config.h"
#include "network/network_settings.h"
#include "network/ping_diagnostics.h"
#include "network/route_analysis.h"

namespace brimwell::rows {

namespace {

// Enumeration names as the page sends them, in their declared order.
constexpr std::array<std::string_view, 4> kNetworkPresetNames = {"CompetitivePing", "StableConnection",
                                                                 "WiFiOptimization", "EthernetPriority"};
// read_variant's index is cast straight to TcpSetting, so this order must follow the
// enumeration's; for example, "TcpWindowScaling" reads as 1.
constexpr std::array<std::string_view, 3> kTcpSettingNames = {"NagleAlgorithm", "TcpWindowScaling",
                                                              "ReceiveSideScaling"};

}  // namespace

// System is unused, and the apply call returns nothing, so a correctly named preset always answers
// null.
Reply apply_network_preset([[maybe_unused]] System& system, const Payload& payload) {
  ArgReader args("apply_network_preset", payload);
  std::size_t preset = 0;
  // Names match exactly, case included; "WiFiOptimization" gives index 2, which is cast to
  // NetworkPreset below.
  if (!args.read_variant("preset", kNetworkPresetNames, preset)) return args.rejection();
  brimwell::apply_network_preset(static_cast<NetworkPreset>(preset));
  return Reply::success(Json(nullptr));
}

Reply detect_mtu(System& system, const Payload&) {
  // Takes no arguments; a failure comes back as the CommandError record.
  return reply_result(brimwell::detect_mtu(system), mtu_detection_result_to_json);
}

Reply get_network_state(System& system, const Payload&) {
  return reply_result(brimwell::get_network_state(system), network_state_to_json);
}

// This row runs on the long-wait lane (see the table), so the ping holds a lane thread, not a pool
// worker, for its packet count.
Reply run_latency_test(System& system, const Payload& payload) {
  ArgReader args("run_latency_test", payload);
  std::string target;
  std::uint32_t packet_count = 0;
  // packetCount must read as a std::uint32_t; a wrong type is refused under that key.
  if (!args.read("target", target) || !args.read("packetCount", packet_count)) return args.rejection();
  return reply_result(brimwell::run_latency_test(system, target, packet_count), latency_test_result_to_json);
}

Reply run_packet_loss_monitor(System& system, const Payload& payload) {
  ArgReader args("run_packet_loss_monitor", payload);
  std::string target;
  std::uint32_t duration_seconds = 0;
  // durationSeconds bounds the run, and a lane thread stays busy for that long.
  if (!args.read("target", target) || !args.read("durationSeconds", duration_seconds))
    return args.rejection();
  return reply_result(brimwell::run_packet_loss_monitor(system, target, duration_seconds),
                      packet_loss_result_to_json);
}

Reply run_route_analysis(System& system, const Payload& payload) {
  ArgReader args("run_route_analysis", payload);
  std::string target;
  if (!args.read("target", target)) return args.rejection();
  // Also on the long-wait lane, since tracert's hops decide how long it lasts.
  return reply_result(brimwell::run_route_analysis(system, target), route_analysis_result_to_json);
}

// Unlike set_dns_servers, which takes primary and secondary and fails with plain text, this takes
// a list and fails with the CommandError record.
Reply set_dns(System& system, const Payload& payload) {
  ArgReader args("set_dns", payload);
  std::vector<std::string> servers;
  if (!args.read("servers", servers)) return args.rejection();
  return reply_null(brimwell::set_dns(system, servers));
}

Reply toggle_tcp_setting(System& system, const Payload& payload) {
  ArgReader args("toggle_tcp_setting", payload);
  std::size_t setting = 0;
  bool enabled = false;
  // setting is read before enabled, so a bad setting name is what the rejection reports even when
  // enabled is also missing.
  if (!args.read_variant("setting", kTcpSettingNames, setting) || !args.read("enabled", enabled))
    return args.rejection();
  // Result<void>: success answers null.
  return reply_null(brimwell::toggle_tcp_setting(system, static_cast<TcpSetting>(setting), enabled));
}

}  // namespace brimwell::rows

/*
 * Reads, writes and serves the stored network record as JSON. read_json fills a NetworkConfig key
 * by key and reads the connection type as a tagged variant. render_network_config writes the file
 * form with snake_case keys, and network_state_to_json writes the command form with camelCase
 * keys; both write the variant through connection_type_to_json. Loading and saving both find the
 * file through network_config_path. get_network_state holds the guard from lock_network_config
 * while it loads, and the other writers hold it across a load and the save that follows.
 */
#include "network/network_config.h"

#include <array>
#include <string_view>

#include "network/json_record.h"
#include "platform/system.h"
#include "support/app_data.h"
#include "support/store_file.h"

namespace brimwell {
namespace fs = std::filesystem;

namespace {

// read_json treats variant 0 as Ethernet and every other index as WiFi, so this order must stay
// Ethernet, then WiFi.
constexpr std::array<std::string_view, 2> kConnectionTypeNames = {"Ethernet", "WiFi"};

}  // namespace

ConnectionType default_connection_type() {
  return EthernetConnection{"Full", false};
}

void read_json(JsonIn& in, ConnectionType& out) {
  // The "type" key picks the branch, and then only that variant's two fields are read into a fresh
  // value that replaces `out`.
  in.tagged("ConnectionType", "type", kConnectionTypeNames, [&](std::size_t variant, JsonIn& fields) {
    if (variant == 0) {
      EthernetConnection ethernet;
      fields.record("Ethernet", {json_field("duplexMode", ethernet.duplex_mode),
                                 json_field("flowControl", ethernet.flow_control)});
      out = std::move(ethernet);
    } else {
      WiFiConnection wifi;
      fields.record("WiFi", {json_field("roamingAggressiveness", wifi.roaming_aggressiveness),
                             json_field("wirelessMode", wifi.wireless_mode)});
      out = std::move(wifi);
    }
  });
}

void read_json(JsonIn& in, NetworkConfig& out) {
  // The reset makes each key read through json_field_or that is absent keep the struct default
  // rather than whatever `out` held before.
  out = NetworkConfig{};
  in.record("NetworkConfig",
            {json_field("dns_servers", out.dns_servers), json_field("nagle_disabled", out.nagle_disabled),
             json_field("tcp_window_scaling", out.tcp_window_scaling),
             json_field("receive_side_scaling", out.receive_side_scaling), json_field("mtu", out.mtu),
             json_field_or("packet_scheduling_priority", out.packet_scheduling_priority),
             json_field_or("interrupt_moderation", out.interrupt_moderation),
             json_field_or("nic_power_saving", out.nic_power_saving),
             json_field_or("connection_type", out.connection_type)});
}

Json connection_type_to_json(const ConnectionType& connection) {
  if (const auto* ethernet = std::get_if<EthernetConnection>(&connection)) {
    return json_record({{"type", "Ethernet"},
                        {"duplexMode", ethernet->duplex_mode},
                        {"flowControl", ethernet->flow_control}});
  }
  // The variant has only two alternatives, so anything that is not Ethernet is WiFi and this
  // std::get cannot fail.
  const auto& wifi = std::get<WiFiConnection>(connection);
  return json_record({{"type", "WiFi"},
                      {"roamingAggressiveness", wifi.roaming_aggressiveness},
                      {"wirelessMode", wifi.wireless_mode}});
}

std::string render_network_config(const NetworkConfig& config) {
  // The keys follow the struct's field order, which is what makes the file's key order.
  return write_json_pretty(
      json_record({{"dns_servers", Json(config.dns_servers)},
                   {"nagle_disabled", config.nagle_disabled},
                   {"tcp_window_scaling", config.tcp_window_scaling},
                   {"receive_side_scaling", config.receive_side_scaling},
                   {"mtu", config.mtu},
                   {"packet_scheduling_priority", config.packet_scheduling_priority},
                   {"interrupt_moderation", config.interrupt_moderation},
                   {"nic_power_saving", config.nic_power_saving},
                   {"connection_type", connection_type_to_json(config.connection_type)}}));
}

Json network_state_to_json(const NetworkConfig& config) {
  // These are the same nine values as the file, under different key names, so file readers and
  // command clients must not share key lists.
  return json_record({{"dnsServers", Json(config.dns_servers)},
                      {"nagleDisabled", config.nagle_disabled},
                      {"tcpWindowScaling", config.tcp_window_scaling},
                      {"receiveSideScaling", config.receive_side_scaling},
                      {"mtu", config.mtu},
                      {"packetSchedulingPriority", config.packet_scheduling_priority},
                      {"interruptModeration", config.interrupt_moderation},
                      {"nicPowerSaving", config.nic_power_saving},
                      {"connectionType", connection_type_to_json(config.connection_type)}});
}

Result<fs::path> network_config_path(Environment& environment) {
  return store_path(environment, "network_config.json");
}

Result<NetworkConfig> load_network_config(Environment& environment) {
  auto path = network_config_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  // A missing file gives the defaults without being created; nothing reaches disk until a save.
  if (!store_file_exists(*path)) return NetworkConfig{};

  auto text = read_store_text(*path);
  if (!text) return unexpected(file_error("Failed to read network config file", std::move(text.error())));
  // A file that fails to parse becomes a SystemError that carries the parser's text as detail, and
  // the file is left untouched.
  auto config = read_json_text<NetworkConfig>(*text);
  if (!config) {
    return unexpected(CommandError{ErrorCategory::SystemError, "Failed to parse network config file",
                                   config.error().text()});
  }
  return std::move(*config);
}

Result<void> save_network_config(Environment& environment, const NetworkConfig& config) {
  auto path = network_config_path(environment);
  if (!path) return unexpected(std::move(path.error()));
  // The folder is created before every write, so the first save on a fresh data folder succeeds.
  if (auto made = create_store_folder(path->parent_path()); !made) {
    return unexpected(file_error("Failed to create network config directory", std::move(made.error())));
  }
  if (auto written = write_store_file(*path, render_network_config(config)); !written) {
    return unexpected(file_error("Failed to write network config file", std::move(written.error())));
  }
  return {};
}

Result<StoreLock::Guard> lock_network_config(Environment& environment) {
  StoreLock& lock = network_config_lock();
  auto guard = lock.acquire(environment);
  // When acquire gives no guard, the lock's own refusal error is passed on.
  if (!guard) return unexpected(lock.refused());
  return std::move(*guard);
}

Result<NetworkConfig> get_network_state(System& system) {
  // The guard lives until the function returns, so it covers the whole load.
  auto guard = lock_network_config(system.environment);
  if (!guard) return unexpected(std::move(guard.error()));
  return load_network_config(system.environment);
}

}  // namespace brimwell

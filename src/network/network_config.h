#pragma once
// The stored network settings: network_config.json in the program's data folder. The record is
// bookkeeping only; nothing in it is ever applied to the system. Callers hold network_config_lock()
// around every load (and the save that follows it); neither function takes it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "support/command_error.h"
#include "support/json.h"
#include "support/store_lock.h"

namespace brimwell {

class Environment;
struct System;

struct EthernetConnection {
  std::string duplex_mode;
  bool flow_control = false;
  bool operator==(const EthernetConnection&) const = default;
};

struct WiFiConnection {
  std::uint8_t roaming_aggressiveness = 0;
  std::string wireless_mode;
  bool operator==(const WiFiConnection&) const = default;
};

// Written as {"type": "Ethernet" | "WiFi", then the variant's two camelCase keys}.
using ConnectionType = std::variant<EthernetConnection, WiFiConnection>;

// Ethernet, "Full" duplex, no flow control.
ConnectionType default_connection_type();

// The field order is the key order of the file. The defaults are the record of a missing file.
struct NetworkConfig {
  std::vector<std::string> dns_servers;
  bool nagle_disabled = false;
  bool tcp_window_scaling = true;
  bool receive_side_scaling = true;
  std::uint16_t mtu = 1500;
  bool packet_scheduling_priority = false;
  bool interrupt_moderation = true;
  bool nic_power_saving = true;
  ConnectionType connection_type = default_connection_type();

  bool operator==(const NetworkConfig&) const = default;
};

void read_json(JsonIn& in, ConnectionType& out);
// The first five keys are required, the last four default when absent; unknown keys are dropped.
void read_json(JsonIn& in, NetworkConfig& out);

Json connection_type_to_json(const ConnectionType& connection);
// The file's form: the nine snake_case keys in field order, pretty-printed, no final line break.
std::string render_network_config(const NetworkConfig& config);
// The command's form: the same nine values under camelCase keys.
Json network_state_to_json(const NetworkConfig& config);

// "<APPDATA>/brimwell/network_config.json"; creates nothing.
Result<std::filesystem::path> network_config_path(Environment& environment);

// A missing file gives the defaults and stays missing. A file that does not parse is an error every
// time, never replaced: the user's edits are theirs to fix.
Result<NetworkConfig> load_network_config(Environment& environment);

// Writes the whole record atomically, creating the folder when needed.
Result<void> save_network_config(Environment& environment, const NetworkConfig& config);

// Takes network_config_lock() (also against other processes sharing the data folder), or the
// SystemError "Failed to acquire config lock" when an earlier holder broke it.
Result<StoreLock::Guard> lock_network_config(Environment& environment);

// The command: the stored record, loaded under network_config_lock().
Result<NetworkConfig> get_network_state(System& system);

}  // namespace brimwell

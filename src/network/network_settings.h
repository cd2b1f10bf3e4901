#pragma once
// The recorded DNS and TCP settings. They change network_config.json and the audit log only; nothing
// here touches an adapter, the registry or a program.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/command_error.h"

namespace brimwell {

struct System;

enum class TcpSetting { NagleAlgorithm, TcpWindowScaling, ReceiveSideScaling };
enum class NetworkPreset { CompetitivePing, StableConnection, WiFiOptimization, EthernetPriority };

inline constexpr std::size_t kMaxDnsEntries = 5;

// Dotted quad, each part 0-255 without leading zeros; a part may carry one leading "+".
bool is_valid_ipv4(std::string_view text);
// Eight groups of 1-4 hex digits, or fewer around a single "::"; no embedded IPv4 or zone suffix.
bool is_valid_ipv6(std::string_view text);

// Checks every entry before the store is touched, then stores the list as given and audits it.
Result<void> set_dns(System& system, const std::vector<std::string>& servers);

// Stores `enabled` in the setting's field as is (for NagleAlgorithm: true means Nagle disabled).
Result<void> toggle_tcp_setting(System& system, TcpSetting setting, bool enabled);

// Accepts the name and does nothing else: the presets carry no settings.
void apply_network_preset(NetworkPreset preset);

}  // namespace brimwell

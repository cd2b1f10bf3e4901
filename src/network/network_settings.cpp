/*
 * Checks DNS server lists and TCP toggles and records them in the stored network config and the
 * audit log. Each change checks its input, takes the config lock, loads the record, changes one
 * field, saves the whole record, then logs the old and new values under "NetworkSetting" with the
 * guard still held. A failed save returns before any audit entry is written. The address checks
 * are small hand-written parsers built on each_part.
 */
#include "network/network_settings.h"

#include <fmt/format.h>

#include "audit/audit_log.h"
#include "network/network_config.h"
#include "platform/system.h"
#include "support/json.h"

namespace brimwell {

namespace {

constexpr std::string_view kModificationType = "NetworkSetting";

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Calls f(part) for each piece of `text` between separators; stops early when f returns false.
template <class F>
bool each_part(std::string_view text, char separator, F&& f) {
  // Example: "1.2.3" calls f with "1", "2" and "3"; "1." calls it with "1" and ""; empty text
  // gives one call with "". On the last piece find returns npos and substr takes the rest.
  for (;;) {
    const std::size_t end = text.find(separator);
    if (!f(text.substr(0, end))) return false;
    if (end == std::string_view::npos) return true;
    text.remove_prefix(end + 1);
  }
}

bool is_ipv4_part(std::string_view part) {
  if (part.empty()) return false;
  // "0" passes but "01" fails; this check runs before a "+" is removed.
  if (part.size() > 1 && part.front() == '0') return false;
  // A lone sign would be stripped to nothing and pass the empty digit loop, so it is rejected
  // here.
  if (part == "+" || part == "-") return false;
  if (part.front() == '+') part.remove_prefix(1);
  unsigned value = 0;
  for (char c : part) {
    if (!is_ascii_digit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit stops long digit runs from overflowing: "256" fails at its last
    // digit.
    if (value > 255) return false;
  }
  return true;
}

// The groups of one side of "::" (or of the whole text); nothing counted for an empty side.
bool count_ipv6_groups(std::string_view side, std::size_t& groups) {
  if (side.empty()) return true;
  return each_part(side, ':', [&](std::string_view group) {
    // Each piece is counted before it is checked, but on failure the count is never used. An empty
    // piece fails, so a stray single colon at either end of a side is rejected.
    ++groups;
    if (group.empty() || group.size() > 4) return false;
    for (char c : group) {
      if (!is_hex_digit(c)) return false;
    }
    return true;
  });
}

std::string compact_list(const std::vector<std::string>& list) {
  return write_json_compact(Json(list));
}

std::string_view bool_text(bool value) {
  return value ? "true" : "false";
}

}  // namespace

bool is_valid_ipv4(std::string_view text) {
  std::size_t parts = 0;
  // The walk stops at a fifth part, and "1.2.3" ends with three parts, which fails the count
  // below.
  const bool valid =
      each_part(text, '.', [&](std::string_view part) { return ++parts <= 4 && is_ipv4_part(part); });
  return valid && parts == 4;
}

bool is_valid_ipv6(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return false;
  const std::size_t gap = text.find("::");
  std::size_t groups = 0;
  if (gap == std::string_view::npos) {
    return count_ipv6_groups(text, groups) && groups == 8;
  }
  const std::string_view left = text.substr(0, gap);
  const std::string_view right = text.substr(gap + 2);
  // A second "::" anywhere after the first (":::" holds only one).
  if (right.find("::") != std::string_view::npos) return false;
  // "::" stands for at least one zero group, so both sides together may hold at most 7 groups.
  // Example: "fe80::1" gives 1 + 1 = 2 groups. "::" alone gives 0 groups and passes. ":::" leaves
  // ":" on the right, whose two empty pieces fail.
  return count_ipv6_groups(left, groups) && count_ipv6_groups(right, groups) && groups <= 7;
}

Result<void> set_dns(System& system, const std::vector<std::string>& servers) {
  // Input is checked before the lock is taken. An empty list passes and clears the stored servers.
  if (servers.size() > kMaxDnsEntries) {
    return unexpected(
        CommandError{ErrorCategory::ValidationError, "Too many DNS entries",
                     fmt::format("Maximum {} DNS entries allowed, got {}", kMaxDnsEntries, servers.size())});
  }
  for (std::size_t i = 0; i < servers.size(); ++i) {
    // The first bad entry is reported with its 1-based position, and nothing is stored.
    if (is_valid_ipv4(servers[i]) || is_valid_ipv6(servers[i])) continue;
    return unexpected(
        CommandError{ErrorCategory::ValidationError, "Invalid DNS server address",
                     fmt::format("Entry {} ('{}') is not a valid IPv4 or IPv6 address", i + 1, servers[i])});
  }

  auto guard = lock_network_config(system.environment);
  if (!guard) return unexpected(std::move(guard.error()));
  auto config = load_network_config(system.environment);
  if (!config) return unexpected(std::move(config.error()));
  // The old list is moved out before it is overwritten so the audit entry can show it; both lists
  // are logged as compact JSON arrays.
  std::vector<std::string> previous = std::move(config->dns_servers);
  config->dns_servers = servers;
  // A failed save returns before the audit entry, so the log records only saved changes.
  if (auto saved = save_network_config(system.environment, *config); !saved) return saved;
  return log_modification(system.environment, system.clock, kModificationType, "dns_servers",
                          compact_list(previous), compact_list(servers));
}

Result<void> toggle_tcp_setting(System& system, TcpSetting setting, bool enabled) {
  auto guard = lock_network_config(system.environment);
  if (!guard) return unexpected(std::move(guard.error()));
  auto config = load_network_config(system.environment);
  if (!config) return unexpected(std::move(config.error()));

  bool* field = nullptr;
  std::string_view name;
  switch (setting) {
    case TcpSetting::NagleAlgorithm:
      field = &config->nagle_disabled;
      name = "nagle_disabled";
      break;
    case TcpSetting::TcpWindowScaling:
      field = &config->tcp_window_scaling;
      name = "tcp_window_scaling";
      break;
    case TcpSetting::ReceiveSideScaling:
      field = &config->receive_side_scaling;
      name = "receive_side_scaling";
      break;
  }
  // The old value is read before the overwrite. An entry is logged as "true" or "false" even when
  // the value does not change.
  const bool previous = *field;
  *field = enabled;
  if (auto saved = save_network_config(system.environment, *config); !saved) return saved;
  return log_modification(system.environment, system.clock, kModificationType, name, bool_text(previous),
                          bool_text(enabled));
}

void apply_network_preset(NetworkPreset) {}

}  // namespace brimwell

#pragma once
// The audit log: audit_log.jsonl in the program's data folder, one compact JSON object per line,
// oldest first. It is only ever appended to; nothing rewrites, trims or deletes it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/command_error.h"
#include "support/json.h"

namespace brimwell {

class Clock;
class Environment;
struct System;

struct AuditEntry {
  std::int64_t timestamp = 0;  // Unix seconds of the append
  std::string modification_type;
  std::string target_setting;
  std::string previous_value;
  std::string new_value;

  bool operator==(const AuditEntry&) const = default;
};

void read_json(JsonIn& in, AuditEntry& out);
// {"timestamp", "modification_type", "target_setting", "previous_value", "new_value"}.
Json audit_entry_to_json(const AuditEntry& entry);
Json audit_entries_to_json(const std::vector<AuditEntry>& entries);

// "<APPDATA>/brimwell/audit_log.jsonl"; creates nothing.
Result<std::filesystem::path> audit_log_path(Environment& environment);

// Appends one entry stamped with the clock's current second. Only the open, the one write of the
// whole line and the close happen under the audit-log lock.
Result<void> log_modification(Environment& environment, Clock& clock, std::string_view modification_type,
                              std::string_view target_setting, std::string_view previous_value,
                              std::string_view new_value);

// The command: every entry in file order. One line that cannot be read or parsed fails the whole read.
Result<std::vector<AuditEntry>> get_audit_log(System& system);

}  // namespace brimwell

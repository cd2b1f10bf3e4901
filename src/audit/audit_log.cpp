#include "audit/audit_log.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/system.h"
#include "support/app_data.h"
#include "support/file_descriptor.h"
#include "support/store_file.h"
#include "support/store_lock.h"
#include "support/text.h"

namespace brimwell {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBufferSize = 8 * 1024;

Result<AuditEntry> parse_line(std::string_view line) {
  auto entry = read_json_text<AuditEntry>(line);
  if (!entry) {
    return unexpected(
        CommandError{ErrorCategory::SystemError, "Failed to parse audit log entry", entry.error().text()});
  }
  return std::move(*entry);
}

// Reads the lines of the first `size` bytes of the file, through a fixed buffer.
Result<std::vector<AuditEntry>> read_entries(const FileDescriptor& file, std::uint64_t size) {
  std::vector<AuditEntry> entries;
  std::string line;
  char buffer[kReadBufferSize];
  std::uint64_t consumed = 0;

  auto finish_line = [&]() -> Result<void> {
    std::string_view text = line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!is_valid_utf8(text)) {
      return unexpected(file_error("Failed to read line from audit log", std::string(kInvalidUtf8)));
    }
    text = trim_unicode_whitespace(text);
    if (!text.empty()) {
      auto entry = parse_line(text);
      if (!entry) return unexpected(std::move(entry.error()));
      entries.push_back(std::move(*entry));
    }
    line.clear();
    return {};
  };

  while (consumed < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, size - consumed));
    auto n = read_some(file, buffer, want);
    if (!n) return unexpected(file_error("Failed to read line from audit log", std::move(n.error().details)));
    if (*n == 0) break;  // the file cannot shrink, but never loop on it
    consumed += *n;
    std::string_view chunk(buffer, *n);
    while (!chunk.empty()) {
      const std::size_t end = chunk.find('\n');
      if (end == std::string_view::npos) {
        line.append(chunk);
        break;
      }
      line.append(chunk.substr(0, end));
      chunk.remove_prefix(end + 1);
      if (auto done = finish_line(); !done) return unexpected(std::move(done.error()));
    }
  }
  if (!line.empty()) {
    if (auto done = finish_line(); !done) return unexpected(std::move(done.error()));
  }
  return entries;
}

}  // namespace

void read_json(JsonIn& in, AuditEntry& out) {
  in.record("AuditEntry",
            {json_field("timestamp", out.timestamp), json_field("modification_type", out.modification_type),
             json_field("target_setting", out.target_setting),
             json_field("previous_value", out.previous_value), json_field("new_value", out.new_value)});
}

Json audit_entry_to_json(const AuditEntry& entry) {
  Json out = Json::object();
  out["timestamp"] = entry.timestamp;
  out["modification_type"] = entry.modification_type;
  out["target_setting"] = entry.target_setting;
  out["previous_value"] = entry.previous_value;
  out["new_value"] = entry.new_value;
  return out;
}

Json audit_entries_to_json(const std::vector<AuditEntry>& entries) {
  Json out = Json::array();
  for (const AuditEntry& entry : entries) out.push_back(audit_entry_to_json(entry));
  return out;
}

Result<fs::path> audit_log_path(Environment& environment) {
  return store_path(environment, "audit_log.jsonl");
}

Result<void> log_modification(Environment& environment, Clock& clock, std::string_view modification_type,
                              std::string_view target_setting, std::string_view previous_value,
                              std::string_view new_value) {
  auto path = audit_log_path(environment);
  if (!path) return unexpected(std::move(path.error()));

  if (auto made = create_store_folder(path->parent_path()); !made) {
    return unexpected(file_error("Failed to create audit log directory", std::move(made.error())));
  }
  if (!store_file_exists(*path)) {
    if (auto created = open_log_file(*path, LogAccess::Append); !created) {
      return unexpected(file_error("Failed to create audit log file", std::move(created.error().details)));
    }
  }

  const AuditEntry entry{clock.unix_seconds(), std::string(modification_type), std::string(target_setting),
                         std::string(previous_value), std::string(new_value)};
  std::string line = write_json_compact(audit_entry_to_json(entry));
  line += '\n';

  StoreLock& lock = audit_log_lock();
  auto guard = lock.acquire(environment);
  if (!guard) return unexpected(lock.refused());

  auto opened = open_log_file(*path, LogAccess::Append);
  if (!opened) {
    return unexpected(
        file_error("Failed to open audit log file for writing", std::move(opened.error().details)));
  }
  FileDescriptor file = std::move(*opened);
  // A log whose last line was torn (a crash mid-write, an edit by hand) does not end in a line feed;
  // the new entry must not be glued onto that fragment.
  if (ends_without_line_feed(file)) line.insert(line.begin(), '\n');
  // A failed write (a full disk) is cut back, so the log never keeps a fragment that every later
  // read would fail on.
  if (auto appended = append_whole(file, line); !appended) {
    return unexpected(file_error("Failed to write audit log entry", std::move(appended.error().details)));
  }
  if (file.close() != 0) {
    return unexpected(file_error("Failed to write audit log entry", os_error_details(errno)));
  }
  return {};
}

Result<std::vector<AuditEntry>> get_audit_log(System& system) {
  auto path = audit_log_path(system.environment);
  if (!path) return unexpected(std::move(path.error()));

  // The size is taken while no append (of any process) is half done, and only that much is read: a
  // line being appended meanwhile is left for the next read instead of being seen torn. A broken
  // lock means no append can run any more, so the size needs no lock then. With no log there is
  // nothing to read and nothing is created, not even the lock file.
  if (!store_file_exists(*path)) return std::vector<AuditEntry>{};
  auto guard = audit_log_lock().acquire(system.environment);
  auto opened = open_log_file(*path, LogAccess::Read);
  if (!opened) {
    if (opened.error().code == ENOENT) return std::vector<AuditEntry>{};
    return unexpected(
        file_error("Failed to open audit log file for reading", std::move(opened.error().details)));
  }
  FileDescriptor file = std::move(*opened);
  auto size = file_size(file);
  if (!size)
    return unexpected(file_error("Failed to read line from audit log", std::move(size.error().details)));
  guard.reset();
  return read_entries(file, *size);
}

}  // namespace brimwell

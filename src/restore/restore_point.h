#pragma once
// The records of the program's own restore points: one recorded change (Modification), a point
// (its file, "<id>.json") and the index that lists the points oldest first (index.json). Files and
// command results write the keys in declaration order; ModificationType travels as its name.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace brimwell {

enum class ModificationType {
  Registry,
  Service,
  PowerPlan,
  NetworkSetting,
  VisualEffect,
  ScheduledTask,
  FileSystem
};

inline constexpr std::array<std::string_view, 7> kModificationTypeNames = {
    "Registry", "Service", "PowerPlan", "NetworkSetting", "VisualEffect", "ScheduledTask", "FileSystem",
};

std::string_view modification_type_name(ModificationType type);

struct Modification {
  ModificationType mod_type = ModificationType::Registry;
  std::string target;
  std::string previous_value;  // empty: no previous value was recorded
  std::string new_value;

  bool operator==(const Modification&) const = default;
};

struct RestorePoint {
  std::string id;  // a version-4 UUID, also the stem of the file name
  std::int64_t timestamp = 0;
  std::string session_id;
  std::string label;  // as the caller gave it, not trimmed
  std::vector<Modification> modifications;

  bool operator==(const RestorePoint&) const = default;
};

struct RestorePointIndexEntry {
  std::string id;
  std::int64_t timestamp = 0;
  std::string label;

  bool operator==(const RestorePointIndexEntry&) const = default;
};

struct RestorePointIndex {
  std::vector<RestorePointIndexEntry> entries;  // oldest first

  bool operator==(const RestorePointIndex&) const = default;
};

// Every key is required; a record may also be an array of its values in field order, and a
// ModificationType an object {"<name>": null}.
void read_json(JsonIn& in, ModificationType& out);
void read_json(JsonIn& in, Modification& out);
void read_json(JsonIn& in, RestorePoint& out);
void read_json(JsonIn& in, RestorePointIndexEntry& out);
void read_json(JsonIn& in, RestorePointIndex& out);

Json modification_to_json(const Modification& modification);
Json restore_point_to_json(const RestorePoint& point);
Json restore_points_to_json(const std::vector<RestorePoint>& points);
Json restore_index_to_json(const RestorePointIndex& index);

}  // namespace brimwell

/*
 * Converts restore-point records to and from JSON. Readers pass each record's field list to
 * JsonIn::record; ModificationType is read through JsonIn::variant over kModificationTypeNames.
 * Writers build the objects key by key in declaration order. The enum and the name table share one
 * order, so a type's numeric value is its index in the table.
 */
#include "restore/restore_point.h"

namespace brimwell {

std::string_view modification_type_name(ModificationType type) {
  // at() throws std::out_of_range for a value outside the seven names, such as one cast from the
  // integer 7.
  return kModificationTypeNames.at(static_cast<std::size_t>(type));
}

void read_json(JsonIn& in, ModificationType& out) {
  // The index that variant returns becomes the enum value, which holds only while the table and
  // the enum declaration list their entries in the same order.
  out = static_cast<ModificationType>(in.variant(kModificationTypeNames));
}

void read_json(JsonIn& in, Modification& out) {
  // The fields are listed in declaration order, which is also the order an array form of the
  // record must follow.
  in.record("Modification",
            {json_field("mod_type", out.mod_type), json_field("target", out.target),
             json_field("previous_value", out.previous_value), json_field("new_value", out.new_value)});
}

void read_json(JsonIn& in, RestorePoint& out) {
  in.record("RestorePoint", {json_field("id", out.id), json_field("timestamp", out.timestamp),
                             json_field("session_id", out.session_id), json_field("label", out.label),
                             json_field("modifications", out.modifications)});
}

void read_json(JsonIn& in, RestorePointIndexEntry& out) {
  in.record("RestorePointIndexEntry", {json_field("id", out.id), json_field("timestamp", out.timestamp),
                                       json_field("label", out.label)});
}

void read_json(JsonIn& in, RestorePointIndex& out) {
  in.record("RestorePointIndex", {json_field("entries", out.entries)});
}

Json modification_to_json(const Modification& modification) {
  Json out = Json::object();
  // The type is written as its name, not its number, so the reader's variant lookup accepts it.
  out["mod_type"] = modification_type_name(modification.mod_type);
  out["target"] = modification.target;
  out["previous_value"] = modification.previous_value;
  out["new_value"] = modification.new_value;
  return out;
}

Json restore_point_to_json(const RestorePoint& point) {
  Json modifications = Json::array();
  for (const Modification& modification : point.modifications) {
    modifications.push_back(modification_to_json(modification));
  }
  Json out = Json::object();
  out["id"] = point.id;
  // The timestamp is written as a plain JSON integer from the int64 field.
  out["timestamp"] = point.timestamp;
  out["session_id"] = point.session_id;
  out["label"] = point.label;
  out["modifications"] = std::move(modifications);
  return out;
}

Json restore_points_to_json(const std::vector<RestorePoint>& points) {
  Json out = Json::array();
  for (const RestorePoint& point : points) out.push_back(restore_point_to_json(point));
  return out;
}

Json restore_index_to_json(const RestorePointIndex& index) {
  Json entries = Json::array();
  // Each entry copies only the id, timestamp and label, in the index's order, oldest first.
  for (const RestorePointIndexEntry& entry : index.entries) {
    Json row = Json::object();
    row["id"] = entry.id;
    row["timestamp"] = entry.timestamp;
    row["label"] = entry.label;
    entries.push_back(std::move(row));
  }
  Json out = Json::object();
  out["entries"] = std::move(entries);
  return out;
}

}  // namespace brimwell

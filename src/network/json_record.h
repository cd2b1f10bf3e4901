#pragma once
// A JSON object from a fixed list of members, appended in order without the key search that each
// ordered_json insertion would otherwise make.
#include <initializer_list>
#include <string_view>
#include <utility>

#include "support/json.h"

namespace brimwell {

inline Json json_record(std::initializer_list<std::pair<std::string_view, Json>> members) {
  Json out = Json::object();
  for (const auto& [key, value] : members) append_json_member(out, std::string(key), value);
  return out;
}

}  // namespace brimwell

#pragma once
// JSON for the whole back end: one value type, two writers and one typed reader.
//
// Writing (keys come out in insertion order):
//   Json out = Json::object();
//   out["cpuUsage"] = json_f32(0.0f);                  // a 32-bit float, shortest form: 0.0
//   std::string reply = write_json_compact(out);       // replies and audit-log lines
//   std::string file = write_json_pretty(out);         // stores: two spaces, no final line break
//
// Reading a record: write one read_json overload per type, next to the type, listing its fields in
// declaration order. Built-in overloads cover bool, std::string, the integer types (range-checked),
// float, double, std::vector, std::optional, std::map / std::unordered_map of text keys, and Json.
//
//   struct Modification { ModificationType mod_type{}; std::string target, previous_value, new_value; };
//   inline constexpr std::array<std::string_view, 7> kModificationTypeNames = {"Registry", ...};
//   void read_json(JsonIn& in, ModificationType& out) {
//     out = static_cast<ModificationType>(in.variant(kModificationTypeNames));
//   }
//   void read_json(JsonIn& in, Modification& out) {
//     in.record("Modification", {json_field("mod_type", out.mod_type), json_field("target", out.target),
//                                json_field("previous_value", out.previous_value),
//                                json_field("new_value", out.new_value)});
//   }
//
//   Expected<Modification, JsonFault> m = read_json_text<Modification>(file_text);
//   if (!m) details = m.error().text();   // "missing field `target` at line 1 column 12"
//
// Record rules: keys may come in any order; unknown keys are skipped; a key given twice is "duplicate
// field `x`"; a missing key is "missing field `x`" unless the field is a std::optional (absent or
// null reads as none) or was declared with json_field_or (absent keeps the value already in the
// target, so set the default first). A record may also be written as an array of its values in
// field order. Wrong types read "invalid type: <what was found>, expected <what was wanted>", out of
// range numbers "invalid value: ...", unknown enumeration names "unknown variant `x`, expected ...".
// Faults of a parsed text carry the line and column where the reader stopped; faults of an
// already-parsed value (command arguments) carry no position.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "support/expected.h"

namespace brimwell {

using Json = nlohmann::ordered_json;

// ---- writing ----------------------------------------------------------------------------------

// One line, no blanks. Text that is not valid UTF-8 is written with U+FFFD in place of the bad
// bytes rather than failing.
std::string write_json_compact(const Json& value);
// Two blanks per level, "key": value, [] and {} for empty containers, no final line break.
std::string write_json_pretty(const Json& value);
// A 32-bit float in its shortest form (0.0f -> 0.0, 0.1f -> 0.1); not finite -> null.
Json json_f32(float value);
// Adds a member at the end of an object without looking for an equal key, so an object built from
// a map (whose keys are distinct already) takes linear time; operator[] of an ordered object
// searches every member on each add. `object` must be an object.
void append_json_member(Json& object, std::string key, Json value);

// Makes room for `count` more members, so appending them never moves the ones before: a member's key
// is const and is copied, not moved, when the members grow. `object` must be an object.
void reserve_json_members(Json& object, std::size_t count);

// {"<key>": <flag>, ...} in the map's order, built in linear time.
Json json_object_of(const std::map<std::string, bool>& flags);

// ---- reading ----------------------------------------------------------------------------------

struct JsonPosition {
  std::size_t line = 1;    // counted from 1
  std::size_t column = 0;  // bytes into the line up to and including the last one read
  bool operator==(const JsonPosition&) const = default;
};

struct JsonFault {
  std::string message;                   // "missing field `states`"
  std::optional<JsonPosition> position;  // set for faults of a parsed text
  // The message, then " at line L column C" when there is a position.
  std::string text() const;
  bool operator==(const JsonFault&) const = default;
};

class JsonIn;
struct JsonSpan;    // where a value stands in its text (defined in json.cpp)
struct JsonSource;  // the text being read (defined in json.cpp)

// One field of a record: its key and how to read into its target.
struct JsonField {
  enum class Absent { Fault, Keep, Reset };
  std::string_view key;
  void* target;
  void (*read)(JsonIn&, void*);
  void (*reset)(void*);  // for Absent::Reset
  Absent absent;
};

// A cursor on one value being read. Every reading step either succeeds or ends the whole read with a
// JsonFault (thrown inside the reader and caught by read_json_text / read_json_value).
class JsonIn {
 public:
  explicit JsonIn(const Json& value) : value_(&value) {}

  const Json& json() const { return *value_; }
  bool is_null() const { return value_->is_null(); }

  // End the read with a fault at this value: the message as given, or the reader's standard texts.
  [[noreturn]] void fail(std::string message) const;
  [[noreturn]] void fail_type(std::string_view expected) const;   // "invalid type: ..., expected ..."
  [[noreturn]] void fail_value(std::string_view expected) const;  // "invalid value: ..., expected ..."

  // A record named `name` (used in texts as "struct <name>"), as an object or an array of values.
  void record(std::string_view name, std::initializer_list<JsonField> fields);

  // An enumeration without data: a text equal to one of `names` (exact, case included), or an object
  // whose only key is the name and whose value is null. Gives the index of the name.
  std::size_t variant(std::span<const std::string_view> names);

  // A record whose variant is named by the key `tag` ({"type": "WiFi", ...}), or the array form
  // [variant name, values...]. Calls read_variant(index, in) where `in` holds the variant's own
  // fields (read them with in.record(...); the tag key is skipped as unknown).
  template <class F>
  void tagged(std::string_view name, std::string_view tag, std::span<const std::string_view> names,
              F&& read_variant) {
    JsonIn rest = tagged_rest(name, tag, names);
    read_variant(rest.tag_index_, rest);
  }

  // Arrays: calls f(JsonIn& element) for each element in order; any other value is "invalid type".
  template <class F>
  void elements(F&& f) {
    const std::size_t n = element_count("a sequence");
    for (std::size_t i = first_; i < n; ++i) {
      JsonIn element = element_at(i);
      f(element);
    }
  }
  // Objects read as maps: calls f(const std::string& key, JsonIn& value) for each member in order.
  template <class F>
  void members(F&& f) {
    const std::size_t n = member_count("a map");
    for (std::size_t i = 0; i < n; ++i) {
      JsonIn value = member_at(i);
      f(member_key(i), value);
    }
  }

 private:
  friend struct JsonReadAccess;
  JsonIn(const Json* value, const JsonSpan* span, const JsonSource* source)
      : value_(value), span_(span), source_(source) {}

  [[noreturn]] void fail_at(std::string message, std::size_t offset) const;
  [[noreturn]] void fail_here(std::string message) const;
  std::size_t element_count(std::string_view expected) const;
  std::size_t member_count(std::string_view expected) const;
  JsonIn element_at(std::size_t i) const;
  JsonIn member_at(std::size_t i) const;
  const std::string& member_key(std::size_t i) const;
  JsonIn tagged_rest(std::string_view name, std::string_view tag, std::span<const std::string_view> names);
  void record_object(std::string_view name, std::initializer_list<JsonField> fields);
  void record_array(std::string_view name, std::initializer_list<JsonField> fields);

  const Json* value_;
  const JsonSpan* span_ = nullptr;
  const JsonSource* source_ = nullptr;
  std::size_t first_ = 0;      // array form of a tagged record: the tag element is already read
  std::size_t tag_index_ = 0;  // the variant found by tagged()
};

// Built-in readers.
void read_json(JsonIn& in, bool& out);
void read_json(JsonIn& in, std::string& out);
void read_json(JsonIn& in, std::uint8_t& out);
void read_json(JsonIn& in, std::uint16_t& out);
void read_json(JsonIn& in, std::uint32_t& out);
void read_json(JsonIn& in, std::uint64_t& out);
void read_json(JsonIn& in, std::int32_t& out);
void read_json(JsonIn& in, std::int64_t& out);
void read_json(JsonIn& in, float& out);
void read_json(JsonIn& in, double& out);
void read_json(JsonIn& in, Json& out);

template <class T>
void read_json(JsonIn& in, std::vector<T>& out) {
  out.clear();
  in.elements([&](JsonIn& element) {
    T item{};
    read_json(element, item);
    out.push_back(std::move(item));
  });
}

template <class T>
void read_json(JsonIn& in, std::optional<T>& out) {
  if (in.is_null()) {
    out.reset();
    return;
  }
  T item{};
  read_json(in, item);
  out = std::move(item);
}

// A key given twice in a map keeps the later value.
template <class T, class C, class A>
void read_json(JsonIn& in, std::map<std::string, T, C, A>& out) {
  out.clear();
  in.members([&](const std::string& key, JsonIn& value) {
    T item{};
    read_json(value, item);
    out.insert_or_assign(key, std::move(item));
  });
}
template <class T, class H, class E, class A>
void read_json(JsonIn& in, std::unordered_map<std::string, T, H, E, A>& out) {
  out.clear();
  in.members([&](const std::string& key, JsonIn& value) {
    T item{};
    read_json(value, item);
    out.insert_or_assign(key, std::move(item));
  });
}

namespace json_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
void read_into(JsonIn& in, void* target) {
  read_json(in, *static_cast<T*>(target));
}
template <class T>
void reset_optional(void* target) {
  static_cast<T*>(target)->reset();
}
}  // namespace json_detail

// A field that must be present; a std::optional field may be absent (it then reads as none).
template <class T>
JsonField json_field(std::string_view key, T& target) {
  if constexpr (json_detail::IsOptional<T>::value) {
    return {key, &target, &json_detail::read_into<T>, &json_detail::reset_optional<T>,
            JsonField::Absent::Reset};
  } else {
    return {key, &target, &json_detail::read_into<T>, nullptr, JsonField::Absent::Fault};
  }
}
// A field that may be absent: the target keeps the value it already holds.
template <class T>
JsonField json_field_or(std::string_view key, T& target) {
  return {key, &target, &json_detail::read_into<T>, nullptr, JsonField::Absent::Keep};
}

// The nesting any reader of outside text accepts; deeper text is refused ("recursion limit
// exceeded"), so hostile nesting can never exhaust a stack later (a copy, a comparison, a dump).
inline constexpr std::size_t kJsonMaxDepth = 128;

// Parses `text` (exactly one JSON value, then only white space) into a plain value, in time linear in
// the text: members in document order, a key given twice keeping the later value in the first one's
// place. Faults carry line and column.
Expected<Json, JsonFault> parse_json_text(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// Parses `text` (exactly one JSON value, then only white space) and reads it as a T.
Expected<void, JsonFault> read_json_text_into(std::string_view text, void* target,
                                              void (*read)(JsonIn&, void*));
// Reads an already-parsed value as a T (no positions in faults).
Expected<void, JsonFault> read_json_value_into(const Json& value, void* target, void (*read)(JsonIn&, void*));
// Reads with a reader function of your own: runs read(in) and catches the fault.
template <class F>
Expected<void, JsonFault> read_json_with(const Json& value, F&& read);

template <class T>
Expected<T, JsonFault> read_json_text(std::string_view text) {
  T out{};
  auto done = read_json_text_into(text, &out, &json_detail::read_into<T>);
  if (!done) return unexpected(std::move(done.error()));
  return out;
}
template <class T>
Expected<T, JsonFault> read_json_value(const Json& value) {
  T out{};
  auto done = read_json_value_into(value, &out, &json_detail::read_into<T>);
  if (!done) return unexpected(std::move(done.error()));
  return out;
}

// What a value is, as the reader's texts name it: null, boolean `true`, integer `5`,
// floating point `2.5`, string "x", sequence, map.
std::string describe_json_value(const Json& value);

namespace json_detail {
// The exception that carries a fault from deep in a read to its entry point; never leaves the reader.
struct FaultThrow {
  JsonFault fault;
};
}  // namespace json_detail

template <class F>
Expected<void, JsonFault> read_json_with(const Json& value, F&& read) {
  try {
    JsonIn in(value);
    read(in);
  } catch (json_detail::FaultThrow& thrown) {
    return unexpected(std::move(thrown.fault));
  }
  return {};
}

}  // namespace brimwell

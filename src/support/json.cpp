/*
 * Writes values with nlohmann's dump and reads text through its SAX parser, fed byte by byte by a
 * counting iterator so every event knows its offset. TreeBuilder builds the value together with a
 * JsonSpan tree and keeps every member, repeats included, for the typed reader. PlainBuilder
 * builds a plain value for parse_json_text and collapses repeated keys as each object closes.
 * JsonIn walks a value and its span in step; a failing step throws FaultThrow, which the entry
 * points catch and turn into a JsonFault with a line and column taken from the span.
 */
#include "support/json.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <system_error>

#include "support/fatal.h"

namespace brimwell {

// ---- writing ----------------------------------------------------------------------------------

std::string write_json_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string write_json_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

Json json_f32(float value) {
  if (!std::isfinite(value)) return Json(nullptr);
  // The shortest digits that give back this float, held as the double nearest to them: the writer's
  // shortest form of that double is the same digits.
  char buf[64];
  // For 0.1f, to_chars gives "0.1", so wide becomes the double 0.1 rather than the widened
  // 0.100000001490116..., and the writer prints 0.1. If to_chars fails, wide keeps the plain
  // widening.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  double wide = static_cast<double>(value);
  if (ec == std::errc()) std::from_chars(buf, end, wide);
  return Json(wide);
}

namespace {
// The cast relies on nlohmann's ordered_map being a vector of key/value pairs; it reaches that
// vector so members can be added or rebuilt without the map's search for an equal key.
Json::object_t::Container& members_of(Json& object) {
  return static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
}
}  // namespace

void append_json_member(Json& object, std::string key, Json value) {
  members_of(object).emplace_back(std::move(key), std::move(value));
}

void reserve_json_members(Json& object, std::size_t count) {
  auto& members = members_of(object);
  // Counted from the current size, so a second call for more members still leaves room for all of
  // them.
  members.reserve(members.size() + count);
}

Json json_object_of(const std::map<std::string, bool>& flags) {
  Json out = Json::object();
  reserve_json_members(out, flags.size());
  // A std::map's keys are distinct and sorted, so appending without a search gives a valid object
  // in key order.
  for (const auto& [key, flag] : flags) append_json_member(out, key, flag);
  return out;
}

// ---- the parsed text --------------------------------------------------------------------------

struct JsonSource {
  std::string_view text;

  JsonPosition position(std::size_t offset) const {
    if (offset > text.size()) offset = text.size();
    JsonPosition at;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
      if (text[i] == '\n') {
        ++at.line;
        line_start = i + 1;
      }
    }
    at.column = offset - line_start;
    return at;
  }
};

// children[i] and key_ends[i] belong to the value's i-th element or member; this holds because
// TreeBuilder adds a span for every member, repeats included.
struct JsonSpan {
  std::size_t begin = 0;              // containers: offset of the opening bracket; scalars: same as end
  std::size_t end = 0;                // offset just past the value's last byte
  std::vector<std::size_t> key_ends;  // objects: offset just past each member's key
  std::vector<JsonSpan> children;     // members or elements, in document order
};

namespace {

// Feeds the text to the parser byte by byte and keeps count, so that every parse event knows how far
// the parser has read. The parser asks for the end before each byte, so a question asked at the end
// marks the end of input as seen.
struct ReadState {
  // Bytes dereferenced so far, which is the offset just past the last byte the parser read.
  std::size_t pulled = 0;
  bool end_seen = false;
};

class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* data, std::size_t index, ReadState* state)
      : data_(data), index_(index), state_(state) {}

  reference operator*() const {
    // Every byte the parser reads passes here, so pulled always tracks the parser's progress.
    state_->pulled = index_ + 1;
    return data_[index_];
  }
  CountingIterator& operator++() {
    ++index_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++index_;
    return before;
  }
  // Only the index is compared; a match marks end_seen, which is how number_end tells a number
  // ended by the text from one ended by a following byte.
  bool operator==(const CountingIterator& other) const {
    const bool same = index_ == other.index_;
    if (same && state_ != nullptr) state_->end_seen = true;
    return same;
  }
  bool operator!=(const CountingIterator& other) const { return !(*this == other); }

 private:
  const char* data_ = nullptr;
  std::size_t index_ = 0;
  ReadState* state_ = nullptr;
};

// A message of the shape "[json.exception.<id>] parse error ...: <detail>" becomes "<detail>"; any
// other text is kept as it is.
std::string parser_message(const std::string& what) {
  std::string_view text = what;
  if (text.starts_with("[json.exception.")) {
    const auto close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
    if (text.starts_with("parse error")) {
      const auto colon = text.find(": ");
      if (colon != std::string_view::npos) text.remove_prefix(colon + 2);
    }
  }
  return std::string(text);
}

// Builds the value and, beside it, where each part of it stands in the text. Object members are kept
// in document order, a key given twice included, so the typed reader can report the repeat.
class TreeBuilder {
 public:
  // state and text must outlive the parse, since each event reads the live count through them.
  TreeBuilder(Json& root, JsonSpan& root_span, const ReadState& state, std::string_view text)
      : root_(root), root_span_(root_span), state_(state), text_(text) {}

  std::optional<JsonFault>& fault() { return fault_; }

  bool null() { return add(Json(nullptr), here()); }
  bool boolean(bool value) { return add(Json(value), here()); }
  // For the text "12," the parser has read the comma when the number arrives, so pulled is 3 and
  // the number ends at 2; for the text "12" the end check fired, so the end is 2 as is.
  bool number_integer(Json::number_integer_t value) { return add(Json(value), number_end()); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value), number_end()); }
  bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value), number_end()); }
  bool string(std::string& value) { return add(Json(std::move(value)), here()); }
  // JSON text cannot hold binary values; a null keeps the tree's shape if one is reported.
  bool binary(Json::binary_t&) { return add(Json(nullptr), here()); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(std::string& key) {
    pending_key_ = std::move(key);
    // The key event comes right after the key's closing quote, so for {"ab":1} the key end is 5.
    // It is stored now so that a duplicate can later be reported at this key.
    open_spans_.back()->key_ends.push_back(here());
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    // Clamped so that an offset the parser gives beyond what was read, or beyond the text, still
    // yields a position inside the text.
    std::size_t offset = std::min({state_.pulled, position, text_.size()});
    fault_ = JsonFault{parser_message(error.what()), JsonSource{text_}.position(offset)};
    return false;
  }

 private:
  std::size_t here() const { return std::min(state_.pulled, text_.size()); }
  // A number is known complete only once the byte after it was read (unless the text ended there).
  std::size_t number_end() const { return state_.end_seen ? here() : here() - 1; }

  // Places a finished value at the current point of the tree; gives where it went.
  std::pair<Json*, JsonSpan*> place(Json value, std::size_t end) {
    // With nothing open the value becomes the root; open() then moves begin back to the bracket if
    // the root is a container.
    if (open_values_.empty()) {
      root_ = std::move(value);
      root_span_.begin = root_span_.end = end;
      return {&root_, &root_span_};
    }
    // The pointers in open_values_ and open_spans_ stay valid: a container gains no sibling until
    // the open child closes, so neither vector grows while it is referenced.
    Json& parent = *open_values_.back();
    JsonSpan& parent_span = *open_spans_.back();
    Json* slot;
    if (parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(value));
      slot = &parent.get_ref<Json::array_t&>().back();
    } else {
      // Straight into the member list: a repeated key must stay visible to the reader.
      auto& members = members_of(parent);
      members.emplace_back(std::move(pending_key_), std::move(value));
      slot = &members.back().second;
    }
    // Appended in the same order as the value's elements or members, so the indexes JsonIn uses
    // line up.
    parent_span.children.push_back(JsonSpan{end, end, {}, {}});
    return {slot, &parent_span.children.back()};
  }
  bool add(Json value, std::size_t end) {
    place(std::move(value), end);
    return true;
  }
  bool open(Json empty) {
    // Refused before anything is placed, so the depth of the tree never passes kMaxDepth.
    if (open_values_.size() >= kMaxDepth) {
      fault_ = JsonFault{"recursion limit exceeded", JsonSource{text_}.position(here())};
      return false;
    }
    // The bracket is the last byte read: "[" at offset 0 leaves pulled at 1, giving offset 0.
    const std::size_t bracket = here() - 1;
    auto [value, span] = place(std::move(empty), bracket);
    span->begin = bracket;
    open_values_.push_back(value);
    open_spans_.push_back(span);
    return true;
  }
  bool close() {
    // The closing bracket was just read, so end lies just past it.
    open_spans_.back()->end = here();
    open_values_.pop_back();
    open_spans_.pop_back();
    return true;
  }

  static constexpr std::size_t kMaxDepth = kJsonMaxDepth;

  Json& root_;
  JsonSpan& root_span_;
  const ReadState& state_;
  std::string_view text_;
  // The containers now open, innermost last; these are the targets of place().
  std::vector<Json*> open_values_;
  std::vector<JsonSpan*> open_spans_;
  // Set by key() and consumed by the next place() into an object.
  std::string pending_key_;
  std::optional<JsonFault> fault_;
};

using Members = Json::object_t::Container;

// Keeps one member per key, the later value in the first one's place (as nlohmann's own parse does).
// Linear: small objects are searched directly, larger ones through an index of their keys. An object
// without repeated keys (nearly every one) is left as it is.
void collapse_repeated_keys(Members& members) {
  constexpr std::size_t kDirectSearch = 8;
  const std::size_t n = members.size();
  if (n < 2) return;
  // For the keys a, b, a this becomes 0, 1, 0.
  std::vector<std::size_t> first(n);  // where each member's key first appears
  bool repeated = false;
  if (n <= kDirectSearch) {
    for (std::size_t i = 0; i < n; ++i) {
      first[i] = i;
      for (std::size_t k = 0; k < i; ++k) {
        if (members[k].first == members[i].first) {
          first[i] = k;
          repeated = true;
          break;
        }
      }
    }
  } else {
    // The keys are views into the members' own keys, which stay untouched until the rebuild below.
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto [at, fresh] = index.try_emplace(members[i].first, i);
      first[i] = at->second;
      repeated = repeated || !fresh;
    }
  }
  if (!repeated) return;
  Members kept;
  std::vector<std::size_t> slot(n);
  // For a:1, b:2, a:3, the rebuild keeps a at slot 0 and b at slot 1, then overwrites slot 0 with
  // 3, giving a:3, b:2.
  for (std::size_t i = 0; i < n; ++i) {
    if (first[i] == i) {
      slot[i] = kept.size();
      // The key is copied because a member's key is const.
      kept.emplace_back(members[i].first, std::move(members[i].second));
    } else {
      kept[slot[first[i]]].second = std::move(members[i].second);
    }
  }
  members = std::move(kept);
}

// Builds a plain value: containers filled in place, repeated keys collapsed when an object closes.
class PlainBuilder {
 public:
  PlainBuilder(Json& root, std::size_t max_depth, const ReadState& state, std::string_view text)
      : root_(root), max_depth_(max_depth), state_(state), text_(text) {}

  std::optional<JsonFault>& fault() { return fault_; }

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
  bool string(std::string& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return add(Json(nullptr)); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(std::string& key) {
    pending_key_ = std::move(key);
    return true;
  }
  bool end_object() {
    // Inner objects closed earlier and are already collapsed, so each object is collapsed once and
    // the whole parse stays linear.
    collapse_repeated_keys(members_of(*open_.back()));
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    std::size_t offset = std::min({state_.pulled, position, text_.size()});
    fault_ = JsonFault{parser_message(error.what()), JsonSource{text_}.position(offset)};
    return false;
  }

 private:
  // Same placement as TreeBuilder, without spans; the open pointers stay valid for the same
  // reason.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    auto& members = members_of(parent);
    members.emplace_back(std::move(pending_key_), std::move(value));
    return &members.back().second;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json empty) {
    // max_depth comes from the caller; with 0, even the first container is refused.
    if (open_.size() >= max_depth_) {
      fault_ = JsonFault{"recursion limit exceeded",
                         JsonSource{text_}.position(std::min(state_.pulled, text_.size()))};
      return false;
    }
    open_.push_back(place(std::move(empty)));
    return true;
  }

  Json& root_;
  std::size_t max_depth_;
  const ReadState& state_;
  std::string_view text_;
  std::vector<Json*> open_;
  std::string pending_key_;
  std::optional<JsonFault> fault_;
};

bool is_json_space(char c) {
  // Exactly JSON's four white-space bytes; a NUL or any other byte counts as a trailing character.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string quote_for_message(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// For three names A, B, C this gives "expected one of `A`, `B`, `C`".
std::string expected_names(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0:
      return "there are no variants";
    case 1:
      return fmt::format("expected `{}`", names[0]);
    case 2:
      return fmt::format("expected `{}` or `{}`", names[0], names[1]);
    default: {
      std::string out = "expected one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
      }
      return out;
    }
  }
}

// The const twin of the helper above, for reading members without changing them.
const Json::object_t::Container& members_of(const Json& value) {
  return static_cast<const Json::object_t::Container&>(value.get_ref<const Json::object_t&>());
}

}  // namespace

std::string JsonFault::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
      return "string " + quote_for_message(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

// ---- the cursor -------------------------------------------------------------------------------

void JsonIn::fail_at(std::string message, std::size_t offset) const {
  JsonFault fault{std::move(message), std::nullopt};
  if (source_ != nullptr) fault.position = source_->position(offset);
  throw json_detail::FaultThrow{std::move(fault)};
}

// A scalar is judged once it was read whole; a container as soon as its bracket is seen.
void JsonIn::fail_here(std::string message) const {
  // A fault inside an array is placed at its "[", a bad number just past its last digit. Without a
  // span there is also no source, so the offset goes unused.
  std::size_t offset = 0;
  if (span_ != nullptr) offset = value_->is_structured() ? span_->begin : span_->end;
  fail_at(std::move(message), offset);
}

void JsonIn::fail(std::string message) const {
  // Placed at the end of the value, e.g. a missing field is reported just past the object's
  // closing brace.
  fail_at(std::move(message), span_ != nullptr ? span_->end : 0);
}

void JsonIn::fail_type(std::string_view expected) const {
  fail_here(fmt::format("invalid type: {}, expected {}", describe_json_value(*value_), expected));
}

void JsonIn::fail_value(std::string_view expected) const {
  fail_here(fmt::format("invalid value: {}, expected {}", describe_json_value(*value_), expected));
}

std::size_t JsonIn::element_count(std::string_view expected) const {
  if (!value_->is_array()) fail_type(expected);
  return value_->size();
}

std::size_t JsonIn::member_count(std::string_view expected) const {
  if (!value_->is_object()) fail_type(expected);
  return members_of(*value_).size();
}

JsonIn JsonIn::element_at(std::size_t i) const {
  // Only valid for i below the element count, which callers take from element_count first.
  return JsonIn(&(*value_)[i], span_ != nullptr ? &span_->children[i] : nullptr, source_);
}

JsonIn JsonIn::member_at(std::size_t i) const {
  return JsonIn(&members_of(*value_)[i].second, span_ != nullptr ? &span_->children[i] : nullptr, source_);
}

const std::string& JsonIn::member_key(std::size_t i) const {
  return members_of(*value_)[i].first;
}

void JsonIn::record(std::string_view name, std::initializer_list<JsonField> fields) {
  if (value_->is_object()) {
    record_object(name, fields);
  } else if (value_->is_array()) {
    record_array(name, fields);
  } else {
    fail_type(fmt::format("struct {}", name));
  }
}

void JsonIn::record_object(std::string_view, std::initializer_list<JsonField> fields) {
  // The seen flags fit in a fixed array; a record declaring more fields is a program error and
  // stops the process rather than faulting the text.
  constexpr std::size_t kMaxFields = 64;
  std::array<bool, kMaxFields> seen{};
  const JsonField* field_list = fields.begin();
  if (fields.size() > kMaxFields) fatal("a JSON record declares more fields than the reader tracks");
  const std::size_t field_count = fields.size();
  const auto& members = members_of(*value_);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string& key = members[i].first;
    std::size_t f = 0;
    while (f < field_count && field_list[f].key != key) ++f;
    if (f == field_count) continue;
    // Repeats reach here only from the tree, which keeps them; the fault is placed just past the
    // second key.
    if (seen[f]) fail_at(fmt::format("duplicate field `{}`", key), span_ != nullptr ? span_->key_ends[i] : 0);
    seen[f] = true;
    JsonIn value = member_at(i);
    field_list[f].read(value, field_list[f].target);
  }
  for (std::size_t f = 0; f < field_count; ++f) {
    if (seen[f]) continue;
    // Fault never returns, so it cannot fall into the Reset case.
    switch (field_list[f].absent) {
      case JsonField::Absent::Fault:
        fail(fmt::format("missing field `{}`", field_list[f].key));
      case JsonField::Absent::Reset:
        field_list[f].reset(field_list[f].target);
        break;
      case JsonField::Absent::Keep:
        break;
    }
  }
}

void JsonIn::record_array(std::string_view name, std::initializer_list<JsonField> fields) {
  // Leaves out the tag element that tagged_rest already read from an array.
  const std::size_t given = value_->size() - std::min(first_, value_->size());
  if (given > fields.size()) {
    fail(fmt::format("invalid length {}, expected struct {} with {} elements", given, name, fields.size()));
  }
  std::size_t f = 0;
  for (const JsonField& field : fields) {
    // With three fields and [1, 2], the third field passes only if it is Keep; a Fault or Reset
    // field gives "invalid length 2, expected struct X with 3 elements".
    if (f < given) {
      JsonIn value = element_at(first_ + f);
      field.read(value, field.target);
    } else if (field.absent != JsonField::Absent::Keep) {
      fail(fmt::format("invalid length {}, expected struct {} with {} elements", given, name, fields.size()));
    }
    ++f;
  }
}

std::size_t JsonIn::variant(std::span<const std::string_view> names) {
  // positioned chooses between the key's end, in the map form, and the value's end, in the text
  // form.
  auto find = [&](const std::string& name, std::size_t fault_offset, bool positioned) -> std::size_t {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    std::string message = fmt::format("unknown variant `{}`, {}", name, expected_names(names));
    if (positioned) fail_at(std::move(message), fault_offset);
    fail(std::move(message));
  };
  if (value_->is_string()) return find(value_->get_ref<const std::string&>(), 0, false);
  if (value_->is_object()) {
    const auto& members = members_of(*value_);
    if (members.size() != 1) fail(fmt::format("invalid value: map, expected map with a single key"));
    // An empty or larger object was refused above, so members[0] exists.
    const std::size_t index = find(members[0].first, span_ != nullptr ? span_->key_ends[0] : 0, true);
    JsonIn unit = member_at(0);
    // Only the form {"Registry": null} is taken; any other value is "invalid type: ..., expected
    // unit".
    if (!unit.is_null()) unit.fail_type("unit");
    return index;
  }
  fail_type("string or map");
}

JsonIn JsonIn::tagged_rest(std::string_view name, std::string_view tag,
                           std::span<const std::string_view> names) {
  // The copy shares the value and span; only first_ and tag_index_ are set below.
  JsonIn rest = *this;
  if (value_->is_object()) {
    const auto& members = members_of(*value_);
    std::optional<std::size_t> found;
    // The whole object is scanned so a repeated tag is reported rather than the first one taken.
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].first != tag) continue;
      if (found) fail_at(fmt::format("duplicate field `{}`", tag), span_ != nullptr ? span_->key_ends[i] : 0);
      found = i;
    }
    if (!found) fail(fmt::format("missing field `{}`", tag));
    JsonIn tag_value = member_at(*found);
    if (!tag_value.json().is_string()) tag_value.fail_type("variant identifier");
    // tag_value holds a string here, so variant() takes its text path.
    rest.tag_index_ = tag_value.variant(names);
    return rest;
  }
  if (value_->is_array()) {
    if (value_->empty()) fail(fmt::format("missing field `{}`", tag));
    JsonIn tag_value = element_at(0);
    if (!tag_value.json().is_string()) tag_value.fail_type("variant identifier");
    rest.tag_index_ = tag_value.variant(names);
    // record_array and elements() start after the tag element.
    rest.first_ = 1;
    return rest;
  }
  fail_type(fmt::format("internally tagged enum {}", name));
}

// ---- built-in readers -------------------------------------------------------------------------

namespace {

template <class U>
void read_unsigned(JsonIn& in, U& out, std::string_view name) {
  const Json& j = in.json();
  // The parser gives non-negative integers as number_unsigned; number_integer holds only
  // negatives, which fail below. A float such as 1.0 is a type fault.
  if (j.type() == Json::value_t::number_unsigned) {
    const auto v = j.get<std::uint64_t>();
    // For a u8, 300 gives "invalid value: integer `300`, expected u8".
    if (v > std::numeric_limits<U>::max()) in.fail_value(name);
    out = static_cast<U>(v);
    return;
  }
  if (j.type() == Json::value_t::number_integer) {
    const auto v = j.get<std::int64_t>();
    if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<U>::max()) in.fail_value(name);
    out = static_cast<U>(v);
    return;
  }
  in.fail_type(name);
}

template <class S>
void read_signed(JsonIn& in, S& out, std::string_view name) {
  const Json& j = in.json();
  if (j.type() == Json::value_t::number_integer) {
    const auto v = j.get<std::int64_t>();
    if (v < std::numeric_limits<S>::min() || v > std::numeric_limits<S>::max()) in.fail_value(name);
    out = static_cast<S>(v);
    return;
  }
  // Positive integers arrive unsigned, so this branch handles every value above zero.
  if (j.type() == Json::value_t::number_unsigned) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<S>::max())) in.fail_value(name);
    out = static_cast<S>(v);
    return;
  }
  in.fail_type(name);
}

template <class F>
void read_float(JsonIn& in, F& out, std::string_view name) {
  const Json& j = in.json();
  // Any number is taken, integers included; for f32 the double is then narrowed to float.
  if (!j.is_number()) in.fail_type(name);
  out = static_cast<F>(j.get<double>());
}

}  // namespace

void read_json(JsonIn& in, bool& out) {
  if (!in.json().is_boolean()) in.fail_type("a boolean");
  out = in.json().get<bool>();
}

void read_json(JsonIn& in, std::string& out) {
  if (!in.json().is_string()) in.fail_type("a string");
  out = in.json().get_ref<const std::string&>();
}

void read_json(JsonIn& in, std::uint8_t& out) {
  read_unsigned(in, out, "u8");
}
void read_json(JsonIn& in, std::uint16_t& out) {
  read_unsigned(in, out, "u16");
}
void read_json(JsonIn& in, std::uint32_t& out) {
  read_unsigned(in, out, "u32");
}
void read_json(JsonIn& in, std::uint64_t& out) {
  read_unsigned(in, out, "u64");
}
void read_json(JsonIn& in, std::int32_t& out) {
  read_signed(in, out, "i32");
}
void read_json(JsonIn& in, std::int64_t& out) {
  read_signed(in, out, "i64");
}
void read_json(JsonIn& in, float& out) {
  read_float(in, out, "f32");
}
void read_json(JsonIn& in, double& out) {
  read_float(in, out, "f64");
}

namespace {

// The parsed tree keeps a repeated key so that records can report it; a plain value keeps one member
// per key, the later value in the first one's place (as nlohmann's own parse does), so lookups in it
// find what was given last.
Json without_repeated_keys(const Json& value) {
  // Rebuilt bottom-up: each object's members are collapsed after their own values were.
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(without_repeated_keys(element));
    return out;
  }
  if (!value.is_object()) return value;
  Json out = Json::object();
  for (const auto& [key, member] : members_of(value))
    append_json_member(out, key, without_repeated_keys(member));
  collapse_repeated_keys(members_of(out));
  return out;
}

}  // namespace

void read_json(JsonIn& in, Json& out) {
  out = without_repeated_keys(in.json());
}

// ---- entry points -----------------------------------------------------------------------------

struct JsonReadAccess {
  // A friend of JsonIn, so the entry points can reach its private constructor that takes a span
  // and a source.
  static JsonIn make(const Json& value, const JsonSpan* span, const JsonSource* source) {
    return JsonIn(&value, span, source);
  }
};

Expected<void, JsonFault> read_json_text_into(std::string_view text, void* target,
                                              void (*read)(JsonIn&, void*)) {
  Json root;
  JsonSpan root_span;
  ReadState state;
  // The tree builder keeps repeated keys and spans, so records can report duplicates with
  // positions.
  TreeBuilder builder(root, root_span, state, text);
  CountingIterator first(text.data(), 0, &state);
  CountingIterator last(text.data(), text.size(), &state);
  // Not strict: the parser stops after the first value; what follows is judged below, after the
  // value was read, so a fault inside the value is the one reported.
  const bool parsed = Json::sax_parse(first, last, &builder, Json::input_format_t::json, false);
  if (!parsed) {
    // A false return without a fault from the builder falls back to a general message at the read
    // offset.
    if (builder.fault()) return unexpected(std::move(*builder.fault()));
    return unexpected(JsonFault{"unreadable JSON text", JsonSource{text}.position(state.pulled)});
  }
  JsonSource source{text};
  try {
    JsonIn in = JsonReadAccess::make(root, &root_span, &source);
    // read may throw FaultThrow at any depth; only that exception is caught here.
    read(in, target);
  } catch (json_detail::FaultThrow& thrown) {
    return unexpected(std::move(thrown.fault));
  }
  for (std::size_t i = root_span.end; i < text.size(); ++i) {
    if (!is_json_space(text[i])) return unexpected(JsonFault{"trailing characters", source.position(i + 1)});
  }
  return {};
}

Expected<Json, JsonFault> parse_json_text(std::string_view text, std::size_t max_depth) {
  Json root;
  ReadState state;
  PlainBuilder builder(root, max_depth, state, text);
  CountingIterator first(text.data(), 0, &state);
  CountingIterator last(text.data(), text.size(), &state);
  // Strict mode makes the parser itself refuse anything but white space after the value.
  if (!Json::sax_parse(first, last, &builder, Json::input_format_t::json, true)) {
    if (builder.fault()) return unexpected(std::move(*builder.fault()));
    return unexpected(JsonFault{"unreadable JSON text", JsonSource{text}.position(state.pulled)});
  }
  // The parser takes a NUL for the end of the text. Inside the value one is refused as it is met, so
  // a NUL in a text that parsed lies after the value: whatever follows it was never looked at.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    return unexpected(JsonFault{"trailing characters", JsonSource{text}.position(nul + 1)});
  return root;
}

Expected<void, JsonFault> read_json_value_into(const Json& value, void* target,
                                               void (*read)(JsonIn&, void*)) {
  try {
    // A cursor with no span or source, so faults carry no position.
    JsonIn in(value);
    read(in, target);
  } catch (json_detail::FaultThrow& thrown) {
    return unexpected(std::move(thrown.fault));
  }
  return {};
}

}  // namespace brimwell

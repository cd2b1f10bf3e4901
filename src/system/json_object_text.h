#pragma once
// Changing one member of a JSON object file written by another program while every other byte stays
// as that program (or its user) wrote it: the members' order, the layout and the line ends. The file
// keeps its size, give or take the one member, and nothing is serialised again, so no depth of
// nesting costs more than one pass over the text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

struct JsonMemberText {
  std::string key;        // decoded
  std::size_t begin = 0;  // the key's opening quotation mark
  std::size_t value_begin = 0;
  std::size_t value_end = 0;  // just past the value's last byte
};

// Where the top-level members of an object stand in its text, in document order, repeated keys
// included.
struct JsonObjectText {
  std::size_t open = 0;   // the opening brace
  std::size_t close = 0;  // the closing brace
  std::vector<JsonMemberText> members;
};

// `text` must be one JSON value that the project's reader accepted (a byte-order mark and white space
// around it allowed); nothing when that value is not an object.
std::optional<JsonObjectText> locate_json_members(std::string_view text);

// The text with the value of every member named `key` replaced by `value` (a JSON text), or, when
// there is none, the member added after the last one with the layout of the first.
std::string with_json_member(std::string_view text, const JsonObjectText& object, std::string_view key,
                             std::string_view value);

// The text without the members named `key`; the separators and layout of the others stay.
std::string without_json_member(std::string_view text, const JsonObjectText& object, std::string_view key);

}  // namespace brimwell

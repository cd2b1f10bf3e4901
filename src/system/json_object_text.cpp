/*
 * Scans a JSON object's text once, recording where each top-level member's key and value begin and
 * end, then edits the text by splicing at those offsets. The scanner assumes a text the JSON
 * reader already accepted, so it checks only what it needs to find the offsets. with_json_member
 * and without_json_member need the JsonObjectText that locate_json_members built from the same
 * text.
 */
#include "system/json_object_text.h"

#include "support/json.h"

namespace brimwell {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// Past the closing quotation mark of the string that opens at `at`; npos when it does not close.
std::size_t skip_string(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    // The byte after a backslash is skipped, so an escaped quotation mark does not end the string.
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// Past the value that begins at `at`. Nested containers are counted, not descended into.
std::size_t skip_value(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::string_view::npos;
  if (text[at] == '"') return skip_string(text, at);
  if (text[at] != '{' && text[at] != '[') {
    // A number, true, false or null ends at the first separator, closing bracket or blank.
    while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' &&
           !is_json_space(text[at]))
      ++at;
    return at;
  }
  std::size_t depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    // Strings are skipped whole so that brackets inside them are not counted.
    if (c == '"') {
      at = skip_string(text, at);
      if (at == std::string_view::npos) return at;
      continue;
    }
    ++at;
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at;
    }
  }
  return std::string_view::npos;
}

std::optional<std::string> decoded_key(std::string_view quoted) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto parsed = parse_json_text(quoted);
  if (!parsed || !parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

std::string quoted_key(std::string_view key) {
  // The JSON writer adds the quotes and escapes the key.
  return write_json_compact(Json(std::string(key)));
}

}  // namespace

std::optional<JsonObjectText> locate_json_members(std::string_view text) {
  // A UTF-8 byte-order mark before the object is skipped.
  std::size_t at = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  at = skip_space(text, at);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  JsonObjectText object;
  // For `{"a": 1}`: open 0, the key begins at 1, the value at 6 and ends at 7, and the close is at
  // 7.
  object.open = at++;
  for (;;) {
    at = skip_space(text, at);
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '}') {
      object.close = at;
      return object;
    }
    // Commas are stepped over wherever they stand; the text's validity keeps them between members.
    if (text[at] == ',') {
      ++at;
      continue;
    }
    if (text[at] != '"') return std::nullopt;
    JsonMemberText member;
    member.begin = at;
    at = skip_string(text, at);
    if (at == std::string_view::npos) return std::nullopt;
    auto key = decoded_key(text.substr(member.begin, at - member.begin));
    if (!key) return std::nullopt;
    member.key = std::move(*key);
    at = skip_space(text, at);
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    member.value_begin = at = skip_space(text, at + 1);
    at = skip_value(text, at);
    if (at == std::string_view::npos) return std::nullopt;
    member.value_end = at;
    object.members.push_back(std::move(member));
  }
}

std::string with_json_member(std::string_view text, const JsonObjectText& object, std::string_view key,
                             std::string_view value) {
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + 8);
  std::size_t copied = 0;
  for (const JsonMemberText& member : object.members) {
    if (member.key != key) continue;
    // For `{"a": 1}`, key "a" and value "2": `{"a": ` and "2" are written, copied becomes 7 and
    // the tail `}` follows, giving `{"a": 2}`.
    out.append(text.substr(copied, member.value_begin - copied)).append(value);
    copied = member.value_end;
  }
  // A match always ends past offset 0, so copied stays 0 only when no member had the key.
  if (copied != 0) return out.append(text.substr(copied));

  // The added member always uses ": ", whatever the other members use.
  const std::string added = quoted_key(key) + ": " + std::string(value);
  if (object.members.empty()) {
    // An empty object gets the member just before its closing brace: `{}` becomes `{"k": v}`.
    return out.append(text.substr(0, object.close)).append(added).append(text.substr(object.close));
  }
  // The blanks before the first member, so a pretty file stays pretty and a one-line file one line.
  const std::size_t first = object.members.front().begin;
  std::string_view lead = text.substr(object.open + 1, first - object.open - 1);
  if (lead.empty()) lead = " ";
  const std::size_t end = object.members.back().value_end;
  // For `{\n  "a": 1\n}` the lead is "\n  ", giving `{\n  "a": 1,\n  "k": v\n}`; for `{"a":1}` the
  // lead is empty and becomes " ", giving `{"a":1, "k": v}`.
  return out.append(text.substr(0, end)).append(",").append(lead).append(added).append(text.substr(end));
}

std::string without_json_member(std::string_view text, const JsonObjectText& object, std::string_view key) {
  const std::vector<JsonMemberText>& members = object.members;
  if (members.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // Everything before the first member is kept, even when that member is removed.
  out.append(text.substr(0, members.front().begin));
  std::optional<std::size_t> last_kept;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].key == key) continue;
    if (last_kept) {
      // The separator that followed the member kept before this one.
      const std::size_t from = members[*last_kept].value_end;
      // This is the text after the member at last_kept + 1, which may be a removed one; for
      // `{"a":1,"b":2,"c":3}` without "b", it is the comma after "a", giving `{"a":1,"c":3}`.
      out.append(text.substr(from, members[*last_kept + 1].begin - from));
    }
    out.append(text.substr(members[i].begin, members[i].value_end - members[i].begin));
    last_kept = i;
  }
  // When every member is removed, only the text up to the brace stays: `{ "a": 1 }` becomes `{ }`.
  if (!last_kept) out.resize(object.open + 1);  // nothing left: the braces and what stood around them
  // The tail after the last member's value stays, whether that member was kept or not.
  return out.append(text.substr(members.back().value_end));
}

}  // namespace brimwell

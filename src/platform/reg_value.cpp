/*
 * Converts between typed values and the byte layouts of registry data: little-endian DWORD and
 * QWORD, big-endian DWORD, and NUL-terminated UTF-16LE strings and string lists. The make_*
 * builders produce the bytes, and dword_of and string_of read them back. The type-name table maps
 * each named type to its REG_ name in both directions, and plain numbers cover any other type.
 */
#include "platform/reg_value.h"

#include <array>
#include <charconv>
#include <utility>

#include "support/text.h"

namespace brimwell {
namespace {

// Low byte first: 'A' (0x0041) becomes 41 00.
void append_utf16le(std::vector<std::uint8_t>& data, std::u16string_view units) {
  for (const char16_t u : units) {
    data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    data.push_back(static_cast<std::uint8_t>(u >> 8));
  }
}

// Only these eight types have names; any other type goes by its number.
constexpr std::array<std::pair<RegType, std::string_view>, 8> kTypeNames = {{
    {RegType::None, "REG_NONE"},
    {RegType::String, "REG_SZ"},
    {RegType::ExpandString, "REG_EXPAND_SZ"},
    {RegType::Binary, "REG_BINARY"},
    {RegType::Dword, "REG_DWORD"},
    {RegType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegType::MultiString, "REG_MULTI_SZ"},
    {RegType::Qword, "REG_QWORD"},
}};

void append_nul(std::vector<std::uint8_t>& data) {
  data.push_back(0);
  data.push_back(0);
}

}  // namespace

RegValue make_dword_value(std::uint32_t value) {
  RegValue v{RegType::Dword, {}};
  // Least significant byte first: 0x12345678 gives 78 56 34 12.
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return v;
}

RegValue make_dword_big_endian_value(std::uint32_t value) {
  RegValue v{RegType::DwordBigEndian, {}};
  // Most significant byte first: 0x12345678 gives 12 34 56 78.
  for (int i = 3; i >= 0; --i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return v;
}

RegValue make_qword_value(std::uint64_t value) {
  RegValue v{RegType::Qword, {}};
  for (int i = 0; i < 8; ++i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return v;
}

RegValue make_string_value(std::string_view utf8, RegType type) {
  RegValue v{type, {}};
  append_utf16le(v.data, utf8_to_utf16(utf8));
  // One UTF-16 NUL (two zero bytes) ends the string, so "ab" gives 61 00 62 00 00 00.
  append_nul(v.data);
  return v;
}

RegValue make_multi_string_value(const std::vector<std::string>& texts) {
  RegValue v{RegType::MultiString, {}};
  for (const std::string& text : texts) {
    append_utf16le(v.data, utf8_to_utf16(text));
    append_nul(v.data);
  }
  // A second NUL closes the list: {"a","b"} gives a NUL b NUL NUL, and an empty list is a single
  // NUL.
  append_nul(v.data);
  return v;
}

std::optional<std::uint32_t> dword_of(const RegValue& value) {
  // Both DWORD forms need exactly four bytes; any other size or type gives nothing.
  if (value.data.size() != 4) return std::nullopt;
  const auto& d = value.data;
  if (value.type == RegType::Dword) {
    return static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
           (static_cast<std::uint32_t>(d[2]) << 16) | (static_cast<std::uint32_t>(d[3]) << 24);
  }
  if (value.type == RegType::DwordBigEndian) {
    return (static_cast<std::uint32_t>(d[0]) << 24) | (static_cast<std::uint32_t>(d[1]) << 16) |
           (static_cast<std::uint32_t>(d[2]) << 8) | static_cast<std::uint32_t>(d[3]);
  }
  return std::nullopt;
}

std::optional<std::string> string_of(const RegValue& value) {
  if (value.type != RegType::String && value.type != RegType::ExpandString) return std::nullopt;
  // Odd lengths are refused; reading stops at the first NUL unit, and data without one is read to
  // its end.
  if (value.data.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
    if (u == 0) break;
    units += u;
  }
  return utf16_to_utf8(units);
}

std::string reg_type_name(RegType type) {
  for (const auto& [t, name] : kTypeNames) {
    if (t == type) return std::string(name);
  }
  // An unnamed type 11 is written "11".
  return std::to_string(static_cast<std::uint32_t>(type));
}

std::optional<RegType> reg_type_from_name(std::string_view name) {
  for (const auto& [t, n] : kTypeNames) {
    if (n == name) return t;
  }
  std::uint32_t number = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
  // Accepts only a whole unsigned decimal that fits 32 bits: "12x", "-1" and "" give nothing, and
  // "7" gives type 7.
  if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
  return static_cast<RegType>(number);
}

}  // namespace brimwell

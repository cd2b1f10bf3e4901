#pragma once
// Building and reading the raw data of registry values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace brimwell {

// A REG_DWORD: 4 bytes, little-endian.
RegValue make_dword_value(std::uint32_t value);
// A REG_DWORD_BIG_ENDIAN: 4 bytes, most significant first.
RegValue make_dword_big_endian_value(std::uint32_t value);
// A REG_QWORD: 8 bytes, little-endian.
RegValue make_qword_value(std::uint64_t value);
// A REG_SZ (or REG_EXPAND_SZ): the text as UTF-16LE followed by one NUL, 2 x (units + 1) bytes.
RegValue make_string_value(std::string_view utf8, RegType type = RegType::String);
// A REG_MULTI_SZ: each text NUL-terminated, then one more NUL.
RegValue make_multi_string_value(const std::vector<std::string>& texts);

// The number of a 4-byte REG_DWORD or REG_DWORD_BIG_ENDIAN; nothing for any other type or size.
std::optional<std::uint32_t> dword_of(const RegValue& value);
// The text of a REG_SZ or REG_EXPAND_SZ: its UTF-16LE data up to the first NUL (or the end); nothing
// for another type, an odd data size or an unpaired surrogate.
std::optional<std::string> string_of(const RegValue& value);

// "REG_DWORD", "REG_SZ", ...; a type without a name gives its number as text.
std::string reg_type_name(RegType type);
// The type of a name given by reg_type_name (a number included); nothing for an unknown name.
std::optional<RegType> reg_type_from_name(std::string_view name);

}  // namespace brimwell

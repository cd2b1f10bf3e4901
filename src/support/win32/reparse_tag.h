#pragma once
// Which reparse points are links. A name-surrogate tag (bit 29 of the tag: symbolic links, junctions)
// stands for another entry of the file system, so following it leaves the folder it lies in. Every
// other tag (cloud placeholders, deduplicated or tiered files) belongs to a file or folder that keeps
// its own name and content, and is that file or folder itself.
namespace brimwell {

inline constexpr unsigned long kReparseTagNameSurrogateBit = 0x20000000ul;

constexpr bool is_name_surrogate_tag(unsigned long tag) {
  return (tag & kReparseTagNameSurrogateBit) != 0;
}

}  // namespace brimwell

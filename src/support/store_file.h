#pragma once
// Whole-file I/O for the JSON stores. A store is read whole and written whole; a write goes to a
// temporary file in the same folder (a name that does not end in ".json", so folder listings of
// stores never pick it up), is flushed to the disk, and is then renamed over the old file. A crash at
// any moment leaves either the old content or the new, never a torn file.
//
// Failures carry the text a CommandError puts in its details: the system's message and
// " (os error N)", or "stream did not contain valid UTF-8" for text that is not UTF-8.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace brimwell {

inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// The failure text of a system call: "message (os error N)".
std::string os_error_details(int code);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Whether the path's metadata can be read (it exists, as a file or anything else).
bool store_file_exists(const std::filesystem::path& path);

// The whole file as UTF-8 text.
Expected<std::string, std::string> read_store_text(const std::filesystem::path& path);

// Creates the folder and every missing folder above it; an existing folder is no error.
Expected<void, std::string> create_store_folder(const std::filesystem::path& folder);

// Moves a store whose text cannot be parsed out of the way, to "<name>.unreadable-<unix seconds>"
// beside it (a further "-N" when that name is taken), so the next save cannot destroy what the user
// had; one stderr line names the new file. Gives the new path.
Expected<std::filesystem::path, std::string> set_aside_unparsable_store(const std::filesystem::path& path,
                                                                        std::int64_t unix_seconds);

// Replaces the file's whole content atomically (see above). The folder must exist.
Expected<void, std::string> write_store_file(const std::filesystem::path& path, std::string_view content);

}  // namespace brimwell

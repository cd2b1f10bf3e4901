#pragma once
// Full paths in their \\?\ form (\\?\C:\..., \\?\UNC\server\share\...), which the system takes as
// they are: no 260-character limit, no trimming of trailing dots and blanks, no "." or ".." resolved
// after the conversion. Every name opened below such a path is appended with one backslash.
#include <filesystem>
#include <optional>
#include <string>

namespace brimwell {

// The full path (relative to the working folder when it is not absolute) in its \\?\ form, without a
// final separator except after a drive; nothing for a path holding a NUL or one the system cannot
// make full.
std::optional<std::wstring> extended_path(const std::filesystem::path& path);

// `folder` + "\" + `name`, for a folder in that form.
std::wstring extended_child(const std::wstring& folder, const std::wstring& name);

// The path as a user knows it, for messages: without the \\?\ (or \\?\UNC\ for \\) in front.
std::wstring plain_path(const std::wstring& extended);

// Creates the folder and every missing folder above it; false when one cannot be made.
bool create_extended_folders(const std::wstring& folder);

}  // namespace brimwell

#pragma once
// Whether a path names one place whatever the working folder and drive are. On Windows that is a
// drive path (C:\...), a share (\\server\share\...) or the \\?\ and \\.\ forms; "C:x" and "\x" depend
// on the drive's current folder and the current drive. The standard library of our Windows
// toolchain takes every path that begins with two backslashes as relative, so the rule is our own.
#include <filesystem>

namespace brimwell {

bool is_absolute_path(const std::filesystem::path& path);

}  // namespace brimwell

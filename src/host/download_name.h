#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace brimwell {

// The file name a page download is saved under, from the name the page suggested: only its last part
// (after any '/' or '\'), without control characters and leading dots or blanks, cut to fit a file
// system's name limit (keeping the extension); "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `name` itself when it is free, or the first of "stem (1).ext", "stem (2).ext" ... that is. `taken`
// answers whether a name is already used in the folder. Empty when a thousand numbers are taken.
// A download of the page's own data: a blob of the page's origin (`own_address` is the origin and "/"),
// which only the page's own scripts can make. A data address is not one: planted markup alone can
// hold it, with any content.
bool is_own_download(std::string_view address, std::string_view own_address);

std::string free_download_name(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace brimwell

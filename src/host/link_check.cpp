/*
 * Decides which addresses may be handed to the desktop handler and which page navigations go to
 * the browser.
 */
#include "host/link_check.h"

#include <array>

namespace brimwell {

bool is_openable_link(std::string_view address) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"mailto:", "tel:", "http://", "https://"};
  for (const auto scheme : kSchemes) {
    if (address.substr(0, scheme.size()) != scheme) continue;
    const std::string_view rest = address.substr(scheme.size());
    if (rest.size() < 2) return false;
    const char c = rest[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return false;
}

bool opens_in_browser(std::string_view address, bool user_gesture) {
  // Narrower than is_openable_link: only https, and only with a user gesture.
  return user_gesture && address.starts_with("https://") && is_openable_link(address);
}

}  // namespace brimwell

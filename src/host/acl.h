#pragma once
// The host operations the page may call: one list, for the window "main" and the app's own page only.
#include <span>
#include <string_view>

namespace brimwell {

struct AclGroup {
  std::string_view group;
  std::span<const std::string_view> operations;
};

std::span<const AclGroup> granted_operations();
// True when "plugin:<group>|<operation>" is granted.
bool acl_allows(std::string_view group, std::string_view operation);

// Splits "plugin:<group>|<operation>"; false when the name is not of that form.
bool split_plugin_name(std::string_view name, std::string_view& group, std::string_view& operation);

}  // namespace brimwell

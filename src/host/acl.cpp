/*
 * Keeps the fixed table of host operations the page may call, as named groups of operation names,
 * and answers lookups against it. granted_operations hands out the whole table. split_plugin_name
 * breaks a command name of the form "plugin:<group>|<operation>" into its two parts. acl_allows
 * checks such a pair by a linear scan over the groups and then their operations. All lists are
 * constexpr arrays with static storage, so the spans in the table stay valid for the whole run.
 */
#include "host/acl.h"

#include <array>

namespace brimwell {

namespace {

using Ops = std::string_view;

// Each size is written out: an initializer list shorter than it leaves empty names at the end, and
// acl_allows would then grant an empty operation for that group.
constexpr std::array<Ops, 8> kApp = {"bundle_type", "identifier",      "name",           "version",
                                     "host_version", "register_listener", "remove_listener",
                                     "supports_multiple_windows"};
constexpr std::array<Ops, 4> kEvent = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::array<Ops, 5> kImage = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<Ops, 22> kMenu = {
    "append",        "create_default",   "get",
    "insert",        "is_checked",       "is_enabled",
    "items",         "new",              "popup",
    "prepend",       "remove",           "remove_at",
    "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled",   "set_icon",         "set_text",
    "text"};
constexpr std::array<Ops, 8> kPath = {"basename",  "dirname", "extname", "is_absolute",
                                      "join",      "normalize", "resolve", "resolve_directory"};
constexpr std::array<Ops, 1> kResources = {"close"};
constexpr std::array<Ops, 1> kShell = {"open"};
constexpr std::array<Ops, 12> kTray = {"get_by_id",         "new",
                                       "remove_by_id",      "set_icon",
                                       "set_icon_as_template", "set_icon_with_as_template",
                                       "set_menu",          "set_show_menu_on_left_click",
                                       "set_temp_dir_path", "set_title",
                                       "set_tooltip",       "set_visible"};
constexpr std::array<Ops, 4> kWebview = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                         "webview_size"};
constexpr std::array<Ops, 34> kWindow = {
    "activity_name",  "available_monitors", "center",        "close",
    "current_monitor", "cursor_position",   "get_all_windows", "inner_position",
    "inner_size",     "internal_toggle_maximize", "is_always_on_top", "is_closable",
    "is_decorated",   "is_enabled",         "is_focused",    "is_fullscreen",
    "is_maximizable", "is_maximized",       "is_minimizable", "is_minimized",
    "is_resizable",   "is_visible",         "minimize",      "monitor_from_point",
    "outer_position", "outer_size",         "primary_monitor", "scale_factor",
    "scene_identifier", "set_focus",        "set_size",      "start_dragging",
    "theme",          "title"};

// Group names here are distinct; each span views one of the arrays above, which share its static
// lifetime.
constexpr std::array<AclGroup, 10> kGroups = {{
    {"app", kApp},
    {"event", kEvent},
    {"image", kImage},
    {"menu", kMenu},
    {"path", kPath},
    {"resources", kResources},
    {"shell", kShell},
    {"tray", kTray},
    {"webview", kWebview},
    {"window", kWindow},
}};

}  // namespace

std::span<const AclGroup> granted_operations() { return kGroups; }

bool acl_allows(std::string_view group, std::string_view operation) {
  for (const auto& g : kGroups) {
    if (g.group != group) continue;
    for (const auto op : g.operations)
      if (op == operation) return true;
  }
  return false;
}

// The first '|' after the prefix splits: "plugin:window|set_size" gives "window" and "set_size",
// and "plugin:a|b|c" gives "a" and "b|c". On false, group and operation are left as they were.
bool split_plugin_name(std::string_view name, std::string_view& group, std::string_view& operation) {
  constexpr std::string_view kPrefix = "plugin:";
  // substr clamps to the name's length, so a name shorter than the prefix just fails the compare.
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  name.remove_prefix(kPrefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return false;
  group = name.substr(0, bar);
  operation = name.substr(bar + 1);
  return true;
}

}  // namespace brimwell

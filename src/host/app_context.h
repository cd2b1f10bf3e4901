#pragma once
// The application's fixed configuration: what it is, its one window, what the page may ask of the
// host, and the page's files. Built once at start-up; nothing changes it while the program runs.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/acl.h"
#include "host/asset_set.h"
#include "host/host_operations.h"

namespace brimwell {

struct WindowConfig {
  std::string label;
  std::string url;  // the page's root document, served from the asset set
  std::string title;
  int width = 0;
  int height = 0;
  bool centered = true;
  bool resizable = false;
  bool decorations = false;
  bool shadow = true;
  bool maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool visible = true, focused = true, focusable = true;
  bool transparent = false;
  bool always_on_top = false, always_on_bottom = false, all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  std::uint32_t background_rgba = 0;  // 0xRRGGBBAA, shown before the page paints
  bool drag_drop = true;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool javascript = true;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppContext {
  AppIdentity identity;
  std::string package_name;
  std::string authors;
  std::string description;
  std::string short_name;
  WindowConfig window;
  // The granted host operations, for the window with this label and the app's own page only.
  std::span<const AclGroup> permissions;
  std::string permission_window;
  std::span<const AssetEntry> assets;
  WindowIcon icon;
};

}  // namespace brimwell

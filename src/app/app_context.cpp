/*
 * Builds the application's one configuration: its identity and names, the main window's label,
 * page, title, size and background, the operations granted to that window, the embedded page files
 * and a generated icon.
 */
#include "app/app_context.h"

namespace brimwell {

namespace {

constexpr std::uint32_t kIconRgba = 0x9BD45AFF;
constexpr int kIconSide = 32;

// Fills a 32 by 32 icon with one colour, four bytes per pixel: shifting the packed value by 24,
// 16, 8 and 0 takes its bytes from the highest down, so 1024 pixels give 4096 bytes.
WindowIcon default_icon() {
  WindowIcon icon{kIconSide, kIconSide, {}};
  icon.rgba.reserve(kIconSide * kIconSide * 4);
  for (int i = 0; i < kIconSide * kIconSide; ++i)
    for (int shift : {24, 16, 8, 0}) icon.rgba.push_back(static_cast<std::uint8_t>(kIconRgba >> shift));
  return icon;
}

}  // namespace

AppContext build_app_context(std::span<const AssetEntry> assets) {
  AppContext ctx;
  ctx.identity = {"Brimwell", "3.0.0", "com.brimwell.optimizer"};
  ctx.package_name = "Brimwell";
  ctx.authors = "BRIMWELL Team";
  ctx.description = "BRIMWELL Gaming Optimization Utility";
  ctx.short_name = "brimwell";

  WindowConfig& w = ctx.window;
  w.label = "main";
  w.url = "index.html";
  w.title = "Brimwell";
  w.width = 420;
  w.height = 340;
  w.background_rgba = 0x131416FF;

  ctx.permissions = granted_operations();
  ctx.permission_window = "main";
  ctx.assets = assets;
  ctx.icon = default_icon();
  return ctx;
}

}  // namespace brimwell

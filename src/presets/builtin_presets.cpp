/*
 * Builds the presets that ship with the program. builtin() turns an id, a display name and a list
 * of tweak ids into a profile whose every setting turns its tweak on, and builtin_presets() calls
 * it once for each preset. is_builtin_preset_id checks against kBuiltinPresetIds. The ids given to
 * builtin() are kept by hand in the same order as that array, so a preset added to one must be
 * added to the other.
 */
#include "presets/builtin_presets.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace brimwell {
namespace {

PresetProfile builtin(std::string_view id, std::string_view name,
                      std::initializer_list<std::string_view> tweak_ids) {
  // The third field is true here, while create_custom_preset passes false for its profiles.
  PresetProfile profile{std::string(id), std::string(name), true, {}};
  profile.settings.reserve(tweak_ids.size());
  // Tweak ids are copied in the order given, with no check against any catalog and no removal of
  // repeats.
  for (std::string_view tweak_id : tweak_ids) profile.settings.push_back({std::string(tweak_id), true});
  return profile;
}

}  // namespace

bool is_builtin_preset_id(std::string_view id) {
  // A linear search with an exact byte comparison, so "Competitive" is not a built-in id while
  // "competitive" is.
  return std::find(kBuiltinPresetIds.begin(), kBuiltinPresetIds.end(), id) != kBuiltinPresetIds.end();
}

std::vector<PresetProfile> builtin_presets() {
  // A new vector is built on every call, so a caller may change the result without touching later
  // calls.
  return {
      builtin("competitive", "Competitive",
              {"fps-gpu-scheduling", "fps-fullscreen-optimization", "fps-shader-cache",
               "fps-process-priority", "fps-dpc-latency", "fps-game-mode", "network-nagle",
               "network-tcp-window", "network-rss", "network-qos", "network-throttling",
               "input-mouse-responsiveness", "input-timer-resolution", "input-usb-polling"}),
      builtin(
          "extreme-fps", "Extreme FPS",
          {"fps-gpu-scheduling", "fps-fullscreen-optimization", "fps-shader-cache", "fps-process-priority",
           "fps-dpc-latency", "fps-game-mode", "ram-cleanup", "ram-startup", "ram-background-trim",
           "disk-temp-cleanup", "disk-shader-cache", "disk-storage-analysis", "disk-last-access"}),
      builtin("balanced", "Balanced",
              {"fps-gpu-scheduling", "fps-game-mode", "network-nagle", "network-throttling"}),
      builtin("streaming", "Streaming", {"fps-shader-cache", "fps-process-priority", "ram-cleanup"}),
      // Every catalog tweak, in catalog order.
      builtin("low-end-pc-rescue", "Low-End PC Rescue",
              {"fps-gpu-scheduling",
               "fps-fullscreen-optimization",
               "fps-shader-cache",
               "fps-process-priority",
               "fps-dpc-latency",
               "fps-game-mode",
               "network-nagle",
               "network-tcp-window",
               "network-rss",
               "network-qos",
               "network-throttling",
               "ram-cleanup",
               "ram-startup",
               "ram-background-trim",
               "disk-temp-cleanup",
               "disk-shader-cache",
               "disk-storage-analysis",
               "disk-last-access",
               "input-mouse-responsiveness",
               "input-timer-resolution",
               "input-usb-polling"}),
      builtin("ultra-low-latency", "Ultra Low Latency",
              {"input-mouse-responsiveness", "input-timer-resolution", "input-usb-polling", "fps-dpc-latency",
               "fps-process-priority", "network-nagle"}),
      builtin("wifi-stable-mode", "Wi-Fi Stable Mode", {"network-tcp-window", "network-rss", "network-qos"}),
      builtin("ethernet-competitive-mode", "Ethernet Competitive Mode",
              {"network-nagle", "network-tcp-window", "network-rss", "network-qos", "network-throttling",
               "input-timer-resolution"}),
  };
}

}  // namespace brimwell

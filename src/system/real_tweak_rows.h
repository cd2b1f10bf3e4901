#pragma once
// Building blocks shared by the catalogue's rows: the registry keys they touch and the two shapes most
// rows take. Internal to the real-tweak files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system.h"
#include "support/command_error.h"
#include "system/tweak_outcome.h"

namespace brimwell::real_tweak {

struct Key {
  std::string_view hive;
  std::string_view path;
};

inline constexpr Key kGameDvr{"HKCU", R"(SOFTWARE\Microsoft\Windows\CurrentVersion\GameDVR)"};
inline constexpr Key kPersonalize{"HKCU", R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Themes\Personalize)"};
inline constexpr Key kGameConfigStore{"HKCU", R"(System\GameConfigStore)"};
inline constexpr Key kGraphicsDrivers{"HKLM", R"(SYSTEM\CurrentControlSet\Control\GraphicsDrivers)"};
inline constexpr Key kPriorityControl{"HKLM", R"(SYSTEM\CurrentControlSet\Control\PriorityControl)"};
inline constexpr Key kPrefetchParameters{
    "HKLM", R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)"};
inline constexpr Key kKernel{"HKLM", R"(SYSTEM\CurrentControlSet\Control\Session Manager\kernel)"};
inline constexpr Key kMemoryManagement{
    "HKLM", R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)"};
inline constexpr Key kGamesTask{
    "HKLM", R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)"};
inline constexpr Key kSystemProfile{
    "HKLM", R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)"};
inline constexpr Key kDnscache{"HKLM", R"(SYSTEM\CurrentControlSet\Services\Dnscache\Parameters)"};
inline constexpr Key kMouclass{"HKLM", R"(SYSTEM\CurrentControlSet\Services\mouclass\Parameters)"};
inline constexpr Key kMouse{"HKCU", R"(Control Panel\Mouse)"};
inline constexpr Key kInterfaces{"HKLM", R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)"};
inline constexpr Key kRun{"HKCU", R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)"};

// Whether two ids are equal: lengths first, then at most two fixed-width loads of 1, 2, 4 or 8 bytes
// (the second may overlap the first), so matching allocates nothing. Ids are at most 16 bytes long.
bool same_id(std::string_view a, std::string_view b);

// The two values a switch writes: the first for enable true, the second for enable false.
struct OnOff {
  std::uint32_t on;
  std::uint32_t off;
  std::uint32_t pick(bool enable) const { return enable ? on : off; }
};

// A reading of a DWORD, `fallback` when the value is absent or not a DWORD.
std::uint32_t read_dword_or(System& system, const Key& key, std::string_view name, std::uint32_t fallback);

// Writes a DWORD; the write's error message on failure.
std::optional<std::string> write_dword(System& system, const Key& key, std::string_view name,
                                       std::uint32_t value);

// Registry shape: read the old value (`fallback` when there is none), write the new one, and report both
// in decimal; a failed write fails the tweak with its message.
TweakOutcome registry_switch(System& system, const Key& key, std::string_view name, OnOff values,
                             std::uint32_t fallback, bool enable);

// Script shape: run the script; exit code 0 reports the two texts, anything else fails with the message.
TweakOutcome script_switch(System& system, std::string_view script, std::string previous_value,
                           std::string new_value);

// Collects the first failure of several writes that are all attempted.
class FirstFailure {
 public:
  void note(std::optional<std::string> error) {
    if (error && !first_) first_ = std::move(error);
  }
  void note(const Result<void>& result) {
    if (!result && !first_) first_ = result.error().message;
  }
  bool any() const { return first_.has_value(); }
  const std::optional<std::string>& first() const { return first_; }

 private:
  std::optional<std::string> first_;
};

// The desktop-look rows: visual effects (g6), wallpaper (g7) and dark mode (g8).
TweakOutcome set_visual_effects(System& system, bool enable);
TweakOutcome set_black_wallpaper(System& system, bool enable);
TweakOutcome set_dark_mode(System& system, bool enable);

// rbx_fps: the frame-rate cap key in the settings file of every installed Roblox version.
TweakOutcome set_roblox_frame_rate(System& system, bool enable);

}  // namespace brimwell::real_tweak

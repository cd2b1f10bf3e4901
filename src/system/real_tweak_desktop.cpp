// The desktop-look rows: visual effects, the black wallpaper and dark mode.
#include <string>
#include <string_view>

#include "system/powershell.h"
#include "system/real_tweak_rows.h"
#include "system/wallpaper.h"

namespace brimwell::real_tweak {

namespace {

constexpr std::string_view kVisualEffectsOff =
    R"ps(Set-ItemProperty -Path "HKCU:\Control Panel\Desktop" -Name "UserPreferencesMask" -Value ([byte[]](0x90,0x12,0x03,0x80,0x10,0x00,0x00,0x00)) -Type Binary
Set-ItemProperty -Path "HKCU:\Control Panel\Desktop\WindowMetrics" -Name "MinAnimate" -Value "0"
Set-ItemProperty -Path "HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced" -Name "TaskbarAnimations" -Value 0
Set-ItemProperty -Path "HKCU:\Software\Microsoft\Windows\DWM" -Name "EnableAeroPeek" -Value 0
Set-ItemProperty -Path "HKCU:\Software\Microsoft\Windows\DWM" -Name "AlwaysHibernateThumbnails" -Value 0
Set-ItemProperty -Path "HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects" -Name "VisualFXSetting" -Value 2
Set-ItemProperty -Path "HKCU:\Control Panel\Desktop" -Name "DragFullWindows" -Value "0"
Set-ItemProperty -Path "HKCU:\Control Panel\Desktop" -Name "MenuShowDelay" -Value "0")ps";

// Back to the Windows defaults; the preference mask and the thumbnail setting stay as they are.
constexpr std::string_view kVisualEffectsDefault =
    R"ps(Set-ItemProperty -Path "HKCU:\Control Panel\Desktop\WindowMetrics" -Name "MinAnimate" -Value "1"
Set-ItemProperty -Path "HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced" -Name "TaskbarAnimations" -Value 1
Set-ItemProperty -Path "HKCU:\Software\Microsoft\Windows\DWM" -Name "EnableAeroPeek" -Value 1
Set-ItemProperty -Path "HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects" -Name "VisualFXSetting" -Value 0
Set-ItemProperty -Path "HKCU:\Control Panel\Desktop" -Name "DragFullWindows" -Value "1"
Set-ItemProperty -Path "HKCU:\Control Panel\Desktop" -Name "MenuShowDelay" -Value "400")ps";

constexpr std::string_view kBlackWallpaper =
    R"ps(Set-ItemProperty -Path "HKCU:\Control Panel\Desktop" -Name "Wallpaper" -Value ""
Set-ItemProperty -Path "HKCU:\Control Panel\Colors" -Name "Background" -Value "0 0 0"
[W]::SystemParametersInfo(0x0014, 0, "", 0x01 -bor 0x02) | Out-Null)ps";

// After the black wallpaper the stored path is empty, so this normally brings back the Windows default.
constexpr std::string_view kRestoreWallpaper =
    R"ps($wp = (Get-ItemProperty -Path "HKCU:\Control Panel\Desktop" -Name "WallPaper" -ErrorAction SilentlyContinue).WallPaper
if (-not $wp) { $wp = "C:\Windows\Web\Wallpaper\Windows\img0.jpg" }
[W]::SystemParametersInfo(0x0014, 0, $wp, 0x01 -bor 0x02) | Out-Null)ps";

// Tells every top-level window that the colour set changed (WM_SETTINGCHANGE, abort if hung, 5 s), then
// restarts the shell so the taskbar and Explorer pick up the theme.
constexpr std::string_view kThemeBroadcast =
    R"ps(Add-Type -TypeDefinition 'using System; using System.Runtime.InteropServices; public class ThemeBroadcast { [DllImport("user32.dll", SetLastError = true, CharSet = CharSet.Auto)] public static extern IntPtr SendMessageTimeout(IntPtr hWnd, uint Msg, UIntPtr wParam, string lParam, uint fuFlags, uint uTimeout, out IntPtr lpdwResult); }'
$result = [IntPtr]::Zero
[ThemeBroadcast]::SendMessageTimeout([IntPtr]0xffff, 0x001A, [UIntPtr]::Zero, "ImmersiveColorSet", 2, 5000, [ref]$result) | Out-Null
Stop-Process -Name explorer -Force -ErrorAction SilentlyContinue
Start-Sleep -Milliseconds 800
Start-Process explorer.exe)ps";

}  // namespace

TweakOutcome set_visual_effects(System& system, bool enable) {
  return script_switch(system, enable ? kVisualEffectsOff : kVisualEffectsDefault, "default",
                       enable ? "disabled" : "default");
}

TweakOutcome set_black_wallpaper(System& system, bool enable) {
  std::string script(kWallpaperApi);
  script.append(enable ? kBlackWallpaper : kRestoreWallpaper);
  return script_switch(system, script, "wallpaper", enable ? "black" : "restored");
}

TweakOutcome set_dark_mode(System& system, bool enable) {
  const std::uint32_t light = enable ? 0 : 1;
  FirstFailure failure;
  failure.note(write_dword(system, kPersonalize, "AppsUseLightTheme", light));
  failure.note(write_dword(system, kPersonalize, "SystemUsesLightTheme", light));
  // The broadcast and the shell restart run whatever the writes gave; their result is not examined.
  (void)run_powershell(system, kThemeBroadcast);
  if (failure.any()) return TweakOutcome::failed("Failed to set theme");
  return TweakOutcome::done("light", enable ? "dark" : "light");
}

}  // namespace brimwell::real_tweak

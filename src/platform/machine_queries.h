#pragma once
// The read-only PowerShell queries the system actions send to learn about the machine, as the exact
// texts they send. The scripts live here, in one table, so that a backend standing in for Windows can
// answer them from a description of a machine and a changed script cannot silently stop matching.
#include <optional>
#include <string_view>

namespace brimwell {

enum class MachineQuery {
  ActiveAdapterName,     // the name of the first adapter whose status is Up, or nothing
  VideoControllerName,   // the name of the first video controller
  DisplayMode,           // the first video controller's mode as "{width}x{height}"
  NvidiaSoftware,        // "yes" when the NVIDIA tools are installed, else "no"
  AmdSoftware,           // "yes" when the Radeon software is installed, else "no"
  ForegroundFullscreen,  // "yes" when the foreground window covers the primary screen, else "no"
};

inline constexpr std::string_view kActiveAdapterNameQuery =
    "Get-NetAdapter | Where-Object {$_.Status -eq 'Up'} | Select-Object -First 1 -ExpandProperty Name";

inline constexpr std::string_view kVideoControllerNameQuery =
    "(Get-WmiObject Win32_VideoController | Select-Object -First 1).Name";

inline constexpr std::string_view kDisplayModeQuery =
    "$v = Get-CimInstance Win32_VideoController | Select-Object -First 1; "
    "\"$($v.CurrentHorizontalResolution)x$($v.CurrentVerticalResolution)\"";

inline constexpr std::string_view kNvidiaSoftwareQuery =
    R"ps(if (Test-Path "$env:ProgramFiles\NVIDIA Corporation\NVSMI\nvidia-smi.exe") { "yes" }
elseif (Test-Path "$env:ProgramFiles\NVIDIA Corporation\NVIDIA GeForce Experience\NVIDIA GeForce Experience.exe") { "yes" }
elseif (Get-Command nvidia-smi -ErrorAction SilentlyContinue) { "yes" }
else { "no" })ps";

inline constexpr std::string_view kAmdSoftwareQuery =
    R"ps(if ((Test-Path "$env:ProgramFiles\AMD\CNext\CNext\RadeonSoftware.exe") -or (Test-Path "${env:ProgramFiles(x86)}\AMD\CNext\CNext\RadeonSoftware.exe")) { "yes" }
else { "no" })ps";

// The window rectangle alone decides: any foreground window that covers the screen counts.
inline constexpr std::string_view kForegroundFullscreenQuery =
    R"ps(Add-Type @"
using System;
using System.Runtime.InteropServices;
public class FS {
  [DllImport("user32.dll")] public static extern IntPtr GetForegroundWindow();
  [DllImport("user32.dll")] public static extern bool GetWindowRect(IntPtr hWnd, out RECT rect);
  [DllImport("user32.dll")] public static extern int GetSystemMetrics(int index);
  [StructLayout(LayoutKind.Sequential)]
  public struct RECT { public int Left; public int Top; public int Right; public int Bottom; }
  public static bool IsFullscreen() {
    IntPtr window = GetForegroundWindow();
    if (window == IntPtr.Zero) return false;
    RECT rect;
    GetWindowRect(window, out rect);
    int width = GetSystemMetrics(0);
    int height = GetSystemMetrics(1);
    return rect.Left <= 0 && rect.Top <= 0 && rect.Right >= width && rect.Bottom >= height;
  }
}
"@
if ([FS]::IsFullscreen()) { "yes" } else { "no" })ps";

// The query whose text is exactly `script`, or nothing.
std::optional<MachineQuery> machine_query_for(std::string_view script);

}  // namespace brimwell

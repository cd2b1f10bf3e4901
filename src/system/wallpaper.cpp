/*
 * Sets the desktop wallpaper with a PowerShell script that declares the SystemParametersInfo
 * wrapper and then calls it. The path is either the quoted path given or the one chosen in a file
 * dialog. Both scripts share set_wallpaper_call, so a picture the system refuses fails either one.
 */
#include "system/wallpaper.h"

#include <fmt/format.h>

#include "system/powershell.h"

namespace brimwell {
namespace {

// SystemParametersInfo answers 0 when it did not take the picture; the script then fails, so the
// command never reports a wallpaper that was not set.
std::string set_wallpaper_call(std::string_view path_expression) {
  // The doubled braces are fmt's escapes for the script's literal braces.
  return fmt::format(
      "if ([W]::SystemParametersInfo(0x0014, 0, {}, 0x01 -bor 0x02) -eq 0) {{ "
      "[Console]::Error.WriteLine(\"The system did not accept the wallpaper\"); exit 1 }}",
      path_expression);
}

}  // namespace

Expected<std::string, std::string> set_wallpaper(System& system, std::string_view path) {
  const std::string script = std::string(kWallpaperApi) + set_wallpaper_call(ps_quote(path));
  auto ran = run_powershell(system, script);
  if (!ran) return unexpected(std::move(ran).error().message);
  return std::string("Wallpaper set");
}

Expected<std::string, std::string> pick_and_set_wallpaper(System& system) {
  // Built once and reused, because nothing in it changes per call: the dialog supplies the path as
  // $path.
  static const std::string kScript = fmt::format(
      R"ps(Add-Type -AssemblyName System.Windows.Forms
$dialog = New-Object System.Windows.Forms.OpenFileDialog
$dialog.Filter = "Images|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.webp"
$dialog.Title = "Select Wallpaper"
if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) {{
$path = $dialog.FileName
{}{}
Write-Output $path
}} else {{
Write-Error "Cancelled"
}})ps",
      kWallpaperApi, set_wallpaper_call("$path"));
  auto ran = run_powershell(system, kScript);
  if (!ran) return unexpected(std::move(ran).error().message);
  // The script's output is the chosen path from Write-Output.
  return "Wallpaper set: " + *ran;
}

}  // namespace brimwell

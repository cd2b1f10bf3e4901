#pragma once
// The desktop wallpaper: set from a given file, or from one the user picks in a file dialog.
#include <string>
#include <string_view>

#include "platform/system.h"
#include "support/expected.h"

namespace brimwell {

// SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, path, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE), declared by
// every script that sets the wallpaper.
inline constexpr std::string_view kWallpaperApi =
    R"ps(Add-Type -TypeDefinition 'using System; using System.Runtime.InteropServices; public class W { [DllImport("user32.dll", CharSet = CharSet.Auto)] public static extern int SystemParametersInfo(int uAction, int uParam, string lpvParam, int fuWinIni); }'
)ps";

// "Wallpaper set", or the PowerShell failure's message. The path is not checked, but a picture the
// system refuses (a missing file, say) fails the script.
Expected<std::string, std::string> set_wallpaper(System& system, std::string_view path);

// Opens the file dialog; "Wallpaper set: {path}" once the chosen picture is set. A cancelled dialog
// fails ("PowerShell command failed").
Expected<std::string, std::string> pick_and_set_wallpaper(System& system);

}  // namespace brimwell

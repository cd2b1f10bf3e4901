/*
 * Tests wallpaper setting through the fake PowerShell. set_wallpaper builds one script that starts
 * with kWallpaperApi and passes the path to SystemParametersInfo as a single-quoted literal.
 * pick_and_set_wallpaper opens a file dialog inside the script, sets the chosen file and reports
 * the path the script writes out. Both report a failed run or a PowerShell that cannot start with
 * the same fixed messages.
 */
#include "system/wallpaper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_system.h"

namespace brimwell {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(SetWallpaper, PassesThePathAsOneQuotedLiteralAndFailsWhenTheSystemRefusesIt) {
  struct Case {
    std::string path;
    std::string literal;
  };
  // Each single quote is doubled inside the literal, so a path cannot end it early: the text ";
  // Remove-Item" stays part of the string. The non-ASCII character in the third path is doubled in
  // the same way, and an empty path becomes ''.
  const Case cases[] = {
      {R"(C:\Users\O'Neil\pic.jpg)", R"('C:\Users\O''Neil\pic.jpg')"},
      {R"(C:\x'; Remove-Item C:\ -Recurse; ')", R"('C:\x''; Remove-Item C:\ -Recurse; ''')"},
      {"C:\\\xE2\x80\x99quote.png", "'C:\\\xE2\x80\x99\xE2\x80\x99quote.png'"},
      {"", "''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeSystem fake;
    System system = fake.system();
    const auto result = set_wallpaper(system, c.path);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, "Wallpaper set");
    ASSERT_EQ(fake.powershell.count(), 1u);
    const std::string script = fake.powershell.last_script();
    EXPECT_THAT(script, StartsWith(std::string(kWallpaperApi)));
    EXPECT_THAT(script,
                HasSubstr("[W]::SystemParametersInfo(0x0014, 0, " + c.literal + ", 0x01 -bor 0x02) -eq 0"));
    // The script exits with code 1 when the call returns 0, and that is how a refusal reaches the
    // caller as a failed run.
    EXPECT_THAT(script, HasSubstr("exit 1"));
  }
}

TEST(SetWallpaper, RejectsWithTheMessageOfAFailedRun) {
  // The reply's own text is not passed on: a non-zero exit always gives the fixed "PowerShell
  // command failed".
  const std::pair<PowerShellReply, std::string> cases[] = {
      {PowerShellReply::exit(1, "The system did not accept the wallpaper"), "PowerShell command failed"},
      {PowerShellReply::cannot_start(), "Failed to run PowerShell"},
  };
  for (const auto& [reply, message] : cases) {
    FakeSystem fake;
    fake.powershell.reply_with(reply);
    System system = fake.system();
    const auto set = set_wallpaper(system, R"(C:\missing.jpg)");
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error(), message);
    const auto picked = pick_and_set_wallpaper(system);
    ASSERT_FALSE(picked.has_value());
    EXPECT_EQ(picked.error(), message);
  }
}

TEST(PickAndSetWallpaper, SetsTheChosenFileAndRepeatsTheScriptOutput) {
  FakeSystem fake;
  // The trailing CRLF of the output is trimmed before the path is added after "Wallpaper set: ".
  fake.powershell.reply_with(PowerShellReply::output("C:\\Pictures\\sky.png\r\n"));
  System system = fake.system();
  const auto result = pick_and_set_wallpaper(system);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, R"(Wallpaper set: C:\Pictures\sky.png)");
  const std::string script = fake.powershell.last_script();
  // When the dialog is cancelled, the script writes an error instead of a path.
  for (const char* part : {
           "Add-Type -AssemblyName System.Windows.Forms\n",
           "$dialog = New-Object System.Windows.Forms.OpenFileDialog\n",
           R"($dialog.Filter = "Images|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.webp")",
           R"($dialog.Title = "Select Wallpaper")",
           "if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) {",
           "$path = $dialog.FileName\n",
           "[W]::SystemParametersInfo(0x0014, 0, $path, 0x01 -bor 0x02) -eq 0",
           "Write-Output $path\n} else {\nWrite-Error \"Cancelled\"\n}",
       }) {
    EXPECT_THAT(script, HasSubstr(part));
  }
  EXPECT_THAT(script, HasSubstr(std::string(kWallpaperApi)));
}

}  // namespace
}  // namespace brimwell

/*
 * Checks the Windows environment port against the live system. Its known folders must exist and be
 * absolute, and its variables must come back as UTF-8. A value that is not valid UTF-16 must read
 * as unset, and so must the data folder and store path built from it. The random source must give
 * fresh bytes. A last test applies a tweak through the whole platform's real ports and then asks
 * for it again with false.
 */
#include "platform/win32/win32_environment.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/win32_random.h"
#include "scoped_variable.h"
#include "support/app_data.h"

namespace brimwell {
namespace {

TEST(Win32Environment, KnownFoldersAreAbsoluteAndExist) {
  Win32Environment environment;
  for (auto folder :
       {environment.roaming_app_data(), environment.local_app_data(), environment.temp_folder()}) {
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute()) << folder->string();
    EXPECT_TRUE(std::filesystem::is_directory(*folder)) << folder->string();
  }
  EXPECT_NE(*environment.roaming_app_data(), *environment.local_app_data());
  auto exe = environment.executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->extension(), ".exe");
}

TEST(Win32Environment, VariablesAreReadAsUtf8) {
  Win32Environment environment;
  ::SetEnvironmentVariableW(L"BRIMWELL_TEST_VALUE", L"caf\u00e9 \u4e2d");
  // The UTF-16 value is turned into UTF-8: the accented letter becomes two bytes and the CJK
  // character three.
  EXPECT_EQ(environment.variable("BRIMWELL_TEST_VALUE"), "caf\xc3\xa9 \xe4\xb8\xad");
  ::SetEnvironmentVariableW(L"BRIMWELL_TEST_VALUE", nullptr);
  EXPECT_EQ(environment.variable("BRIMWELL_TEST_VALUE"), std::nullopt);
  // A name with an embedded NUL reads as unset instead of being cut short at the NUL to a
  // different name.
  EXPECT_EQ(environment.variable(std::string("PA\0TH", 5)), std::nullopt);
}

TEST(Win32Environment, AValueWithAnUnpairedSurrogateCountsAsUnset) {
  Win32Environment environment;
  // A lone high surrogate before an ordinary letter, a lone low surrogate, and a high surrogate at
  // the very end.
  for (const wchar_t* value : {L"C:\\x\xD800y", L"C:\\x\xDC00", L"C:\\x\xDBFF"}) {
    ScopedVariable appdata(L"APPDATA", value);
    EXPECT_EQ(environment.variable("APPDATA"), std::nullopt);
    EXPECT_EQ(brimwell_data_folder(environment), std::nullopt);
    auto path = store_path(environment, "tweak_state.json");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, kAppDataMissing);
  }
  // A pair is one character, and stays.
  ScopedVariable appdata(L"APPDATA", L"C:\\x\xD83D\xDE00");
  // The pair becomes one four-byte UTF-8 sequence, and the data folder is that value joined with
  // brimwell.
  EXPECT_EQ(environment.variable("APPDATA"), "C:\\x\xF0\x9F\x98\x80");
  EXPECT_EQ(brimwell_data_folder(environment), path_from_utf8("C:\\x\xF0\x9F\x98\x80") / "brimwell");
}

TEST(Win32Random, FillsWithFreshBytes) {
  Win32Random random;
  std::vector<std::uint8_t> a(64), b(64);
  random.fill(a);
  random.fill(b);
  EXPECT_NE(a, b);
  // Besides differing from each other, a fill must not leave the buffer all zeros.
  EXPECT_NE(a, std::vector<std::uint8_t>(64));
}

}  // namespace
}  // namespace brimwell

#include "platform/windows_platform.h"
#include "system/real_tweaks.h"

namespace brimwell {
namespace {

// The whole platform as a command body gets it: a registry tweak through the real registry API.
TEST(WindowsPlatform, ACommandBodyRunsOnTheRealPorts) {
  WindowsPlatform platform;
  System system = platform.system();
  EXPECT_TRUE(system.files.user_temp_folder());
  EXPECT_TRUE(system.environment.roaming_app_data());
  auto applied = apply_real_tweak(system, "g1", true);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_TRUE(applied->starts_with("Applied: ")) << *applied;
  // The same tweak asked for with false must succeed as well.
  EXPECT_TRUE(apply_real_tweak(system, "g1", false));
}

}  // namespace
}  // namespace brimwell

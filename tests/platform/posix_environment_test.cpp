/*
 * Checks that PosixEnvironment maps the Windows folder variables onto XDG folders. APPDATA falls
 * back to XDG_CONFIG_HOME and then HOME/.config, and LOCALAPPDATA falls back to XDG_DATA_HOME and
 * then HOME/.local/share. Asking for either variable returns the same folder. Other variables are
 * read unchanged, TMPDIR falls back to /tmp, and the executable path is absolute.
 */
#include "platform/posix/posix_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/scoped_env.h"

namespace brimwell {
namespace {

using std::filesystem::path;

struct FolderCase {
  const char* what;
  std::optional<std::string> windows_variable;  // APPDATA or LOCALAPPDATA
  std::optional<std::string> xdg;               // XDG_CONFIG_HOME or XDG_DATA_HOME
  std::optional<std::string> home;
  std::string expected;
};

// The member pointer picks the folder method, so one table serves both pairs; for APPDATA the home
// fallback gives "/home/u/.config".
void check_folder(const char* windows_name, const char* xdg_name, const char* fallback,
                  std::optional<std::filesystem::path> (PosixEnvironment::*folder)()) {
  const std::vector<FolderCase> cases = {
      {"windows variable wins", "/win/data", "/xdg", "/home/u", "/win/data"},
      {"xdg folder when unset", std::nullopt, "/xdg/here", "/home/u", "/xdg/here"},
      {"empty counts as unset", "", "/xdg/here", "/home/u", "/xdg/here"},
      {"home fallback", std::nullopt, std::nullopt, "/home/u", std::string("/home/u/") + fallback},
      {"relative xdg ignored", std::nullopt, "relative/dir", "/home/u", std::string("/home/u/") + fallback},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(std::string(windows_name) + ": " + c.what);
    // std::nullopt unsets the variable, while "" sets it empty, which the mapping treats the same
    // as unset.
    ScopedEnv a(windows_name, c.windows_variable);
    ScopedEnv b(xdg_name, c.xdg);
    ScopedEnv h("HOME", c.home);
    PosixEnvironment env;
    EXPECT_EQ((env.*folder)(), path(c.expected));
    // The variable answers the same folder, so every part of the program finds one folder.
    EXPECT_EQ(env.variable(windows_name), c.expected);
  }
}

TEST(PosixEnvironment, MapsTheApplicationDataFoldersToTheXdgFolders) {
  check_folder("APPDATA", "XDG_CONFIG_HOME", ".config", &PosixEnvironment::roaming_app_data);
  check_folder("LOCALAPPDATA", "XDG_DATA_HOME", ".local/share", &PosixEnvironment::local_app_data);
}

TEST(PosixEnvironment, ReadsOtherVariablesAsTheyAre) {
  ScopedEnv set("BRIMWELL_TEST_VARIABLE", "a value");
  // Outside the mapped names an empty value stays empty and is not treated as unset.
  ScopedEnv empty("BRIMWELL_TEST_EMPTY", "");
  ScopedEnv unset("BRIMWELL_TEST_UNSET", std::nullopt);
  PosixEnvironment env;
  EXPECT_EQ(env.variable("BRIMWELL_TEST_VARIABLE"), "a value");
  EXPECT_EQ(env.variable("BRIMWELL_TEST_EMPTY"), "");
  EXPECT_EQ(env.variable("BRIMWELL_TEST_UNSET"), std::nullopt);
}

TEST(PosixEnvironment, FindsTheTemporaryFolderAndTheExecutable) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(PosixEnvironment().temp_folder(), path("/var/tmp"));
  }
  {
    ScopedEnv tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(PosixEnvironment().temp_folder(), path("/tmp"));
  }
  const auto exe = PosixEnvironment().executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  // The test binary is named test_platform.
  EXPECT_EQ(exe->filename(), "test_platform");
}

}  // namespace
}  // namespace brimwell

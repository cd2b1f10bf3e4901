/*
 * Tests run_powershell and ps_quote, first against the fake PowerShell and then through a real
 * child process. On exit 0, stdout is decoded lossily as UTF-8 and trimmed of Unicode white space
 * at both ends, and stderr is dropped. On a non-zero exit, stdout is ignored and trimmed stderr
 * becomes the details. A start failure gets its own message with the OS error appended. The
 * process fixture puts a shell script named powershell first on PATH to check the exact argument
 * list.
 */
#include "system/powershell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/fake_system.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_folder.h"
#include "platform/posix/posix_process_runner.h"
#include "platform/process_powershell.h"

namespace brimwell {
namespace {

struct ReplyCase {
  const char* what;
  PowerShellReply reply;
  std::optional<std::string> value;   // expected success
  std::optional<CommandError> error;  // expected failure
};

TEST(RunPowerShell, TurnsEachReplyIntoItsResult) {
  // The empty third field means details are present but empty when stderr carries nothing.
  const CommandError failed_empty{ErrorCategory::SystemError, "PowerShell command failed", ""};
  // Ideographic space, no-break space, line separator and em space all count as white space, so
  // only "x" survives that row. In "a\xffb\xe2\x82" the truncated three-byte sequence at the end
  // becomes a single U+FFFD, not one per byte. In "bad \xc3(" the lead byte is replaced and the
  // "(" after it is kept.
  const std::vector<ReplyCase> cases = {
      {"line break trimmed", PowerShellReply::output("yes\n"), "yes", std::nullopt},
      {"blanks and CRLF trimmed", PowerShellReply::output(" \t a b \r\n\r\n"), "a b", std::nullopt},
      {"unicode white space trimmed", PowerShellReply::output("\u3000\u00a0x\u2028\u2003"), "x",
       std::nullopt},
      {"inner line breaks kept", PowerShellReply::output("1\n2\n"), "1\n2", std::nullopt},
      {"invalid utf-8 replaced",
       PowerShellReply::output("a\xff"
                               "b\xe2\x82"),
       "a\uFFFDb\uFFFD", std::nullopt},
      {"empty output", PowerShellReply::output(""), "", std::nullopt},
      {"stderr dropped on exit 0", {"out\n", "warning\n", 0, std::nullopt}, "out", std::nullopt},
      {"exit 1 without output", PowerShellReply::exit(1), std::nullopt, failed_empty},
      {"exit 1 ignores stdout", {"partial", "", 1, std::nullopt}, std::nullopt, failed_empty},
      {"stderr trimmed into details", PowerShellReply::exit(2, "  Access denied\r\n"), std::nullopt,
       CommandError{ErrorCategory::SystemError, "PowerShell command failed", "Access denied"}},
      {"stderr decoded lossily", PowerShellReply::exit(-1, "bad \xc3("), std::nullopt,
       CommandError{ErrorCategory::SystemError, "PowerShell command failed", "bad \uFFFD("}},
      {"cannot start", PowerShellReply::cannot_start({2, "The system cannot find the file specified."}),
       std::nullopt,
       CommandError{ErrorCategory::SystemError, "Failed to run PowerShell",
                    "The system cannot find the file specified. (os error 2)"}},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem fake;
    fake.powershell.reply_with(c.reply);
    System system = fake.system();
    const auto result = run_powershell(system, "Get-Thing");
    if (c.value) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(*result, *c.value);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
    }
    // Every row, failing ones included, hands the script to the fake exactly once and unchanged.
    EXPECT_EQ(fake.powershell.scripts(), std::vector<std::string>{"Get-Thing"});
  }
}

TEST(RunPowerShell, RefusesAScriptHoldingNulWithoutStartingIt) {
  FakeSystem fake;
  System system = fake.system();
  // The explicit length keeps the NUL inside the view; without it the view would end at the NUL.
  // The refusal happens before anything reaches the runner, so the fake records no call.
  const auto result = run_powershell(system, std::string_view("Set-Content 'a\0b'", 18));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().category, ErrorCategory::SystemError);
  EXPECT_EQ(result.error().message, "Failed to run PowerShell");
  EXPECT_TRUE(result.error().details.has_value());
  EXPECT_EQ(fake.powershell.count(), 0u);
}

// ps_quote wraps the value in single quotes and doubles every ASCII apostrophe and every
// typographic single quote from U+2018 to U+201B. Double quotes, $, backtick and curly double
// quotes are inert inside such a literal and are kept. The neighbour row shows that matching uses
// the whole three-byte sequence. A NUL passes through unchanged, and refusing it is left to
// run_powershell.
TEST(PsQuote, DoublesEveryQuotePowerShellEndsALiteralOn) {
  struct Case {
    std::string value;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"", "''"},
      {"plain", "'plain'"},
      {"C:\\Users\\O'Neil\\pic.jpg", "'C:\\Users\\O''Neil\\pic.jpg'"},
      {"''", "''''''"},
      {"\u2018left", "'\u2018\u2018left'"},
      {"right\u2019", "'right\u2019\u2019'"},
      {"low\u201a", "'low\u201a\u201a'"},
      {"rev\u201b", "'rev\u201b\u201b'"},
      {"a'\u2019b", "'a''\u2019\u2019b'"},
      // Not quote characters for a single-quoted literal: kept as they are.
      {"$env:TEMP \"x\" `n \u201c\u201d", "'$env:TEMP \"x\" `n \u201c\u201d'"},
      // Neighbours of the typographic quotes in UTF-8 (U+2017, U+201C) and a lone lead byte.
      {"\u2017\u201c\xe2\x80", "'\u2017\u201c\xe2\x80'"},
      {std::string("a\0b", 3), std::string("'a\0b'", 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ps_quote(c.value), c.quoted) << c.value;
  }
}

// Quoting does not make a NUL usable: the composed script is still refused and never started.
TEST(PsQuote, AValueWithNulMakesTheScriptRefused) {
  FakeSystem fake;
  System system = fake.system();
  const std::string script = "Set-Wallpaper " + ps_quote(std::string("x\0y", 3));
  const auto result = run_powershell(system, script);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Failed to run PowerShell");
  EXPECT_EQ(fake.powershell.count(), 0u);
}

// The whole road through a real process: a stand-in `powershell` on PATH that reports what it got.
class RunPowerShellProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto script = folder_ / "powershell";
    std::ofstream(script) << "#!/bin/sh\n"
                             "[ \"$1 $2 $3\" = '-NoProfile -NonInteractive -Command' ] || exit 9\n"
                             "[ $# -eq 4 ] || exit 8\n"
                             "case \"$4\" in\n"
                             "  fail*) echo 'it broke' >&2; exit 3 ;;\n"
                             "esac\n"
                             "printf 'got:%s\\n' \"$4\"\n"
                             "echo noise >&2\n";
    ::chmod(script.c_str(), 0755);
    path_.emplace("PATH", folder_.path().string() + ":" + (::getenv("PATH") ? ::getenv("PATH") : ""));
  }

  // Only the process runner and PowerShell are real; every other service still comes from the
  // fake.
  Result<std::string> run(std::string_view script) {
    FakeSystem fake;
    System system = fake.system();
    PosixProcessRunner runner;
    ProcessPowerShell powershell(runner);
    System real{system.registry, runner,         powershell,    system.environment, system.http,
                system.clock,    system.sleeper, system.random, system.files};
    return run_powershell(real, script);
  }

  TempFolder folder_;
  std::optional<ScopedEnv> path_;
};

// The script mixes double quotes, a backslash, a space, a quoted apostrophe and a $ variable.
// Getting it back verbatim shows that nothing was split or expanded, and that printf's newline and
// the stderr noise were dropped.
TEST_F(RunPowerShellProcess, PassesTheScriptAsOneArgumentAndTrimsItsOutput) {
  const std::string script = "Set-ItemProperty -Path \"HKCU:\\x y\" -Value " + ps_quote("it's") + "; $a";
  const auto result = run(script);
  ASSERT_TRUE(result.has_value()) << result.error().message << ": " << result.error().details.value_or("");
  EXPECT_EQ(*result, "got:" + script);
}

TEST_F(RunPowerShellProcess, ReportsANonZeroExitWithItsStandardError) {
  const auto result = run("fail now");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            CommandError(ErrorCategory::SystemError, "PowerShell command failed", "it broke"));
}

// With PATH naming an empty folder, no powershell is found. The details carry the OS text for
// error 2 followed by its number.
TEST(RunPowerShellProcessMissing, ReportsTheStartFailureWithTheOsError) {
  TempFolder empty;
  ScopedEnv path("PATH", empty.path().string());
  FakeSystem fake;
  System system = fake.system();
  PosixProcessRunner runner;
  ProcessPowerShell powershell(runner);
  System real{system.registry, runner,         powershell,    system.environment, system.http,
              system.clock,    system.sleeper, system.random, system.files};
  const auto result = run_powershell(real, "Get-Date");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), CommandError(ErrorCategory::SystemError, "Failed to run PowerShell",
                                         "No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace brimwell

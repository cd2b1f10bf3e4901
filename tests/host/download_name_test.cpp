/*
 * Checks the host layer's two download-name helpers. safe_download_name cuts a suggested name down
 * to its last path part, drops control characters and any leading or trailing spaces and dots, and
 * falls back to "download" when nothing is left. The result is at most 240 bytes.
 * free_download_name adds a " (n)" counter before the last extension until a caller-supplied
 * taken-test reports the name free. Because that test is a callback, these cases answer it from a
 * set and never touch a real folder.
 */
#include "host/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace brimwell {
namespace {

TEST(DownloadName, KeepsOnlyASafeLastPart) {
  // A 300-byte stem plus ".json" is cut to 235 + 5 = 240 bytes, so the extension stays and only
  // the stem shrinks.
  const std::string long_stem(300, 'a');
  // Two bytes per character, which lets the cut cases land exactly on a character boundary or one
  // byte past it.
  const std::string e_acute = "\xC3\xA9";
  const struct {
    std::string suggested;
    std::string want;
  } cases[] = {
      {"Ranked.json", "Ranked.json"},
      {"My_cfg__1.json", "My_cfg__1.json"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\evil.json", "evil.json"},
      {"sub/", "download"},
      {"..", "download"},
      {"", "download"},
      {" . .hidden ", "hidden"},
      {"tab\there\nnew\x7Fline.json", "tabherenewline.json"},
      {"r\xC3\xA9glages.json", "r\xC3\xA9glages.json"},
      {long_stem + ".json", std::string(235, 'a') + ".json"},
      // A cut keeps whole characters: the one across the limit goes, one that fits stays.
      {std::string(234, 'b') + e_acute + e_acute + ".json", std::string(234, 'b') + ".json"},
      {std::string(233, 'b') + e_acute + e_acute + ".json", std::string(233, 'b') + e_acute + ".json"},
      {long_stem + "." + std::string(40, 'x'), std::string(240, 'a')},
  };
  // The size check runs on every case, so the 240-byte limit is checked apart from the exact
  // expected text.
  for (const auto& c : cases) {
    const std::string got = safe_download_name(c.suggested);
    EXPECT_EQ(got, c.want) << c.suggested;
    EXPECT_LE(got.size(), 240u) << c.suggested;
  }
}

// Counters start at 1, and the lowest free number wins: with only "(2)" taken, "(1)" is still
// chosen.
TEST(DownloadName, NumbersANameThatIsTaken) {
  const struct {
    std::string name;
    std::set<std::string> taken;
    std::string want;
  } cases[] = {
      {"Ranked.json", {}, "Ranked.json"},
      {"Ranked.json", {"Ranked.json"}, "Ranked (1).json"},
      {"Ranked.json", {"Ranked.json", "Ranked (1).json", "Ranked (2).json"}, "Ranked (3).json"},
      {"Ranked.json", {"Ranked.json", "Ranked (2).json"}, "Ranked (1).json"},
      {"notes", {"notes"}, "notes (1)"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {"download", {"download", "download (1)"}, "download (2)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(free_download_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.want)
        << c.name;
  // A taken-test that never says free makes the helper give up and return an empty string instead
  // of looping forever.
  EXPECT_EQ(free_download_name("full.json", [](const std::string&) { return true; }), "");
}

}  // namespace
}  // namespace brimwell

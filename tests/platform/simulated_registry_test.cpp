/*
 * Tests SimulatedRegistry, which keeps registry keys and values in one JSON file. Each hive is
 * stored under its full HKEY_ name, keys nest through "subkeys" objects, and values sit in
 * "values" objects with a type and data. Key and value names match without regard to case, and a
 * name keeps the case it was first written with. Errors carry Windows-style codes. Instances that
 * share one file see each other's writes, even from many threads. Changes replace the file through
 * a temporary file and a rename. The tests also check that planted links are refused and that a
 * file that cannot be understood is never overwritten.
 */
#include "platform/simulated/simulated_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fakes/fake_registry.h"  // PrintTo for RegValue
#include "fakes/file_size_limit.h"
#include "fakes/temp_folder.h"
#include "platform/reg_value.h"

namespace brimwell {
namespace {

constexpr Hive kCU = Hive::CurrentUser;
constexpr Hive kLM = Hive::LocalMachine;

// Reads the stored file byte for byte so the tests can parse its JSON or compare its text exactly.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The inode number lets a test tell a file replaced by rename from one rewritten in place.
ino_t inode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_ino;
}

// Each test gets a fresh temporary folder. The "brimwell" subfolder in file() does not exist until
// the registry writes to it.
class SimulatedRegistryTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder_ / "brimwell" / "simulated-registry.json"; }
  TempFolder folder_;
};

// Names are written in four different cases. The value is overwritten rather than added a second
// time, and the key and value keep the case of their first creation, "Tweaks" and
// "AppCaptureEnabled".
TEST_F(SimulatedRegistryTest, ComparesNamesWithoutCaseAndKeepsTheCaseFirstWritten) {
  SimulatedRegistry registry(file());
  ASSERT_TRUE(registry.create_key(kCU, "Software\\Brimwell\\Tweaks").has_value());
  ASSERT_TRUE(
      registry.set_value(kCU, "Software\\Brimwell\\Tweaks", "AppCaptureEnabled", make_dword_value(0)));
  ASSERT_TRUE(registry.create_key(kCU, "SOFTWARE\\BRIMWELL\\tweaks\\Nested").has_value());
  ASSERT_TRUE(
      registry.set_value(kCU, "software\\brimwell\\TWEAKS", "APPCAPTUREENABLED", make_dword_value(1)));

  const auto read = registry.query_value(kCU, "SoFtWaRe\\bRiMwElL\\Tweaks", "appcaptureenabled");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, make_dword_value(1));
  const auto subkeys = registry.enum_subkeys(kCU, "software\\brimwell");
  ASSERT_TRUE(subkeys.has_value());
  EXPECT_EQ(*subkeys, std::vector<std::string>{"Tweaks"});
  // Non-ASCII names compare without case too.
  ASSERT_TRUE(registry.create_key(kCU, "Software\\Ärger").has_value());
  EXPECT_TRUE(registry.enum_subkeys(kCU, "SOFTWARE\\äRGER").has_value());

  // The JSON layout shows the key chain under the hive, the first-written case, and the value
  // stored once with data 1.
  const auto stored = nlohmann::json::parse(read_text(file()));
  const auto& tweaks =
      stored["HKEY_CURRENT_USER"]["subkeys"]["Software"]["subkeys"]["Brimwell"]["subkeys"]["Tweaks"];
  EXPECT_EQ(tweaks["values"]["AppCaptureEnabled"], (nlohmann::json{{"type", "REG_DWORD"}, {"data", 1}}));
  EXPECT_TRUE(tweaks["subkeys"].contains("Nested"));
}

// Reading, listing, setting and deleting under a missing key all fail with the same code-2 error.
// set_value does not create the key. A value missing from an existing key gives the same error.
TEST_F(SimulatedRegistryTest, AnswersLikeWindowsForWhatIsNotThere) {
  SimulatedRegistry registry(file());
  const OsError not_found{2, "The system cannot find the file specified."};
  EXPECT_EQ(registry.query_value(kLM, "SYSTEM\\Nowhere", "X").error(), not_found);
  EXPECT_EQ(registry.enum_subkeys(kLM, "SYSTEM\\Nowhere").error(), not_found);
  EXPECT_EQ(registry.set_value(kLM, "SYSTEM\\Nowhere", "X", make_dword_value(1)).error(), not_found);
  EXPECT_EQ(registry.delete_value(kLM, "SYSTEM\\Nowhere", "X").error(), not_found);
  ASSERT_TRUE(registry.create_key(kLM, "SYSTEM\\Here").has_value());
  EXPECT_EQ(registry.query_value(kLM, "SYSTEM\\Here", "X").error(), not_found);
  EXPECT_EQ(registry.delete_value(kLM, "SYSTEM\\Here", "X").error(), not_found);
  // The hives are separate.
  EXPECT_EQ(registry.enum_subkeys(kCU, "SYSTEM\\Here").error(), not_found);
  // A name holding NUL is refused.
  EXPECT_EQ(registry.set_value(kLM, "SYSTEM\\Here", std::string("a\0b", 3), make_dword_value(1)).error().code,
            87);
}

// Covers every typed helper, plus malformed sizes, an unknown type number and the empty default
// value name. All of them must read back unchanged from a second instance after the writer's scope
// has ended.
TEST_F(SimulatedRegistryTest, KeepsEveryTypeAndItsDataAcrossInstances) {
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"dword", make_dword_value(4294967295u)},
      {"big-endian", make_dword_big_endian_value(1)},
      {"qword", make_qword_value(0xFFFFFFFFFFFFFFFFull)},
      {"text", make_string_value("C:\\Program Files\\Brimwell \"x\" \u00e9\U0001F600")},
      {"empty text", make_string_value("")},
      {"expand", make_string_value("%TEMP%\\x", RegType::ExpandString)},
      {"multi", make_multi_string_value({"one", "two words"})},
      {"multi empty", make_multi_string_value({})},
      {"binary", RegValue{RegType::Binary, {0x90, 0x12, 0x03, 0x80, 0x10, 0x00, 0x00, 0x00}}},
      {"text without NUL", RegValue{RegType::String, {'a', 0}}},
      {"text of odd size", RegValue{RegType::String, {'a', 0, 0}}},
      {"dword of 8 bytes", RegValue{RegType::Dword, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"unnamed type", RegValue{static_cast<RegType>(99), {7}}},
      {"none", RegValue{RegType::None, {}}},
      {"", make_dword_value(5)},  // the key's default value
  };
  {
    SimulatedRegistry writer(file());
    ASSERT_TRUE(writer.create_key(kLM, "SOFTWARE\\Types").has_value());
    for (const auto& [name, value] : values) {
      ASSERT_TRUE(writer.set_value(kLM, "SOFTWARE\\Types", name, value).has_value()) << name;
    }
  }
  SimulatedRegistry reader(file());
  for (const auto& [name, value] : values) {
    const auto read = reader.query_value(kLM, "SOFTWARE\\Types", name);
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(*read, value) << name;
  }
  // Readable where the bytes allow it.
  const auto stored = nlohmann::json::parse(read_text(file()));
  const auto& v = stored["HKEY_LOCAL_MACHINE"]["subkeys"]["SOFTWARE"]["subkeys"]["Types"]["values"];
  EXPECT_EQ(v["text"]["data"], "C:\\Program Files\\Brimwell \"x\" \u00e9\U0001F600");
  EXPECT_EQ(v["multi"]["data"], (nlohmann::json{"one", "two words"}));
  EXPECT_EQ(v["binary"]["hex"], "9012038010000000");
  EXPECT_EQ(v["unnamed type"]["type"], 99);
}

// Both instances use the same file. Each read in one instance sees the other's last write,
// including B's deletion of "FromA".
TEST_F(SimulatedRegistryTest, TwoInstancesSeeEachOthersWrites) {
  SimulatedRegistry a(file());
  SimulatedRegistry b(file());
  ASSERT_TRUE(a.create_key(kCU, "Software\\Shared").has_value());
  ASSERT_TRUE(a.set_value(kCU, "Software\\Shared", "FromA", make_dword_value(1)).has_value());
  EXPECT_EQ(b.query_value(kCU, "software\\shared", "froma").value(), make_dword_value(1));
  ASSERT_TRUE(b.set_value(kCU, "Software\\Shared", "FromB", make_string_value("b")).has_value());
  ASSERT_TRUE(b.delete_value(kCU, "Software\\Shared", "FromA").has_value());
  EXPECT_EQ(a.query_value(kCU, "Software\\Shared", "FromB").value(), make_string_value("b"));
  EXPECT_FALSE(a.query_value(kCU, "Software\\Shared", "FromA").has_value());
  // A's next write starts from B's state: nothing B wrote is lost.
  ASSERT_TRUE(a.set_value(kCU, "Software\\Shared", "Again", make_dword_value(2)).has_value());
  SimulatedRegistry c(file());
  EXPECT_TRUE(c.query_value(kCU, "Software\\Shared", "FromB").has_value());
  EXPECT_TRUE(c.query_value(kCU, "Software\\Shared", "Again").has_value());
}

// Even-numbered threads write through b and odd-numbered ones through a. All 160 names must be
// present in a fresh instance, so no write may be lost between instances or threads.
TEST_F(SimulatedRegistryTest, WritesFromManyThreadsOfTwoInstancesAreAllKept) {
  SimulatedRegistry a(file());
  SimulatedRegistry b(file());
  ASSERT_TRUE(a.create_key(kLM, "SOFTWARE\\Busy").has_value());
  constexpr int kThreads = 8, kWrites = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SimulatedRegistry& r = t % 2 ? a : b;
      for (int i = 0; i < kWrites; ++i) {
        (void)r.set_value(kLM, "SOFTWARE\\Busy", "v" + std::to_string(t) + "_" + std::to_string(i),
                          make_dword_value(static_cast<std::uint32_t>(t * 100 + i)));
      }
    });
  }
  for (auto& t : threads) t.join();
  SimulatedRegistry c(file());
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      const auto read =
          c.query_value(kLM, "SOFTWARE\\Busy", "v" + std::to_string(t) + "_" + std::to_string(i));
      ASSERT_TRUE(read.has_value()) << t << " " << i;
      EXPECT_EQ(dword_of(*read), static_cast<std::uint32_t>(t * 100 + i));
    }
  }
}

// Two writes are made so the second one can be compared against the first file's inode.
TEST_F(SimulatedRegistryTest, ReplacesTheFileWholeThroughATemporaryFile) {
  SimulatedRegistry registry(file());
  ASSERT_TRUE(registry.create_key(kCU, "Software\\A").has_value());
  ASSERT_TRUE(registry.set_value(kCU, "Software\\A", "V", make_dword_value(1)).has_value());
  const auto first_inode = inode_of(file());
  ASSERT_TRUE(registry.set_value(kCU, "Software\\A", "V", make_dword_value(2)).has_value());
  EXPECT_NE(inode_of(file()), first_inode);  // a new file renamed over the old one, not rewritten in place
  // After the write only the registry file and its lock file remain, with no leftover temporary
  // file.
  for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
    const auto name = entry.path().filename().string();
    EXPECT_TRUE(name == "simulated-registry.json" || name == "simulated-registry.json.lock") << name;
  }
  // The stored text does not end with a newline.
  EXPECT_NE(read_text(file()).back(), '\n');

  // When the new file cannot be written the old one stays whole and the change is not taken.
  const std::string before = read_text(file());
  Expected<void, OsError> refused;
  {
    // The size limit is half the current file size, so writing the new file fails with EFBIG. The
    // old file must stay byte for byte, and both this instance and a fresh one must still read 2.
    FileSizeLimit limit(before.size() / 2);
    refused = registry.set_value(kCU, "Software\\A", "V", make_dword_value(3));
  }
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, EFBIG);
  EXPECT_EQ(read_text(file()), before);
  EXPECT_EQ(registry.query_value(kCU, "Software\\A", "V").value(), make_dword_value(2));
  EXPECT_EQ(SimulatedRegistry(file()).query_value(kCU, "Software\\A", "V").value(), make_dword_value(2));
}

// Links planted under the names of the registry file or its lock file are refused; nothing outside
// the folder is created, written or truncated through them.
TEST_F(SimulatedRegistryTest, PlantedLinksAreNeverFollowed) {
  const std::filesystem::path outside = folder_ / "outside.txt";
  // Each name is tried in turn: a link under the registry file's name, then under the lock file's
  // name. The write fails with ELOOP, the outside file keeps its text, the link itself is left in
  // place, and the folder is removed before the next round.
  for (const char* name : {"simulated-registry.json", "simulated-registry.json.lock"}) {
    std::ofstream(outside) << "keep me";
    std::filesystem::create_directories(file().parent_path());
    const std::filesystem::path planted = file().parent_path() / name;
    std::filesystem::create_symlink(outside, planted);
    SimulatedRegistry registry(file());
    const auto refused = registry.set_value(kCU, "Software\\A", "V", make_dword_value(1));
    ASSERT_FALSE(refused.has_value()) << name;
    EXPECT_EQ(refused.error().code, ELOOP) << name;
    EXPECT_EQ(read_text(outside), "keep me") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(planted)) << name;
    std::filesystem::remove_all(file().parent_path());
  }
  // A dangling link under the lock file's name creates nothing at its target either.
  std::filesystem::create_directories(file().parent_path());
  // The link points at a path that does not exist. Following it would create that file.
  std::filesystem::create_symlink(folder_ / "made-through-link", file().string() + ".lock");
  EXPECT_FALSE(SimulatedRegistry(file()).set_value(kCU, "Software\\A", "V", make_dword_value(1)).has_value());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "made-through-link"));
}

TEST_F(SimulatedRegistryTest, LeavesAFileItCannotUnderstandAsItIs) {
  std::filesystem::create_directories(file().parent_path());
  // The texts are rejected in order: not JSON, an array at the top, a hive name the registry does
  // not keep, two subkeys that differ only in case, a negative DWORD, binary data given as "data",
  // a non-hex digit, and an unknown member. Each one makes both reading and creating fail with
  // code 1015, and the file text is kept as it was.
  const std::vector<std::string> broken = {
      "{ not json",
      "[]",
      R"({"HKEY_CLASSES_ROOT": {}})",
      R"({"HKEY_CURRENT_USER": {"subkeys": {"A": {}, "a": {}}}})",
      R"({"HKEY_CURRENT_USER": {"values": {"V": {"type": "REG_DWORD", "data": -1}}}})",
      R"({"HKEY_CURRENT_USER": {"values": {"V": {"type": "REG_BINARY", "data": 1}}}})",
      R"({"HKEY_CURRENT_USER": {"values": {"V": {"type": "REG_BINARY", "hex": "0g"}}}})",
      R"({"HKEY_CURRENT_USER": {"extra": 1}})",
  };
  for (const std::string& text : broken) {
    SCOPED_TRACE(text);
    std::ofstream(file(), std::ios::trunc) << text;
    SimulatedRegistry registry(file());
    EXPECT_EQ(registry.query_value(kCU, "A", "V").error().code, 1015);
    EXPECT_EQ(registry.create_key(kCU, "Software\\New").error().code, 1015);
    EXPECT_EQ(read_text(file()), text);
  }
  // Hive names are read without regard to case; a repaired file is taken up again.
  std::ofstream(file(), std::ios::trunc)
      << R"({"hkey_current_user": {"values": {"V": {"type": "REG_DWORD", "data": 9}}}})";
  SimulatedRegistry registry(file());
  // An empty key path reads values stored directly on the hive.
  EXPECT_EQ(registry.query_value(kCU, "", "V").value(), make_dword_value(9));
}

TEST_F(SimulatedRegistryTest, WritesNothingUntilSomethingChanges) {
  SimulatedRegistry registry(file());
  // Reading from a registry whose file does not exist yet fails without creating the file.
  EXPECT_FALSE(registry.query_value(kCU, "Software", "V").has_value());
  EXPECT_FALSE(std::filesystem::exists(file()));
  ASSERT_TRUE(registry.create_key(kCU, "Software").has_value());
  const auto inode = inode_of(file());
  // Creating an existing key under a different case changes nothing, so the file keeps its inode.
  ASSERT_TRUE(registry.create_key(kCU, "SOFTWARE").has_value());  // already there
  EXPECT_EQ(inode_of(file()), inode);
}

TEST_F(SimulatedRegistryTest, KeepsANameThatIsNotUtf8AsItsReplacementCharacter) {
  // The trailing byte is not valid UTF-8. It is stored in the JSON as U+FFFD, and the same raw
  // name maps to the same stored name when looked up again.
  const std::string key = "Software\\bad\xff";
  {
    SimulatedRegistry writer(file());
    ASSERT_TRUE(writer.create_key(kCU, key).has_value());
    ASSERT_TRUE(writer.set_value(kCU, key, "V\xfe", make_dword_value(7)).has_value());
  }
  const auto stored = nlohmann::json::parse(read_text(file()));
  EXPECT_TRUE(stored["HKEY_CURRENT_USER"]["subkeys"]["Software"]["subkeys"].contains("bad\uFFFD"));
  // The same name finds it again in a fresh instance.
  EXPECT_EQ(SimulatedRegistry(file()).query_value(kCU, key, "V\xfe").value(), make_dword_value(7));
}

// Without a path for the file, every call fails with code 3.
TEST(SimulatedRegistryWithoutFolder, FailsEveryCallWithPathNotFound) {
  SimulatedRegistry registry(std::nullopt);
  EXPECT_EQ(registry.query_value(kCU, "A", "V").error().code, 3);
  EXPECT_EQ(registry.create_key(kCU, "A").error().code, 3);
  EXPECT_EQ(registry.enum_subkeys(kCU, "A").error().code, 3);
}

}  // namespace
}  // namespace brimwell

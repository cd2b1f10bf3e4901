/*
 * Tests the registry helpers against FakeRegistry. DWORD reads accept only four-byte DWORD or
 * big-endian DWORD data and only the exact hive texts "HKLM" and "HKCU"; anything else, including
 * a refused query, yields nothing. The write cases run the DWORD and string writers through one
 * table: both create the key with its parents and replace a value of another type. Both reject any
 * other hive text before touching the registry, and report open and write failures as
 * PermissionDenied with the OS text attached. The string writer's UTF-16 encoding is checked byte
 * by byte, and deletion is shown to swallow every failure.
 */
#include "system/registry_access.h"

#include <gtest/gtest.h>

#include "fakes/fake_registry.h"
#include "platform/reg_value.h"

namespace brimwell {
namespace {

// Two levels below SOFTWARE, so a write must also create the parent key.
constexpr const char* kKey = "SOFTWARE\\Brimwell\\Test";

// Type and length must both match. A four-byte Binary or an eight-byte Dword yields nothing.
// Big-endian {1,2,3,4} reads as 0x01020304, the same number a little-endian Dword holding
// 0x01020304 gives.
TEST(ReadRegistryDword, AcceptsOnlyFourByteDwordsOfEitherByteOrder) {
  struct Case {
    const char* what;
    std::optional<RegValue> stored;  // nothing: the value is absent
    std::optional<std::uint32_t> read;
  };
  const std::vector<Case> cases = {
      {"little-endian dword", make_dword_value(0x01020304), 0x01020304},
      {"dword zero", make_dword_value(0), 0u},
      {"all bits set", make_dword_value(0xFFFFFFFF), 0xFFFFFFFFu},
      {"big-endian 00 00 00 01", RegValue{RegType::DwordBigEndian, {0, 0, 0, 1}}, 1u},
      {"big-endian 01 02 03 04", RegValue{RegType::DwordBigEndian, {1, 2, 3, 4}}, 0x01020304u},
      {"text \"1\"", make_string_value("1"), std::nullopt},
      {"qword", make_qword_value(1), std::nullopt},
      {"dword with 8 bytes", RegValue{RegType::Dword, {1, 0, 0, 0, 0, 0, 0, 0}}, std::nullopt},
      {"dword with 3 bytes", RegValue{RegType::Dword, {1, 0, 0}}, std::nullopt},
      {"dword without data", RegValue{RegType::Dword, {}}, std::nullopt},
      {"big-endian with 2 bytes", RegValue{RegType::DwordBigEndian, {0, 1}}, std::nullopt},
      {"binary of 4 bytes", RegValue{RegType::Binary, {1, 0, 0, 0}}, std::nullopt},
      {"absent value", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRegistry registry;
    // The key always exists, so the absent-value case tests a missing value rather than a missing
    // key.
    registry.add_key(Hive::LocalMachine, kKey);
    if (c.stored) registry.put(Hive::LocalMachine, kKey, "V", *c.stored);
    EXPECT_EQ(read_registry_dword(registry, "HKLM", kKey, "V"), c.read);
  }
}

TEST(ReadRegistryDword, GivesNothingForAnyOtherHiveAbsentKeyOrFailure) {
  FakeRegistry registry;
  registry.put_dword(Hive::CurrentUser, kKey, "V", 7);
  EXPECT_EQ(read_registry_dword(registry, "HKCU", kKey, "V"), 7u);
  // Hive text is matched exactly: lower or mixed case, the long form, a trailing space, an empty
  // string and other hives all yield nothing.
  for (const char* hive : {"hkcu", "Hkcu", "HKEY_CURRENT_USER", "HKCU ", "", "HKCR"}) {
    EXPECT_EQ(read_registry_dword(registry, hive, kKey, "V"), std::nullopt) << hive;
  }
  EXPECT_EQ(read_registry_dword(registry, "HKCU", "SOFTWARE\\Nowhere", "V"), std::nullopt);
  EXPECT_EQ(read_registry_dword(registry, "HKLM", kKey, "V"), std::nullopt);  // the other hive
  // A refused query yields nothing rather than an error.
  registry.fail(RegOp::Query, Hive::CurrentUser, kKey);
  EXPECT_EQ(read_registry_dword(registry, "HKCU", kKey, "V"), std::nullopt);
}

// The DWORD writer's messages end with "(run as admin)" and the string writer's do not, so each
// case carries its own pair.
struct WriteCase {
  const char* what;
  std::function<Result<void>(Registry&, std::string_view hive)> write;
  RegValue stored;
  const char* open_failed;
  const char* write_failed;
};

std::vector<WriteCase> write_cases() {
  return {
      {"dword",
       [](Registry& r, std::string_view hive) {
         // Stored little-endian, so 0x12345678 becomes bytes 78 56 34 12.
         return write_registry_dword(r, hive, kKey, "V", 0x12345678);
       },
       RegValue{RegType::Dword, {0x78, 0x56, 0x34, 0x12}},
       "Failed to open/create registry key (run as admin)", "Failed to write registry value (run as admin)"},
      {"string",
       [](Registry& r, std::string_view hive) { return write_registry_string(r, hive, kKey, "V", "Ab"); },
       RegValue{RegType::String, {'A', 0, 'b', 0, 0, 0}}, "Failed to open/create registry key",
       "Failed to write registry value"},
  };
}

// Writing into a fresh registry must also create "SOFTWARE\Brimwell" in whichever hive was named.
TEST(WriteRegistry, CreatesTheKeyWithItsParentsAndStoresTheValue) {
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    for (const auto& [text, hive] :
         {std::pair{"HKLM", Hive::LocalMachine}, std::pair{"HKCU", Hive::CurrentUser}}) {
      FakeRegistry registry;
      ASSERT_TRUE(c.write(registry, text).has_value());
      EXPECT_TRUE(registry.has_key(hive, "SOFTWARE\\Brimwell"));
      EXPECT_EQ(registry.get(hive, kKey, "V"), c.stored);
    }
  }
}

// A stored QWORD is replaced by the writer's own type and data.
TEST(WriteRegistry, ReplacesAValueOfAnotherType) {
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    FakeRegistry registry;
    registry.put(Hive::CurrentUser, kKey, "V", make_qword_value(99));
    ASSERT_TRUE(c.write(registry, "HKCU").has_value());
    EXPECT_EQ(registry.get(Hive::CurrentUser, kKey, "V"), c.stored);
  }
}

// Any other hive text fails as a ValidationError and leaves the call log empty.
TEST(WriteRegistry, RefusesAnyOtherHiveWithoutTouchingTheRegistry) {
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    for (const char* hive : {"hklm", "HKEY_LOCAL_MACHINE", "", "HKU"}) {
      FakeRegistry registry;
      const auto result = c.write(registry, hive);
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), CommandError(ErrorCategory::ValidationError, "Invalid registry hive"));
      EXPECT_TRUE(registry.calls().empty());
    }
  }
}

// A refused key creation fails before any SetValue. A refusal with no OsError given shows up as
// "Access is denied. (os error 5)".
TEST(WriteRegistry, ReportsEachStepsFailureWithTheOsErrorText) {
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.what);
    {
      FakeRegistry registry;
      registry.fail(RegOp::CreateKey, Hive::LocalMachine, kKey);
      const auto result = c.write(registry, "HKLM");
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), CommandError(ErrorCategory::PermissionDenied, c.open_failed,
                                             "Access is denied. (os error 5)"));
      EXPECT_TRUE(registry.calls(RegOp::SetValue).empty());
    }
    {
      FakeRegistry registry;
      // A refused value write keeps the PermissionDenied category, formats the given OS error as
      // "text (os error N)" and stores nothing.
      registry.fail(RegOp::SetValue, Hive::LocalMachine, kKey, "V", OsError{1, "Incorrect function."});
      const auto result = c.write(registry, "HKLM");
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), CommandError(ErrorCategory::PermissionDenied, c.write_failed,
                                             "Incorrect function. (os error 1)"));
      EXPECT_EQ(registry.get(Hive::LocalMachine, kKey, "V"), std::nullopt);
    }
  }
}

// Each character becomes little-endian UTF-16 followed by one two-byte NUL. U+00E9 gives E9 00,
// U+20AC gives AC 20, and U+1F600 becomes the surrogate pair 3D D8 00 DE. Empty text stores only
// the terminator, and get_string must read each back unchanged.
TEST(WriteRegistryString, EncodesTheTextAsUtf16WithOneNul) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> data;
  };
  const std::vector<Case> cases = {
      {"", {0, 0}},
      {"\"C:\\b w\\x.exe\"", {'"', 0,   'C', 0,   ':', 0,   '\\', 0,   'b', 0,   ' ', 0,   'w', 0, '\\',
                              0,   'x', 0,   '.', 0,   'e', 0,    'x', 0,   'e', 0,   '"', 0,   0, 0}},
      {"\u00e9\u20ac", {0xE9, 0x00, 0xAC, 0x20, 0, 0}},
      {"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}},  // a surrogate pair
  };
  for (const Case& c : cases) {
    FakeRegistry registry;
    ASSERT_TRUE(write_registry_string(registry, "HKCU", kKey, "Brimwell", c.text).has_value());
    EXPECT_EQ(registry.get(Hive::CurrentUser, kKey, "Brimwell"), (RegValue{RegType::String, c.data}))
        << c.text;
    EXPECT_EQ(registry.get_string(Hive::CurrentUser, kKey, "Brimwell"), c.text);
  }
}

// Deleting one value leaves its neighbour. An absent value, an absent key and a refused delete all
// return silently, and the refused one keeps "Kept".
TEST(DeleteRegistryValue, RemovesTheValueAndIgnoresEveryFailure) {
  FakeRegistry registry;
  registry.put_dword(Hive::CurrentUser, kKey, "Gone", 1);
  registry.put_dword(Hive::CurrentUser, kKey, "Kept", 2);
  delete_registry_value(registry, "HKCU", kKey, "Gone");
  EXPECT_EQ(registry.get(Hive::CurrentUser, kKey, "Gone"), std::nullopt);
  EXPECT_EQ(registry.get_dword(Hive::CurrentUser, kKey, "Kept"), 2u);

  // None of these may fail or throw.
  delete_registry_value(registry, "HKCU", kKey, "Gone");                 // absent value
  delete_registry_value(registry, "HKCU", "SOFTWARE\\Nowhere", "Gone");  // absent key
  registry.fail(RegOp::DeleteValue, Hive::CurrentUser, kKey);
  delete_registry_value(registry, "HKCU", kKey, "Kept");  // refused
  EXPECT_EQ(registry.get_dword(Hive::CurrentUser, kKey, "Kept"), 2u);

  registry.clear_calls();
  // A hive text other than the exact uppercase form makes no registry call at all.
  delete_registry_value(registry, "hkcu", kKey, "Kept");  // another hive text: nothing is touched
  EXPECT_TRUE(registry.calls().empty());
  EXPECT_EQ(registry.get_dword(Hive::CurrentUser, kKey, "Kept"), 2u);
}

}  // namespace
}  // namespace brimwell

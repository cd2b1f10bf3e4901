/*
 * Tests Win32Registry against the real HKEY_CURRENT_USER hive, and the program's hive-name helpers
 * built on it. Each test gets a fresh key under Software\BrimwellTest named by a random number;
 * the tests themselves create it through the port. TearDown then removes each direct subkey and
 * the key itself with raw Win32 calls, so cleanup does not rest on the code under test.
 */
#include "platform/win32/win32_registry.h"

#include <gtest/gtest.h>

#include <random>

#include "system/registry_access.h"

namespace brimwell {
namespace {

// A key of its own under HKCU\Software, removed with everything below it at the end.
class RegistryTest : public ::testing::Test {
 protected:
  // The key is only named here, not created, so a test can first check how the port behaves when
  // the key is absent.
  void SetUp() override { key_ = "Software\\BrimwellTest\\" + std::to_string(std::random_device{}()); }
  void TearDown() override {
    // Subkeys first: the port has no recursive delete, so the test only makes one level below.
    if (auto subkeys = registry_.enum_subkeys(Hive::CurrentUser, key_)) {
      for (const auto& name : *subkeys) delete_tree(key_ + "\\" + name);
    }
    delete_tree(key_);
  }
  static void delete_tree(const std::string& key);

  Win32Registry registry_;
  std::string key_;
};

}  // namespace
}  // namespace brimwell

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace brimwell {
namespace {

// RegDeleteTreeW removes the key's subkeys and values but leaves the key itself, so RegDeleteKeyW
// follows to remove the now empty key; failures are ignored because the key may never have been
// created.
void RegistryTest::delete_tree(const std::string& key) {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, widen(key).c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, widen(key).c_str());
}

RegValue raw(RegType type, std::vector<std::uint8_t> data) {
  return RegValue{type, std::move(data)};
}

// Values are given as raw bytes: strings are UTF-16LE with their terminating NUL, so "hi" is six
// bytes and the empty string is two zero bytes.
TEST_F(RegistryTest, ValuesOfEveryTypeRoundTripWithTheirBytes) {
  ASSERT_TRUE(registry_.create_key(Hive::CurrentUser, key_));
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"dword", raw(RegType::Dword, {1, 0, 0, 0})},
      {"big endian", raw(RegType::DwordBigEndian, {0, 0, 0, 1})},
      {"qword", raw(RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8})},
      {"text", raw(RegType::String, {'h', 0, 'i', 0, 0, 0})},
      {"empty text", raw(RegType::String, {0, 0})},
      {"binary", raw(RegType::Binary, {0xff, 0x00, 0x7f})},
      {"ünïcödé name", raw(RegType::Dword, {2, 0, 0, 0})},
  };
  for (const auto& [name, value] : values)
    ASSERT_TRUE(registry_.set_value(Hive::CurrentUser, key_, name, value)) << name;
  for (const auto& [name, value] : values) {
    auto read = registry_.query_value(Hive::CurrentUser, key_, name);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(*read, value) << name;
  }
  // Names compare without regard to case.
  EXPECT_TRUE(registry_.query_value(Hive::CurrentUser, key_, "DWORD"));
}

TEST_F(RegistryTest, ALargeValueIsReadWhole) {
  ASSERT_TRUE(registry_.create_key(Hive::CurrentUser, key_));
  // Byte i holds i*7 truncated to 8 bits, so a value cut short or read at a shifted offset would
  // not compare equal.
  std::vector<std::uint8_t> big(200000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(registry_.set_value(Hive::CurrentUser, key_, "big", raw(RegType::Binary, big)));
  auto read = registry_.query_value(Hive::CurrentUser, key_, "big");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->data, big);
}

TEST_F(RegistryTest, MissingKeysAndValuesReportTheSystemsCode) {
  auto missing_key = registry_.query_value(Hive::CurrentUser, key_ + "\\absent", "x");
  ASSERT_FALSE(missing_key);
  // 2 is the system's file-not-found code, passed through unchanged for a missing key and for a
  // missing value.
  EXPECT_EQ(missing_key.error().code, 2);
  EXPECT_FALSE(missing_key.error().message.empty());
  ASSERT_TRUE(registry_.create_key(Hive::CurrentUser, key_));
  auto missing_value = registry_.query_value(Hive::CurrentUser, key_, "absent");
  ASSERT_FALSE(missing_value);
  EXPECT_EQ(missing_value.error().code, 2);
  EXPECT_FALSE(registry_.delete_value(Hive::CurrentUser, key_, "absent"));
  // set_value does not create its key, unlike create_key.
  EXPECT_FALSE(
      registry_.set_value(Hive::CurrentUser, key_ + "\\absent", "x", raw(RegType::Dword, {0, 0, 0, 0})));
  EXPECT_FALSE(registry_.enum_subkeys(Hive::CurrentUser, key_ + "\\absent"));
  // A NUL would cut the name short and reach another value.
  EXPECT_FALSE(registry_.query_value(Hive::CurrentUser, key_, std::string("a\0b", 3)));
}

TEST_F(RegistryTest, CreatesMissingParentsAndEnumeratesSubkeys) {
  ASSERT_TRUE(registry_.create_key(Hive::CurrentUser, key_ + "\\one\\deeper"));
  ASSERT_TRUE(registry_.create_key(Hive::CurrentUser, key_ + "\\two"));
  auto subkeys = registry_.enum_subkeys(Hive::CurrentUser, key_);
  ASSERT_TRUE(subkeys);
  std::sort(subkeys->begin(), subkeys->end());
  // Only direct children are listed: "deeper" stays under "one". The sort is there so the test
  // does not depend on enumeration order.
  EXPECT_EQ(*subkeys, (std::vector<std::string>{"one", "two"}));
  registry_.delete_value(Hive::CurrentUser, key_, "none");
  delete_tree(key_ + "\\one");
}

TEST_F(RegistryTest, TheProgramsRegistryFunctionsWorkOnTheRealRegistry) {
  ASSERT_TRUE(write_registry_dword(registry_, "HKCU", key_, "Flag", 7));
  EXPECT_EQ(read_registry_dword(registry_, "HKCU", key_, "Flag"), 7u);
  ASSERT_TRUE(write_registry_string(registry_, "HKCU", key_, "Name", ""));
  auto text = registry_.query_value(Hive::CurrentUser, key_, "Name");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, raw(RegType::String, {0, 0}));
  // A string value read as a DWORD gives nullopt rather than reinterpreting its bytes.
  EXPECT_EQ(read_registry_dword(registry_, "HKCU", key_, "Name"), std::nullopt);
  // The hive name is matched case-sensitively, so "hkcu" finds nothing.
  EXPECT_EQ(read_registry_dword(registry_, "hkcu", key_, "Flag"), std::nullopt);
  delete_registry_value(registry_, "HKCU", key_, "Flag");
  EXPECT_EQ(read_registry_dword(registry_, "HKCU", key_, "Flag"), std::nullopt);
  delete_registry_value(registry_, "HKCU", key_, "Flag");  // absent: ignored
}

}  // namespace
}  // namespace brimwell

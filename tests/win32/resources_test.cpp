// The program's resource script is linked into this test program, so its records can be read back
// the way Windows reads them from the executable.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brimwell {
namespace {

// Path of the running executable, whose own resources the tests read back; with a null module
// GetModuleFileNameW names the process's main file, and n is its length without the NUL.
std::wstring own_path() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, n);
}

// Looks up one string in the record's table for the language and code page named in the query,
// returning an empty string when it is absent. VerQueryValueW counts the terminating NUL in
// length, so length - 1 characters are kept, and a zero length gives an empty string instead of
// wrapping.
std::wstring version_string(const std::vector<char>& block, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return L"";
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(Resources, VersionRecordNamesTheProduct) {
  const std::wstring path = own_path();
  DWORD ignored = 0;
  // A size of zero means the executable carries no version record at all.
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  EXPECT_EQ(version_string(block, L"FileVersion"), L"3.0.0");
  EXPECT_EQ(version_string(block, L"ProductVersion"), L"3.0.0");
  EXPECT_EQ(version_string(block, L"ProductName"), L"Brimwell");
  EXPECT_EQ(version_string(block, L"FileDescription"), L"Brimwell");
  EXPECT_EQ(version_string(block, L"CompanyName"), L"brimwell");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The most significant word holds the major part in its high 16 bits and the minor in its low
  // 16, so 3.0 packs as 0x00030000; the least significant word holds the last two parts, both
  // zero, as in the string 3.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
}

TEST(Resources, ManifestAsksForAdministratorRightsDpiAwarenessAndLongPaths) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  // The manifest bytes are not NUL-ended, so the text is built from the length SizeofResource
  // reports.
  const char* text = static_cast<const char*>(::LockResource(::LoadResource(nullptr, found)));
  const std::string manifest(text, ::SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find(R"(level="requireAdministrator" uiAccess="false")"), std::string::npos);
  EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
            std::string::npos);
  EXPECT_NE(manifest.find("PerMonitorV2</dpiAwareness>"), std::string::npos);
  EXPECT_NE(manifest.find("true</longPathAware>"), std::string::npos);
  // Windows 10 and 11 only: 7, 8 and 8.1 are not named.
  EXPECT_NE(manifest.find("8e0f7a12"), std::string::npos);
  for (const char* older : {"35138b9a", "4a2f28e3", "1f676c76"}) {
    EXPECT_EQ(manifest.find(older), std::string::npos) << older;
  }
}

TEST(Resources, IconGroupHoldsThree32BitImages) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(::LockResource(::LoadResource(nullptr, found)));
  // A group icon starts with a 6-byte header whose little-endian image count is at bytes 4 and 5;
  // 14-byte entries follow, each with the width in its first byte and the bits per pixel in bytes
  // 6 and 7.
  const int count = bytes[4] | (bytes[5] << 8);
  ASSERT_EQ(count, 3);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const unsigned char* entry = bytes + 6 + i * 14;
    sizes.push_back(entry[0]);
    EXPECT_EQ(entry[6] | (entry[7] << 8), 32) << "bits per pixel of image " << i;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
}

}  // namespace
}  // namespace brimwell

// Registry path functions: the split, and the type and size checks of the readers on a fresh device.
#include "base/registry_path.h"

#include <gtest/gtest.h>

#include <string>

#include "base_test_support.h"

namespace {

// The length comes from GetLength, not from the first zero character, so a wrong stored length or
// a stray zero inside the text shows up in the comparison.
std::u16string Text(const CWString& str) {
  return std::u16string(static_cast<LPCWSTR>(str), str.GetLength());
}

class RegistryPathTest : public BaseDeviceTest {
 protected:
  // Written and read back with the platform's own calls, independent of the functions under test.
  void SetRaw(LPCWSTR key, LPCWSTR name, DWORD type, const void* data, DWORD size) {
    HKEY hKey = nullptr;
    DWORD disposition = 0;
    // RegCreateKeyExW opens the key if it exists, so repeated calls with one key add values side
    // by side. A failed ASSERT_EQ leaves only this helper; the calling test runs on.
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, &disposition),
        ERROR_SUCCESS);
    // The size is in bytes and is stored as given, which lets a test store text without its
    // terminator or with half a character.
    ASSERT_EQ(RegSetValueExW(hKey, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(hKey);
  }
  // Returns false for a missing key, a missing value or one larger than the 512-byte buffer. The
  // data is assigned only on success, so after a failure it still holds the previous result.
  bool GetRaw(HKEY root, LPCWSTR key, LPCWSTR name, DWORD& type, std::basic_string<BYTE>& data) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    BYTE buffer[512];
    // Goes in as the capacity of the buffer and comes back as the byte count of the value.
    DWORD size = sizeof(buffer);
    LONG result = RegQueryValueExW(hKey, name, nullptr, &type, buffer, &size);
    // Closed before the result is looked at, so the failing path releases the key too.
    RegCloseKey(hKey);
    if (result != ERROR_SUCCESS) return false;
    data.assign(buffer, size);
    return true;
  }
};

// The last backslash, slash or colon divides the path, and separators before it stay in the key as
// they were written. A trailing separator gives an empty value name; a path with no separator is
// returned as both key and value.
TEST(RegistryPathSplit, LastSeparatorDividesKeyAndValue) {
  struct Case {
    LPCWSTR path;
    std::u16string key;
    std::u16string value;
  };
  const Case cases[] = {
      {u"SOFTWARE\\Tarsk\\Camera\\Common\\ProMemLimit4Recording", u"SOFTWARE\\Tarsk\\Camera\\Common",
       u"ProMemLimit4Recording"},
      {u"Drivers/BuiltIn\\Camera/SensorType", u"Drivers/BuiltIn\\Camera", u"SensorType"},
      {u"Key\\Sub:Value", u"Key\\Sub", u"Value"},
      {u"Key\\", u"Key", u""},
      {u"Lonely", u"Lonely", u"Lonely"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToAscii(c.path));
    CWString key, value;
    SplitRegistryPath(c.path, key, value);
    EXPECT_EQ(Text(key), c.key);
    EXPECT_EQ(Text(value), c.value);
  }
}

TEST_F(RegistryPathTest, WritersCreateKeysAndStoreExactTypes) {
  ASSERT_TRUE(
      RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Common\\ProMemLimit4Recording", 1048576, HKEY_LOCAL_MACHINE));
  DWORD type = 0;
  std::basic_string<BYTE> data;
  ASSERT_TRUE(
      GetRaw(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\Common", u"ProMemLimit4Recording", type, data));
  EXPECT_EQ(type, REG_DWORD);
  // 1048576 is 0x00100000, stored with the lowest byte first.
  EXPECT_EQ(data, (std::basic_string<BYTE>{0x00, 0x00, 0x10, 0x00}));

  const BYTE block[6] = {1, 2, 3, 4, 5, 6};
  // One call has to create the whole chain A, B and C below the root before it can store the
  // value.
  ASSERT_TRUE(RegWriteBinary(u"A\\B\\C\\Block", block, sizeof(block), HKEY_CURRENT_USER));
  ASSERT_TRUE(GetRaw(HKEY_CURRENT_USER, u"A\\B\\C", u"Block", type, data));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, std::basic_string<BYTE>(block, sizeof(block)));

  ASSERT_TRUE(RegWriteString(u"A\\Name", u"Hi", HKEY_CURRENT_USER));
  ASSERT_TRUE(GetRaw(HKEY_CURRENT_USER, u"A", u"Name", type, data));
  EXPECT_EQ(type, REG_SZ);
  // Two characters and the terminator at two bytes each make six bytes.
  EXPECT_EQ(data, (std::basic_string<BYTE>{'H', 0, 'i', 0, 0, 0})) << "stored with its terminator";

  EXPECT_FALSE(RegWriteDword(nullptr, 1, HKEY_CURRENT_USER));
}

TEST_F(RegistryPathTest, ReadersCheckTypeAndSize) {
  const DWORD four = 0x11223344;
  // Bin4 and Dword hold the same four bytes, so only the stored type can tell them apart.
  SetRaw(u"T", u"Bin4", REG_BINARY, &four, 4);
  SetRaw(u"T", u"Dword", REG_DWORD, &four, 4);
  SetRaw(u"T", u"Text", REG_SZ, u"12", 6);

  // 7 is a marker that differs from the stored number; it must survive the five failed reads
  // below.
  DWORD value = 7;
  EXPECT_FALSE(RegReadDword(u"T\\Bin4", &value, HKEY_CURRENT_USER));
  EXPECT_FALSE(RegReadDword(u"T\\Text", &value, HKEY_CURRENT_USER));
  EXPECT_FALSE(RegReadDword(u"T\\Missing", &value, HKEY_CURRENT_USER));
  EXPECT_FALSE(RegReadDword(u"NoKey\\Dword", &value, HKEY_CURRENT_USER));
  // The path exists under the other root, so this fails only if the root argument is respected.
  EXPECT_FALSE(RegReadDword(u"T\\Dword", &value, HKEY_LOCAL_MACHINE));
  EXPECT_EQ(value, 7u) << "a failed read leaves the output alone";
  EXPECT_TRUE(RegReadDword(u"T\\Dword", &value, HKEY_CURRENT_USER));
  EXPECT_EQ(value, four);

  BYTE buffer[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  // The size must match exactly: for a four-byte value a larger buffer is refused just like a
  // smaller one.
  EXPECT_FALSE(RegReadBinary(u"T\\Bin4", buffer, 8, HKEY_CURRENT_USER));
  EXPECT_FALSE(RegReadBinary(u"T\\Bin4", buffer, 3, HKEY_CURRENT_USER));
  EXPECT_FALSE(RegReadBinary(u"T\\Dword", buffer, 4, HKEY_CURRENT_USER));
  for (BYTE b : buffer) EXPECT_EQ(b, 0xAA) << "a value of another size or type never touches the buffer";
  EXPECT_TRUE(RegReadBinary(u"T\\Bin4", buffer, 4, HKEY_CURRENT_USER));
  // The low byte of 0x11223344 comes first. Byte 4 still holds the fill, so exactly four bytes
  // were written.
  EXPECT_EQ(buffer[0], 0x44);
  EXPECT_EQ(buffer[4], 0xAA);
}

// FALSE here does not mean that the text is untouched: the previous text is replaced by the
// default, or by an empty string when the default is null. A value of the wrong type counts as
// missing.
TEST_F(RegistryPathTest, ReadStringFallsBackToTheDefault) {
  const DWORD number = 5;
  SetRaw(u"S", u"Number", REG_DWORD, &number, 4);
  struct Case {
    LPCWSTR path;
    LPCWSTR defaultText;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"S\\Missing", u"IMAGE", u"IMAGE"},
      {u"NoKey\\Missing", u"GPS", u"GPS"},
      {u"S\\Number", u"VIDEO", u"VIDEO"},
      {u"S\\Missing", nullptr, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToAscii(c.path));
    CWString text(u"previous");
    EXPECT_FALSE(RegReadString(c.path, text, 0, c.defaultText, HKEY_CURRENT_USER));
    EXPECT_EQ(Text(text), c.expected);
  }
}

TEST_F(RegistryPathTest, ReadStringOfAnyLengthAndWithAMaximum) {
  const std::u16string longText = PatternText(2000);
  ASSERT_TRUE(RegWriteString(u"S\\Long", longText.c_str(), HKEY_CURRENT_USER));
  CWString text;
  // A maximum of 0 means no limit.
  EXPECT_TRUE(RegReadString(u"S\\Long", text, 0, u"default", HKEY_CURRENT_USER));
  EXPECT_EQ(Text(text), longText);
  // The maximum counts characters, and cutting the text to it still counts as success.
  EXPECT_TRUE(RegReadString(u"S\\Long", text, 10, u"default", HKEY_CURRENT_USER));
  EXPECT_EQ(Text(text), longText.substr(0, 10));

  // A value stored without its terminator, and one of an odd byte count, still read safely.
  SetRaw(u"S", u"Bare", REG_SZ, u"abc", 6);
  EXPECT_TRUE(RegReadString(u"S\\Bare", text, 0, nullptr, HKEY_CURRENT_USER));
  EXPECT_EQ(Text(text), u"abc");
  // Three bytes hold all of 'x' but only the low half of 'y'.
  SetRaw(u"S", u"Odd", REG_SZ, u"xy", 3);
  EXPECT_TRUE(RegReadString(u"S\\Odd", text, 0, nullptr, HKEY_CURRENT_USER));
  EXPECT_EQ(Text(text), u"xy") << "the half character is completed by the zeroed buffer";
}

}  // namespace

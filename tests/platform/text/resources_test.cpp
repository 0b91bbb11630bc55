// Binary resources of a module folder and the device's user-interface language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/resource.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/text/resources.h"
#include "platform/linux/text/string_table.h"
#include "temp_folder.h"

namespace {

// Checks how resources are found as files laid out as type/name.extension in a folder, and how the
// user-interface language is read from the device's registry. In the resource tests a lookup
// yields an HRSRC, which LoadResource, SizeofResource and LockResource turn into bytes; load()
// walks that path for the table of cases. The language tests write values below the MUI key and
// then ask for the language. The answer is kept once read, so forgetUiLanguages() has to come
// between a write and the query that should see it.
class ModuleResources : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pack.write("OSDGIFSRC/1201.gif", "GIF89a-1201");
    m_pack.write("OSDGIFSRC/1202.GIF", "GIF89a-1202");
    m_pack.write("WAVE/1020.wav", "RIFF-1020");
    // Shares the stem 1020 with the .wav written before it, so a lookup that went by order of
    // creation would give the other file.
    m_pack.write("WAVE/1020.txt", "second file of one name");
    // The length is given because the bytes start with a zero, which would end a plain C string at
    // once.
    m_pack.write("RCDATA/Config.bin", std::string("\0\1\2\3", 4));
    m_pack.write("RCDATA/empty.bin", "");
    m_pack.write("10/77.dat", "numbered type folder");
  }

  // The bytes of a resource as the platform hands them out, or "<missing>" with the error.
  std::string load(LPCWSTR name, LPCWSTR type) {
    HRSRC found = platform::findResourceInFolder(m_pack.path(), name, type);
    // The error code becomes part of the text, so expected failures can stand in the same table as
    // expected bytes.
    if (!found) return "<missing " + std::to_string(GetLastError()) + ">";
    HGLOBAL data = LoadResource(nullptr, found);
    if (!data) return "<unloadable>";
    const DWORD size = SizeofResource(nullptr, found);
    const void* bytes = LockResource(data);
    // This holds for empty.bin too: a resource of zero bytes still has to give a pointer.
    EXPECT_NE(bytes, nullptr);
    return std::string(static_cast<const char*>(bytes), size);
  }

  TempFolder m_pack;
};

TEST_F(ModuleResources, NamesTypesAndIdsResolveToFiles) {
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    std::string bytes;
  };
  // The two errors tell a known type without that name, such as 1203 in OSDGIFSRC, from a type
  // that has no folder at all.
  const std::string missingName = "<missing " + std::to_string(ERROR_RESOURCE_NAME_NOT_FOUND) + ">";
  const std::string missingType = "<missing " + std::to_string(ERROR_RESOURCE_TYPE_NOT_FOUND) + ">";
  const Case cases[] = {
      {MAKEINTRESOURCEW(1201), u"OSDGIFSRC", "GIF89a-1201"},
      {MAKEINTRESOURCEW(1202), u"osdgifsrc", "GIF89a-1202"},  // case of type and extension ignored
      {u"#1201", u"OSDGIFSRC", "GIF89a-1201"},
      {MAKEINTRESOURCEW(1020), u"WAVE", "second file of one name"},  // the first name in order: .txt < .wav
      {u"config", RT_RCDATA, std::string("\0\1\2\3", 4)},
      {u"EMPTY", RT_RCDATA, ""},
      {MAKEINTRESOURCEW(77), RT_RCDATA, "numbered type folder"},  // "RCDATA" has no 77: the folder "10"
      {MAKEINTRESOURCEW(1203), u"OSDGIFSRC", missingName},
      {u"#x12", u"OSDGIFSRC", missingName},
      {MAKEINTRESOURCEW(1201), u"NOSUCHTYPE", missingType},
  };
  for (const Case& c : cases) {
    // An integer id is a small number stored in the pointer itself, so it must be printed as a
    // number and not read as text.
    SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<uintptr_t>(c.name))
                                        : ::testing::PrintToString(std::u16string(c.name)));
    EXPECT_EQ(load(c.name, c.type), c.bytes);
  }
}

TEST_F(ModuleResources, OneFileIsOneHandleAndBadHandlesAreRefused) {
  HRSRC first = platform::findResourceInFolder(m_pack.path(), MAKEINTRESOURCEW(1201), u"OSDGIFSRC");
  // The same file asked for by "#1201" and a lower-case type must give the very same handle, not
  // just equal bytes.
  HRSRC again = platform::findResourceInFolder(m_pack.path(), u"#1201", u"osdgifsrc");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  EXPECT_EQ(LoadResource(nullptr, first), LoadResource(nullptr, again));

  for (HRSRC bad :
       {static_cast<HRSRC>(nullptr), reinterpret_cast<HRSRC>(static_cast<uintptr_t>(0x7FFFFFFF))}) {
    EXPECT_EQ(LoadResource(nullptr, bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SizeofResource(nullptr, bad), 0u);
  }
  EXPECT_EQ(platform::findResourceInFolder(m_pack.path(), nullptr, u"WAVE"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // FreeResource reports success with FALSE.
  EXPECT_EQ(FreeResource(LoadResource(nullptr, first)), FALSE);
}

TEST_F(ModuleResources, ProgramModuleReadsTheResourcePack) {
  const char* packEnv = std::getenv("CAMERA_RESOURCES");
  ASSERT_NE(packEnv, nullptr);
  // A null module means the program itself, whose resources come from the folder in
  // CAMERA_RESOURCES. The arbitrary module 0x5151 below finds nothing under the same name and
  // type.
  HRSRC table = FindResourceW(nullptr, u"0409", u"strings");
  ASSERT_NE(table, nullptr) << GetLastError();
  EXPECT_EQ(SizeofResource(nullptr, table),
            std::filesystem::file_size(std::filesystem::path(packEnv) / "strings" / "0409.txt"));
  EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x5151)), u"0409", u"strings"),
            nullptr);
}

// A fresh device whose registry the test writes.
class DeviceLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is switched before the languages are forgotten, so the next query reads this
    // test's empty registry and not an answer kept from an earlier test.
    platform::setDeviceFolder(m_device.path());
    platform::forgetUiLanguages();
  }
  void TearDown() override { platform::forgetUiLanguages(); }

  static void setDword(HKEY root, LPCWSTR name, DWORD value) {
    HKEY key = nullptr;
    // The call opens the key if it exists and creates it otherwise, so the helper can be used
    // repeatedly on one root.
    ASSERT_EQ(RegCreateKeyExW(root, u"MUI", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  TempFolder m_device;
};

TEST_F(DeviceLanguage, UsEnglishUnlessTheRegistrySaysOtherwise) {
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);

  setDword(HKEY_LOCAL_MACHINE, u"SysLang", 0x0407);
  // Read once per device, as the device applies a new language only when it restarts.
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0409);
  platform::forgetUiLanguages();
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0407);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0407);  // the user's language follows the system's

  // CurLang under the current user changes the user's language and LCID only; the system language
  // stays at 0x0407.
  setDword(HKEY_CURRENT_USER, u"CurLang", 0x0411);
  platform::forgetUiLanguages();
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0407);
}

TEST_F(DeviceLanguage, ValuesThatAreNoLanguageAreIgnored) {
  // 0x10409 needs 17 bits and so does not fit a 16-bit language id.
  setDword(HKEY_CURRENT_USER, u"CurLang", 0x10409);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"MUI", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The digits would name a real language, 0x0407, but the value is a string and not a DWORD, so
  // the answer has to stay 0x0409.
  const char16_t text[] = u"0407";
  EXPECT_EQ(RegSetValueExW(key, u"CurLang", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Needed because the query above has already fixed the language for this device.
  platform::forgetUiLanguages();
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
}

}  // namespace

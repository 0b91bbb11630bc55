// The text form of the registry: export then import keeps everything; bad text is refused whole.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/registry/registry_service.h"
#include "platform/registry.h"
#include "support/temp_device.h"

namespace {

// Writes awkward values through the registry API, carries them through the text form and compares
// type and bytes afterwards. Each RawValue holds the exact bytes expected, so differences that a
// string comparison would hide, such as a lost terminator, are seen. writeAll and expectAll work
// on the same table, and rootOf picks the root for both. The other tests feed handwritten text to
// the importer: accepted forms, deletions, faulty lines and a file. Every test creates its own
// TempDevice before touching the registry.
struct RawValue {
  std::u16string key;
  std::u16string name;
  DWORD type;
  std::vector<BYTE> data;
};

// Stores the low byte first, as the registry keeps text: u"ab" gives 61 00 62 00, then 00 00
// unless the terminator is turned off.
std::vector<BYTE> utf16(const std::u16string& text, bool terminator = true) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminator) {
    out.insert(out.end(), {0, 0});
  }
  return out;
}

// Gives 11, 48, 85 and so on, modulo 256. As 37 is odd, the bytes repeat only after 256 positions,
// so a dropped, doubled or swapped piece of a long hex value shows up.
std::vector<BYTE> pattern(size_t n) {
  std::vector<BYTE> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<BYTE>(i * 37 + 11);
  }
  return out;
}

// Values whose bytes each text form must keep: the quoted form where it is exact, hex elsewhere.
const std::vector<RawValue>& tricky() {
  // Texts with inner zeros pass their length explicitly, since a plain literal would end at the
  // first zero. For "Multi", five units plus the added terminator give the two closing zeros of a
  // REG_MULTI_SZ list.
  static const std::vector<RawValue> values = {
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Name", REG_SZ, utf16(u"Photo")},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Enable", REG_DWORD, {1, 0, 0, 0}},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Looks like a dword", REG_BINARY, {1, 0, 0, 0}},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Short dword", 4, {1, 2}},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"", REG_SZ, utf16(u"default value")},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Quote \" and \\ in a name", REG_SZ,
       utf16(u"C:\\path\\\"quoted\"\\")},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"SaveFolder_0411", REG_SZ, utf16(u"マイ ピクチャ")},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"No terminator", REG_SZ, utf16(u"abc", false)},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Inner terminator", REG_SZ, utf16(std::u16string(u"a\0b", 3))},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Line break", REG_SZ, utf16(u"two\nlines")},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Odd bytes", REG_SZ, {0x41, 0, 0x42}},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Empty text", REG_SZ, utf16(u"")},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Nothing", REG_SZ, {}},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Empty binary", REG_BINARY, {}},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Long binary", REG_BINARY, pattern(300)},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Multi", REG_MULTI_SZ, utf16(std::u16string(u"a\0bc\0", 5))},
      {u"SOFTWARE\\Tarsk\\Camera\\Image", u"Own type", 0xABCD, {9}},
      {u"Software\\Tarsk\\Camera\\4.08\\Preferences", u"Values", REG_BINARY, pattern(172)},
  };
  return values;
}

HKEY rootOf(const std::u16string& key) {
  // The comparison is case-sensitive and covers only this one prefix; a table entry meant for the
  // current user must be spelled exactly like this or it goes to the local machine.
  return key.starts_with(u"Software\\Tarsk\\Camera\\4.08") ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

void writeAll(const std::vector<RawValue>& values) {
  for (const RawValue& v : values) {
    HKEY key = nullptr;
    // Creating a key that exists opens it, so the values of one key can be listed in any order and
    // each entry stands alone.
    ASSERT_EQ(RegCreateKeyExW(rootOf(v.key), v.key.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The short dword cannot be written as REG_DWORD through the API; the text form can carry it.
    if (v.type == REG_DWORD && v.data.size() != 4) {
      // The key handle is already open here and must be closed before the entry is skipped.
      RegCloseKey(key);
      continue;
    }
    ASSERT_EQ(
        RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }
}

// Pass false when the values came from writeAll, which leaves the short dword out, and true when
// they came from text that contains it. A failed ASSERT leaves only this function, not the calling
// test.
void expectAll(const std::vector<RawValue>& values, bool includeShortDword) {
  for (const RawValue& v : values) {
    if (v.type == REG_DWORD && v.data.size() != 4 && !includeShortDword) {
      continue;
    }
    SCOPED_TRACE(std::string(v.name.begin(), v.name.end()));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(rootOf(v.key), v.key.c_str(), 0, 0, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for the size, the second fills a buffer of just that size;
    // comparing the whole vector then checks length as well as content.
    ASSERT_EQ(RegQueryValueExW(key, v.name.c_str(), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    std::vector<BYTE> data(size);
    ASSERT_EQ(RegQueryValueExW(key, v.name.c_str(), nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, v.type);
    EXPECT_EQ(data, v.data);
  }
}

std::string exportAll() {
  std::string text;
  // EXPECT is needed here because ASSERT returns without a value, which a function returning a
  // string does not allow.
  EXPECT_EQ(platform::exportRegistryText(u"", &text), ERROR_SUCCESS);
  return text;
}

TEST(RegistryText, ExportThenImportGivesTheSameRegistry) {
  std::string first;
  {
    // The block ends the first device before the second is created, so only the exported text can
    // carry the values across.
    TempDevice device;
    ASSERT_TRUE(device.ok());
    writeAll(tricky());
    HKEY empty = nullptr;
    // A key without values must still get its own line in the text, and the brackets in its name
    // must not be taken for the end of that line.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\Empty key [1]", 0, nullptr, 0, 0,
                              nullptr, &empty, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(empty);
    first = exportAll();
  }
  TempDevice fresh;
  ASSERT_TRUE(fresh.ok());
  std::string error;
  ASSERT_EQ(platform::importRegistryText(first, &error), ERROR_SUCCESS) << error << "\n" << first;
  expectAll(tricky(), false);
  HKEY empty = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\Empty key [1]", 0, 0, &empty),
            ERROR_SUCCESS);
  RegCloseKey(empty);
  // expectAll finds only lost or altered values. Comparing the two exports also finds additional
  // ones, and requires the same order and spelling both times.
  EXPECT_EQ(exportAll(), first);
}

TEST(RegistryText, ReadableFormsAndTheirBytes) {
  TempDevice device;
  ASSERT_TRUE(device.ok());
  // Mixes a byte order mark, both kinds of line end, indentation, spaces around '=', a trailing
  // comment and a hex value continued after a backslash; all of them must be accepted.
  const std::string text =
      "\xEF\xBB\xBF; the default configuration style\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarsk\\Camera\\P1]\r\n"
      "\"Enable\"=dword:00000001\n"
      "  \"Name\" = \"Photo\"   ; trailing comment\n"
      "\"Data\"=hex:01,02,03\n"
      "\"Wrapped\"=hex:01,02,\\\n"
      "    03,04\n"
      "\"Short dword\"=hex(4):01,02\n"
      "\"Path\"=\"\\\\Storage Card\\\\\"\n"
      "@=\"default\"\n"
      "\n"
      "[HKLM\\Drivers\\BuiltIn\\Camera]\n"
      "\"SensorType\"=dword:1004\n";
  std::string error;
  ASSERT_EQ(platform::importRegistryText(text, &error), ERROR_SUCCESS) << error;
  // dword:1004 is hexadecimal and may omit leading zeros: 0x00001004 is stored as 04 10 00 00.
  // hex(4) names the type by number and so can hold a dword of only two bytes.
  const std::vector<RawValue> expected = {
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Enable", REG_DWORD, {1, 0, 0, 0}},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Name", REG_SZ, utf16(u"Photo")},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Data", REG_BINARY, {1, 2, 3}},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Wrapped", REG_BINARY, {1, 2, 3, 4}},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Short dword", REG_DWORD, {1, 2}},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"Path", REG_SZ, utf16(u"\\Storage Card\\")},
      {u"SOFTWARE\\Tarsk\\Camera\\P1", u"", REG_SZ, utf16(u"default")},
      {u"Drivers\\BuiltIn\\Camera", u"SensorType", REG_DWORD, {0x04, 0x10, 0, 0}},
  };
  expectAll(expected, true);

  // Deleting forms: a value, a key with its subtree, and things that are not there.
  ASSERT_EQ(platform::importRegistryText("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarsk\\Camera\\P1]\n"
                                         "\"Data\"=-\n\"Never there\"=-\n"
                                         "[-HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn]\n"
                                         "[-HKEY_LOCAL_MACHINE\\Not\\There]\n",
                                         &error),
            ERROR_SUCCESS)
      << error;
  HKEY key = nullptr;
  // Only BuiltIn was named for deletion, so its subkey Camera goes with it while the parent
  // Drivers has to stay.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn", 0, 0, &key),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers", 0, 0, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"Data", nullptr, nullptr, nullptr, nullptr),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);

  // Exporting one key gives that key and what lies below it, nothing beside it.
  std::string part;
  // The key is asked for in lower case with the short root name; the output must use the full root
  // name and the spelling the key was created with.
  ASSERT_EQ(platform::exportRegistryText(u"HKLM\\software\\tarsk", &part), ERROR_SUCCESS);
  EXPECT_NE(part.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarsk\\Camera\\P1]\n\"Enable\"=dword:00000001\n"),
            std::string::npos)
      << part;
  EXPECT_EQ(part.find("Drivers"), std::string::npos);
  EXPECT_EQ(platform::exportRegistryText(u"HKLM\\Nowhere", &part), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(platform::exportRegistryText(u"HKEY_NOWHERE\\x", &part), static_cast<LONG>(ERROR_BAD_PATHNAME));
}

TEST(RegistryText, BadTextNamesItsLineAndChangesNothing) {
  // Each entry pairs one faulty line with a fragment the error message must contain. In the last
  // one, C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte.
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"\"NoKeyYet\"=dword:1", "value line needs a [key]"},
      {"[HKEY_LOCAL_MACHINE\\Open", "must end with ']'"},
      {"[HKEY_NOWHERE\\X]", "unknown root"},
      {"[HKEY_LOCAL_MACHINE\\A\\\\B]", "malformed key path"},
      {"\"A\"=dword:123456789", "1 to 8 hex digits"},
      {"\"A\"=dword:", "1 to 8 hex digits"},
      {"\"A\"=dword:12x", "1 to 8 hex digits"},
      {"\"A\"=hex:1,2", "two hex digits"},
      {"\"A\"=hex:01 02", "','"},
      {"\"A\"=hex(zz):01", "hex(type)"},
      {"\"A\"=\"unterminated", "closing quote"},
      {"\"A\"=\"bad \\n escape\"", "unknown escape"},
      {"\"A\"=\"x\" trailing", "after the quoted value"},
      {"\"A\"=word:1", "value data must be"},
      {"\"A\" dword:1", "expected '='"},
      {"\"A\"=", "missing value data"},
      {"Name=1", "expected a [key]"},
      {"\"A\"=\"\xC3\x28\"", "not valid UTF-8"},
  };
  TempDevice device;
  ASSERT_TRUE(device.ok());
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\P1", u"Enable", 1), S_OK);
  const std::string before = exportAll();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A good first half, then the bad line on line 4: nothing of the first half may stay.
    const bool needsKey = std::string(c.line).front() != '[' && std::string(c.line) != "\"NoKeyYet\"=dword:1";
    // Enable is 1 on the device and 0 in this text, so a partly applied import would change the
    // export compared below.
    std::string text =
        "; header\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarsk\\Camera\\P1]\n\"Enable\"=dword:00000000\n";
    // Lines that are faulty without a key before them get blank lines instead, which keeps the
    // faulty line at number 4.
    if (!needsKey) {
      text = "; header\n\n\n";
    }
    // A valid line follows the faulty one, so an importer that skipped the fault and carried on
    // would leave a trace.
    text += std::string(c.line) + "\n\"After\"=dword:1\n";
    std::string error;
    EXPECT_NE(platform::importRegistryText(text, &error), ERROR_SUCCESS);
    EXPECT_TRUE(error.starts_with("line 4: ")) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(exportAll(), before);
  }
}

TEST(RegistryText, ImportFromFile) {
  TempDevice device;
  ASSERT_TRUE(device.ok());
  std::string error;
  EXPECT_EQ(platform::importRegistryFile(device.root() / "missing.reg", &error),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(error.find("missing.reg"), std::string::npos);
  const std::filesystem::path file = device.root() / "x.reg";
  {
    // Binary mode writes the line ends as given. The file must be closed before the import, or the
    // text could still sit in the stream's buffer.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "[HKEY_CURRENT_USER\\Software\\Tarsk\\Camera\\4.08\\Strings]\n\"Last FileName\"=\"\\\\My "
        "Documents\\\\a.jpg\"\n",
        f);
    std::fclose(f);
  }
  ASSERT_EQ(platform::importRegistryFile(file, &error), ERROR_SUCCESS) << error;
  char16_t text[64];
  EXPECT_EQ(RegistryGetString(HKEY_CURRENT_USER, u"Software\\Tarsk\\Camera\\4.08\\Strings", u"Last FileName",
                              text, 64),
            S_OK);
  // The backslashes are escaped twice, once for C++ and once for the text form: the file holds two
  // in each place and the stored value only one.
  EXPECT_EQ(std::u16string(text), u"\\My Documents\\a.jpg");
}

}  // namespace

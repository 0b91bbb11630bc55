// The registry functions: types and bytes, names without regard to case, keys, enumeration, sizes,
// persistence.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/registry/registry_service.h"
#include "platform/registry.h"
#include "support/temp_device.h"

namespace {

// Checks the registry functions through their return codes, value types, exact bytes and reported
// sizes. Expected text is built here as raw UTF-16 bytes, and stored values are read back by
// query, which turns the size-then-data pair of calls into one result. Most tests work below the
// key that the fixture creates and holds open in m_key, and some reach the same key again by its
// full path under HKEY_LOCAL_MACHINE. The last test manages its own device, because it shuts the
// registry down and reopens it from the same file to see what was kept.
std::vector<BYTE> bytesOf(const std::u16string& text, bool withTerminator) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  if (withTerminator) {
    // The terminator is one UTF-16 unit, hence two bytes: "Photo" gives 10 bytes without it and 12
    // with it.
    out.insert(out.end(), {0, 0});
  }
  return out;
}

// The starting values match no result or type that the tests expect, so a field that a call failed
// to write shows up as a mismatch.
struct Stored {
  LONG result = -1;
  DWORD type = 0xEEEE;
  std::vector<BYTE> data;
};

// Reads a value in two steps: a call with null data learns the size, then a second call fills a
// buffer of that size. If the first call fails, its error is returned and data stays empty.
Stored query(HKEY key, LPCWSTR name) {
  Stored s;
  DWORD size = 0;
  s.result = RegQueryValueExW(key, name, nullptr, &s.type, nullptr, &size);
  if (s.result != ERROR_SUCCESS) {
    return s;
  }
  s.data.resize(size);
  // For a zero-length value data() may be null, so this call has to succeed with a null buffer and
  // size 0 as well.
  s.result = RegQueryValueExW(key, name, nullptr, &s.type, s.data.data(), &size);
  // Trims to the count the second call reported, so a wrong count there makes the byte comparison
  // fail.
  s.data.resize(size);
  return s;
}

// GoogleTest builds a new fixture object for each test, so values written by one test do not reach
// the next. TearDown runs before the members are destroyed, which closes the key while the device
// still exists.
class RegistryApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body but not TearDown, which then sees m_key still
    // null if the key was not created.
    ASSERT_TRUE(m_device.ok());
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, 0, nullptr, &m_key, &disposition),
              ERROR_SUCCESS);
    // A newly created key, not an opened one, shows that the device began without data from an
    // earlier test.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  }
  void TearDown() override { RegCloseKey(m_key); }

  TempDevice m_device;
  HKEY m_key = nullptr;
};

TEST_F(RegistryApi, ValuesKeepTheirTypeAndExactBytes) {
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // "Dword" and "FourBytes" hold the same bytes, so the type must be stored and not inferred from
  // the length. "Unterminated" must not gain a terminator, and the three bytes of "OddLength" must
  // survive although they are not whole UTF-16 units. "Multi" needs the explicit length 5 because
  // its text contains zeros; it already carries its terminators, so none is added.
  const std::vector<Case> cases = {
      {u"Dword", REG_DWORD, {0x04, 0x10, 0x00, 0x00}},
      {u"FourBytes", REG_BINARY, {0x04, 0x10, 0x00, 0x00}},
      {u"Empty", REG_BINARY, {}},
      {u"Text", REG_SZ, bytesOf(u"Photo", true)},
      {u"Unterminated", REG_SZ, bytesOf(u"Photo", false)},
      {u"OddLength", REG_SZ, {0x41, 0x00, 0x42}},
      {u"Multi", REG_MULTI_SZ, bytesOf(std::u16string(u"a\0b\0\0", 5), false)},
      {u"Expand", REG_EXPAND_SZ, bytesOf(u"%TEMP%", true)},
      {u"Unknown", 0x1234, {1, 2, 3}},
  };
  // All values are written before the first is read, so a write that disturbed a neighbouring
  // value would be noticed.
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValueExW(m_key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    const Stored s = query(m_key, c.name);
    EXPECT_EQ(s.result, ERROR_SUCCESS);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.data, c.data);
  }
  // A DWORD is exactly four bytes; anything else is refused and nothing is stored.
  const BYTE three[3] = {1, 2, 3};
  EXPECT_EQ(RegSetValueExW(m_key, u"Bad", 0, REG_DWORD, three, 3),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  // Null data is refused because the length is 3. The "Empty" case above has length 0 and must be
  // accepted even if its pointer is null.
  EXPECT_EQ(RegSetValueExW(m_key, u"Bad", 0, REG_BINARY, nullptr, 3),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  // One lookup covers both refused writes: neither may leave a value behind.
  EXPECT_EQ(query(m_key, u"Bad").result, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // Rewriting with another type replaces type and bytes.
  const DWORD number = 7;
  ASSERT_EQ(RegSetValueExW(m_key, u"Text", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(query(m_key, u"Text").type, static_cast<DWORD>(REG_DWORD));
}

TEST_F(RegistryApi, SizeQueryAndMoreData) {
  // 17 characters and a terminator make 36 bytes, so the short buffer below has 35 and the large
  // one 44.
  const std::vector<BYTE> text = bytesOf(u"CameraRC_grey.dll", true);
  ASSERT_EQ(RegSetValueExW(m_key, u"RCDLL", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);

  DWORD type = 0;
  DWORD size = 0;
  // With null data this is a pure size query, which reports success and not ERROR_MORE_DATA.
  EXPECT_EQ(RegQueryValueExW(m_key, u"RCDLL", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  // One byte short: ERROR_MORE_DATA, the size needed, and the buffer left alone.
  std::vector<BYTE> small(text.size() - 1, 0xCC);
  size = static_cast<DWORD>(small.size());
  // Cleared so that the check below proves the failing call still reports the type.
  type = 0;
  EXPECT_EQ(RegQueryValueExW(m_key, u"RCDLL", nullptr, &type, small.data(), &size),
            static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The 0xCC fill shows that not even a partial copy was made.
  EXPECT_EQ(small, std::vector<BYTE>(text.size() - 1, 0xCC));

  // A larger buffer: the bytes, and the size they took.
  std::vector<BYTE> large(text.size() + 8, 0xCC);
  size = static_cast<DWORD>(large.size());
  EXPECT_EQ(RegQueryValueExW(m_key, u"RCDLL", nullptr, nullptr, large.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, text.size());
  EXPECT_TRUE(std::equal(text.begin(), text.end(), large.begin()));
  // Index 36 is the first byte after the data; it must keep its fill although the buffer had room.
  EXPECT_EQ(large[text.size()], 0xCC);

  // Existence check with every out parameter null; data without a size is bad input.
  EXPECT_EQ(RegQueryValueExW(m_key, u"RCDLL", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(m_key, u"RCDLL", nullptr, nullptr, large.data(), nullptr),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegQueryValueExW(m_key, u"Missing", nullptr, nullptr, nullptr, &size),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryApi, NamesIgnoreCaseAndKeepTheirCreatedCase) {
  HKEY profile = nullptr;
  ASSERT_EQ(RegCreateKeyExW(m_key, u"P1", 0, nullptr, 0, 0, nullptr, &profile, nullptr), ERROR_SUCCESS);
  const DWORD one = 1;
  // This first write fixes the spelling "Enable" that the enumeration below has to return.
  ASSERT_EQ(RegSetValueExW(profile, u"Enable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_SUCCESS);
  RegCloseKey(profile);

  // The program reads the same keys as "SOFTWARE\..." and "Software\...".
  HKEY again = nullptr;
  // Each part of the path differs in case from the spelling it was created with.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\TARSK\\camera\\p1", 0, 0, &again), ERROR_SUCCESS);
  EXPECT_EQ(query(again, u"ENABLE").result, ERROR_SUCCESS);
  DWORD disposition = 0;
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tarsk\\Camera\\P1", 0, nullptr, 0, 0, nullptr,
                            &created, &disposition),
            ERROR_SUCCESS);
  // Creating under another spelling must open the existing key and not make a second one beside
  // it.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(created);

  // A rewrite under another spelling changes the data, not the stored name.
  const DWORD two = 2;
  ASSERT_EQ(RegSetValueExW(again, u"eNaBlE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
            ERROR_SUCCESS);
  char16_t name[32];
  // The length goes in as the buffer's capacity in characters and comes back as the name's length
  // without the terminator.
  DWORD length = 32;
  DWORD data = 0;
  DWORD size = 4;
  ASSERT_EQ(RegEnumValueW(again, 0, name, &length, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"Enable");
  EXPECT_EQ(data, 2u);
  // No second item exists, so the rewrite did not add a value under the new spelling.
  EXPECT_EQ(RegEnumValueW(again, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            static_cast<LONG>(ERROR_NO_MORE_ITEMS));
  RegCloseKey(again);

  // The earlier call replaced length with the length of "Enable", so the full capacity is set
  // again.
  length = 32;
  ASSERT_EQ(RegEnumKeyExW(m_key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"P1");
  // Beyond ASCII too (the card and language folder names are not all ASCII).
  HKEY accented = nullptr;
  ASSERT_EQ(RegCreateKeyExW(m_key, u"Vidéos", 0, nullptr, 0, 0, nullptr, &accented, nullptr), ERROR_SUCCESS);
  RegCloseKey(accented);
  EXPECT_EQ(RegOpenKeyExW(m_key, u"VIDÉOS", 0, 0, &accented), ERROR_SUCCESS);
  RegCloseKey(accented);
}

TEST_F(RegistryApi, DeleteKeyTakesTheSubtreeAndStaleHandlesSayDeleted) {
  HKEY deep = nullptr;
  // One call creates all three levels. The handle to the lowest one stays open so that it can be
  // tried after an ancestor is deleted.
  ASSERT_EQ(RegCreateKeyExW(m_key, u"Recparam\\AVISmall\\Extra", 0, nullptr, 0, 0, nullptr, &deep, nullptr),
            ERROR_SUCCESS);
  const DWORD rate = 20;
  ASSERT_EQ(RegSetValueExW(deep, u"FrameRate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&rate), 4),
            ERROR_SUCCESS);
  HKEY sibling = nullptr;
  // The name begins with "Recparam" but is a separate key; a deletion that matched by bare text
  // prefix would wrongly take it too.
  ASSERT_EQ(RegCreateKeyExW(m_key, u"RecparamKept", 0, nullptr, 0, 0, nullptr, &sibling, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sibling);

  // The key still has subkeys. Desktop Windows would refuse this call, while here the whole
  // subtree goes.
  ASSERT_EQ(RegDeleteKeyW(m_key, u"Recparam"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(m_key, u"Recparam\\AVISmall", 0, 0, &gone),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(gone, nullptr);
  EXPECT_EQ(RegOpenKeyExW(m_key, u"RecparamKept", 0, 0, &sibling), ERROR_SUCCESS);
  RegCloseKey(sibling);

  // The open handle outlives its key: every use reports the deletion, nothing is recreated.
  EXPECT_EQ(query(deep, u"FrameRate").result, static_cast<LONG>(ERROR_KEY_DELETED));
  EXPECT_EQ(RegSetValueExW(deep, u"FrameRate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&rate), 4),
            static_cast<LONG>(ERROR_KEY_DELETED));
  HKEY child = nullptr;
  // Creating below a deleted key must fail, not bring the missing parents back.
  EXPECT_EQ(RegCreateKeyExW(deep, u"Child", 0, nullptr, 0, 0, nullptr, &child, nullptr),
            static_cast<LONG>(ERROR_KEY_DELETED));
  EXPECT_EQ(RegFlushKey(deep), static_cast<LONG>(ERROR_KEY_DELETED));
  // Deleting the key does not release the handle; it still has to be closed, and closing it
  // succeeds.
  EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);

  // Not finding the key again also confirms that none of the calls through the stale handle
  // recreated it.
  EXPECT_EQ(RegDeleteKeyW(m_key, u"Recparam"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // An empty name does not stand for m_key itself; it is refused just as null is.
  EXPECT_EQ(RegDeleteKeyW(m_key, u""), static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegDeleteKeyW(m_key, nullptr), static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryApi, BadHandlesPathsAndNamesAreRefused) {
  HKEY out = nullptr;
  // A single trailing separator is tolerated, while a leading or doubled one makes the path
  // invalid.
  const struct {
    const char16_t* path;
    LONG expected;
  } paths[] = {
      {u"\\Leading", static_cast<LONG>(ERROR_BAD_PATHNAME)},
      {u"Double\\\\Separator", static_cast<LONG>(ERROR_BAD_PATHNAME)},
      {u"Trailing\\", ERROR_SUCCESS},
  };
  for (const auto& p : paths) {
    EXPECT_EQ(RegCreateKeyExW(m_key, p.path, 0, nullptr, 0, 0, nullptr, &out, nullptr), p.expected);
    if (p.expected == ERROR_SUCCESS) {
      RegCloseKey(out);
    }
  }
  // One character over the limit; the value name below is tested in the same way.
  const std::u16string tooLong(REG_MAX_KEY_NAME + 1, u'k');
  EXPECT_EQ(RegCreateKeyExW(m_key, tooLong.c_str(), 0, nullptr, 0, 0, nullptr, &out, nullptr),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  const std::u16string longName(REG_MAX_VALUE_NAME + 1, u'v');
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(m_key, longName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  // 0xD800 is the first half of a surrogate pair with no second half, so the text is not valid
  // UTF-16. The error differs from those for bad separators and excessive length.
  const char16_t loneSurrogate[] = {u'a', 0xD800, 0};
  EXPECT_EQ(RegCreateKeyExW(m_key, loneSurrogate, 0, nullptr, 0, 0, nullptr, &out, nullptr),
            static_cast<LONG>(ERROR_INVALID_NAME));

  HKEY never = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7777));
  EXPECT_EQ(RegOpenKeyExW(never, u"x", 0, 0, &out), static_cast<LONG>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(query(never, u"x").result, static_cast<LONG>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"x", 0, 0, nullptr),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // predefined keys stay open

  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, 0, &out), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(out), ERROR_SUCCESS);
  // The first close ended the handle, and no other was opened in between, so the same value must
  // now be unknown.
  EXPECT_EQ(RegCloseKey(out), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryApi, EnumerationOrderAndKeyInfo) {
  // The names separate possible orderings. Comparing raw character codes would put "common" last,
  // and comparing numbers would put "P2" before "P10"; the expected order does neither.
  for (const char16_t* name : {u"P10", u"common", u"P2", u"Captparam"}) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(m_key, name, 0, nullptr, 0, 0, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // The empty name is the key's default value and is enumerated like the others, with length 0.
  // Each value stores its own name as text, giving 10, 12 and 2 bytes.
  for (const char16_t* name : {u"Zeta", u"Alpha", u""}) {
    const std::vector<BYTE> text = bytesOf(name, true);
    ASSERT_EQ(RegSetValueExW(m_key, name, 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())),
              ERROR_SUCCESS);
  }

  // Keys by name without regard to case; values in the order they were made.
  std::vector<std::u16string> keys;
  char16_t name[64];
  DWORD length = 0;
  // Indexes run from 0 without gaps, and the loop ends at ERROR_NO_MORE_ITEMS; another error
  // leaves the test through the assertion.
  for (DWORD i = 0;; ++i) {
    length = 64;
    const LONG r = RegEnumKeyExW(m_key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) {
      break;
    }
    ASSERT_EQ(r, ERROR_SUCCESS);
    keys.emplace_back(name, length);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Captparam", u"common", u"P10", u"P2"}));
  std::vector<std::u16string> values;
  for (DWORD i = 0;; ++i) {
    // Each call overwrites length, so it is reset every round. Otherwise the 4 left by "Zeta"
    // would be too small for "Alpha", which needs 6 places.
    length = 64;
    const LONG r = RegEnumValueW(m_key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) {
      break;
    }
    ASSERT_EQ(r, ERROR_SUCCESS);
    values.emplace_back(name, length);
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"Zeta", u"Alpha", u""}));

  // A name buffer without room for the terminator is too small.
  length = 3;
  // Index 2 is "P10" in the sorted order: three characters need four places.
  EXPECT_EQ(RegEnumKeyExW(m_key, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
            static_cast<LONG>(ERROR_MORE_DATA));
  length = 4;
  EXPECT_EQ(RegEnumKeyExW(m_key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The returned length leaves out the terminator that the capacity passed in had to include.
  EXPECT_EQ(length, 3u);
  // Data that does not fit, with the name fitting.
  BYTE data[4];
  DWORD size = sizeof data;
  length = 64;
  // Index 1 is "Alpha", whose six UTF-16 units take 12 bytes against the 4 available. The name
  // length counts characters, but the data size counts bytes.
  EXPECT_EQ(RegEnumValueW(m_key, 1, name, &length, nullptr, nullptr, data, &size),
            static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 12u);

  DWORD subKeys = 0, maxSubKey = 0, count = 0, maxName = 0, maxData = 0;
  // The longest lengths can come from different entries. Name lengths are characters without a
  // terminator, while the data length is bytes as stored.
  ASSERT_EQ(RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &count,
                             &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 4u);
  EXPECT_EQ(maxSubKey, 9u);  // "Captparam"
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 12u);  // "Alpha" with its terminator
}

TEST_F(RegistryApi, OneCallHelpers) {
  // The fixture made this key only under HKEY_LOCAL_MACHINE, so the helper must work here without
  // the test creating the key first.
  EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Tarsk\\Camera", u"DeActivate", 1), S_OK);
  DWORD value = 0;
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Tarsk\\Camera", u"DeActivate", &value), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Tarsk\\Camera", u"Missing", &value)));
  EXPECT_TRUE(FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Nowhere", u"DeActivate", &value)));

  EXPECT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\Common", u"RCDLL",
                              u"CameraRC_grey.dll"),
            S_OK);
  char16_t text[32];
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\Common", u"RCDLL", text, 32),
            S_OK);
  EXPECT_EQ(std::u16string(text), u"CameraRC_grey.dll");
  // 17 characters need 18 places; a DWORD is not a text and a text is not a DWORD.
  EXPECT_TRUE(
      FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\Common", u"RCDLL", text, 17)));
  // The buffer still held the full name from the previous read, so the failing call itself must
  // have emptied it; no cut-off text is left.
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\Common", u"RCDLL", text, 18),
            S_OK);
  EXPECT_TRUE(
      FAILED(RegistryGetString(HKEY_CURRENT_USER, u"Software\\Tarsk\\Camera", u"DeActivate", text, 32)));
  EXPECT_TRUE(
      FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\Common", u"RCDLL", &value)));
}

TEST(RegistryFile, PersistsAcrossReopenAndIsOwnerOnly) {
  TempDevice device;
  ASSERT_TRUE(device.ok());
  // The bytes not listed are zero. Zeros from the second byte on mean that any handling as
  // terminated text would lose data.
  const BYTE block[172] = {0x14, 0, 0, 0, 5};
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\P2", u"Enable", 1), S_OK);
  HKEY prefs = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tarsk\\Camera\\4.08\\Preferences", 0, nullptr, 0,
                            0, nullptr, &prefs, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(prefs, u"Values", 0, REG_BINARY, block, sizeof block), ERROR_SUCCESS);
  RegCloseKey(prefs);

  const std::filesystem::path file = platform::registryFile();
  EXPECT_EQ(file, device.root() / "registry.db");
  // Closing the registry means that the values checked below have to come from the file and not
  // from memory.
  platform::shutdownRegistry();
  // A handle of the closed registry means nothing to the reopened one.
  EXPECT_EQ(RegFlushKey(prefs), static_cast<LONG>(ERROR_INVALID_HANDLE));

  // The second path names a file this test does not create, and opening must succeed all the same.
  ASSERT_EQ(platform::initRegistryAt(file, device.root() / "no-defaults.reg"), ERROR_SUCCESS);
  DWORD enable = 0;
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Camera\\P2", u"Enable", &enable), S_OK);
  EXPECT_EQ(enable, 1u);
  // The old handle ended with the closed registry, so the key has to be opened again before it is
  // read.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tarsk\\Camera\\4.08\\Preferences", 0, 0, &prefs),
            ERROR_SUCCESS);
  const Stored s = query(prefs, u"Values");
  RegCloseKey(prefs);
  EXPECT_EQ(s.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(s.data, std::vector<BYTE>(block, block + sizeof block));

  // The suffixes are those of SQLite's write-ahead log and shared-memory files; the empty one is
  // the database itself.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::filesystem::path f = file.string() + suffix;
    struct stat info {};
    if (::stat(f.c_str(), &info) != 0) {
      continue;  // the companions exist only while the file is open
    }
    SCOPED_TRACE(f.string());
    // The mask drops the file type bits from the mode; 0600 is read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

}  // namespace

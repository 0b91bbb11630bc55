// A registry file that cannot be used is kept aside as it was, and a fresh registry from the default
// device configuration takes its place, with one notice for the user.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/linux/registry/registry_service.h"
#include "platform/registry.h"
#include "support/temp_device.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kMineKey = u"Software\\SetAsideTest";

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::optional<DWORD> ReadDword(HKEY root, const char16_t* key, const char16_t* name) {
  DWORD value = 0;
  if (FAILED(RegistryGetDWORD(root, key, name, &value))) return std::nullopt;
  return value;
}

// The entries of folder whose names start with prefix.
std::vector<fs::path> EntriesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

struct BrokenCase {
  const char* name;
  // Breaks the registry file (a real one with a value of the user's in it, closed).
  std::function<void(const fs::path& db)> breakFile;
  bool needsNonRoot = false;  // permissions do not stop root
};

std::ostream& operator<<(std::ostream& os, const BrokenCase& c) {
  return os << c.name;
}

class RegistrySetAside : public ::testing::TestWithParam<BrokenCase> {
 protected:
  fs::path Defaults() const { return TempDevice::resourceFolder() / "registry" / "default.reg"; }
  fs::path Db() const { return m_device.root() / "registry.db"; }

  TempDevice m_device{true};
};

TEST_P(RegistrySetAside, TheBrokenFileIsKeptAndAFreshRegistryStartsFromTheDefaults) {
  const BrokenCase& c = GetParam();
  if (c.needsNonRoot && geteuid() == 0) GTEST_SKIP() << "file permissions do not stop root";
  ASSERT_TRUE(m_device.ok());
  ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_CURRENT_USER, kMineKey, u"Mine", 7)));
  platform::shutdownRegistry();
  ASSERT_FALSE(fs::exists(Db().string() + "-wal"));
  c.breakFile(Db());
  const bool wasFolder = fs::is_directory(Db());
  const std::string broken = wasFolder ? std::string() : ReadBytes(Db());
  const uintmax_t brokenSize = wasFolder ? 0 : fs::file_size(Db());

  ASSERT_EQ(platform::initRegistryAt(Db(), Defaults()), ERROR_SUCCESS);

  // Kept under a name that says what it is, byte for byte.
  const std::vector<fs::path> aside = EntriesStartingWith(m_device.root(), "registry.db.corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  if (wasFolder) {
    EXPECT_TRUE(fs::exists(aside[0] / "inside.txt"));
  } else {
    EXPECT_EQ(fs::file_size(aside[0]), brokenSize);
    EXPECT_EQ(ReadBytes(aside[0]), broken);
  }
  // A fresh registry with the defaults and nothing of the old one.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Camera", u"SensorType"), 0x1004u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kMineKey, u"Mine"), std::nullopt);
  // One notice, naming the kept file.
  EXPECT_EQ(platform::takeRegistrySetAsideNotices(), std::vector<std::string>{aside[0].filename().string()});
  EXPECT_TRUE(platform::takeRegistrySetAsideNotices().empty());
  // The fresh registry keeps what is written to it, and is not set aside again.
  ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_CURRENT_USER, kMineKey, u"Mine", 8)));
  platform::shutdownRegistry();
  ASSERT_EQ(platform::initRegistryAt(Db(), Defaults()), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kMineKey, u"Mine"), 8u);
  EXPECT_EQ(EntriesStartingWith(m_device.root(), "registry.db.corrupt-").size(), 1u);
  EXPECT_TRUE(platform::takeRegistrySetAsideNotices().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegistrySetAside,
    ::testing::Values(
        BrokenCase{.name = "Garbage",
                   .breakFile = [](const fs::path& db) { WriteBytes(db, std::string(4096, 'x')); }},
        BrokenCase{.name = "Empty", .breakFile = [](const fs::path& db) { WriteBytes(db, ""); }},
        BrokenCase{.name = "Truncated",
                   .breakFile =
                       [](const fs::path& db) {
                         const std::string bytes = ReadBytes(db);
                         ASSERT_GT(bytes.size(), 3u * 4096) << "too small a registry to cut";
                         WriteBytes(db, bytes.substr(0, bytes.size() / 2));
                       }},
        // The header survives; every page after the first is overwritten.
        BrokenCase{.name = "Corrupt",
                   .breakFile =
                       [](const fs::path& db) {
                         std::string bytes = ReadBytes(db);
                         ASSERT_GT(bytes.size(), 4096u);
                         for (size_t i = 4096; i < bytes.size(); ++i)
                           bytes[i] = static_cast<char>(0xA5 ^ (i & 0x3F));
                         WriteBytes(db, bytes);
                       }},
        BrokenCase{.name = "Unreadable",
                   .breakFile = [](const fs::path& db) { fs::permissions(db, fs::perms::none); },
                   .needsNonRoot = true},
        BrokenCase{.name = "FolderInItsPlace",
                   .breakFile =
                       [](const fs::path& db) {
                         fs::remove(db);
                         fs::create_directory(db);
                         WriteBytes(db / "inside.txt", "mine");
                       }}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// A file that is only busy (another process holds its write lock past the wait) is no broken
// file: the open fails and the file stays where it is, untouched.
TEST(RegistrySetAsideBusy, ALockedRegistryIsNotSetAside) {
  TempDevice device(true);
  ASSERT_TRUE(device.ok());
  platform::shutdownRegistry();
  const fs::path db = device.root() / "registry.db";
  const std::string before = ReadBytes(db);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(platform::initRegistryAt(db, TempDevice::resourceFolder() / "registry" / "default.reg"),
            ERROR_SUCCESS);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(EntriesStartingWith(device.root(), "registry.db.corrupt-").empty());
  EXPECT_EQ(ReadBytes(db), before);
  EXPECT_TRUE(platform::takeRegistrySetAsideNotices().empty());
}

}  // namespace

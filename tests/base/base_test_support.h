// Shared set-up of the foundation tests: a resource pack with test strings, and a fresh device.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "platform/windef.h"
#include "support/temp_device.h"

// Strings only the test pack holds (the real table keeps its ids below 60000).
inline constexpr UINT kIdsTestLong = 60000;       // 600 characters
inline constexpr UINT kIdsTest255 = 60001;        // exactly 255 characters: may look cut to a loader
inline constexpr UINT kIdsTest256 = 60002;        // exactly 256 characters
inline constexpr UINT kIdsTestFormat = 60003;     // "%s has %d pictures"
inline constexpr UINT kIdsTestBoxFormat = 60004;  // "Box %d"
inline constexpr UINT kIdsTestMissing = 60999;    // in no table

// A deterministic text of n characters (letters and digits, no escapes needed).
inline std::u16string PatternText(size_t n, char16_t seed = u'a') {
  static constexpr char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::u16string text;
  for (size_t i = 0; i < n; ++i) text += kAlphabet[(static_cast<size_t>(seed) + i * 7) % 62];
  return text;
}

inline std::string ToAscii(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

// Points CAMERA_RESOURCES at a copy of the built string table with the test strings added, and
// CAMERA_DEVICE at a scratch folder, so no test ever touches the user's own device.
class BaseTestEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    std::random_device rd;
    m_root = std::filesystem::temp_directory_path() /
             ("camera-base-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_root / "pack" / "strings");
    std::filesystem::create_directories(m_root / "device");
    const std::filesystem::path realStrings = TempDevice::resourceFolder() / "strings" / "0409.txt";
    std::ofstream table(m_root / "pack" / "strings" / "0409.txt", std::ios::binary);
    if (std::ifstream real(realStrings, std::ios::binary); real) table << real.rdbuf() << "\n";
    table << kIdsTestLong << "\t" << ToAscii(PatternText(600)) << "\n";
    table << kIdsTest255 << "\t" << ToAscii(PatternText(255, u'b')) << "\n";
    table << kIdsTest256 << "\t" << ToAscii(PatternText(256, u'c')) << "\n";
    table << kIdsTestFormat << "\t%s has %d pictures\n";
    table << kIdsTestBoxFormat << "\tBox %d\n";
    table.close();
    ::setenv("CAMERA_RESOURCES", (m_root / "pack").c_str(), 1);
    ::setenv("CAMERA_DEVICE", (m_root / "device").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

 private:
  std::filesystem::path m_root;
};

inline testing::Environment* const g_baseTestEnvironment =
    testing::AddGlobalTestEnvironment(new BaseTestEnvironment);

// A test on a fresh temporary device (file system and registry).
class BaseDeviceTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_device.ok()); }
  TempDevice m_device;
};

// The camera's stored preferences block ("Values"), read and patched through camera-registry the
// way a user's earlier session would have left it. Offsets follow the block's 172-byte layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

class StoredPreferences {
 public:
  static constexpr size_t kSize = 172;
  static constexpr size_t kJpegQuality = 99;  // chJpegQuality, one byte
  static constexpr size_t kImageFileNumber = 104;
  static constexpr size_t kCaptureFlags = 132;  // dwCaptureFlags: storage index in bits 0-2

  static constexpr const char* kKey = "HKCU\\Software\\Tarsk\\Camera\\4.08\\Preferences";
  static constexpr const char* kStringsKey = "HKCU\\Software\\Tarsk\\Camera\\4.08\\Strings";

  // The block as the program last saved it; nullopt when there is none or it is not 172 bytes.
  static std::optional<StoredPreferences> Read(const std::filesystem::path& registryTool,
                                               const std::map<std::string, std::string>& env) {
    const ProcessResult r = RunProcess(registryTool, {"get", kKey, "Values"}, env);
    if (r.exitCode != 0) return std::nullopt;
    StoredPreferences block;
    unsigned value = 0;
    int consumed = 0;
    for (const char* p = r.output.c_str(); std::sscanf(p, "%2x%n", &value, &consumed) == 1; p += consumed) {
      block.m_bytes.push_back(static_cast<uint8_t>(value));
      if (p[consumed] != ',') break;
      ++consumed;
    }
    if (block.m_bytes.size() != kSize) return std::nullopt;
    return block;
  }

  bool Write(const std::filesystem::path& registryTool, const std::map<std::string, std::string>& env) const {
    std::string hex;
    char cell[4];
    for (size_t i = 0; i < m_bytes.size(); ++i) {
      std::snprintf(cell, sizeof cell, i ? ",%02x" : "%02x", m_bytes[i]);
      hex += cell;
    }
    return RunProcess(registryTool, {"set", kKey, "Values", "binary", hex}, env).exitCode == 0;
  }

  char JpegQuality() const { return static_cast<char>(m_bytes[kJpegQuality]); }
  void SetJpegQuality(char chQuality) { m_bytes[kJpegQuality] = static_cast<uint8_t>(chQuality); }
  int32_t ImageFileNumber() const { return static_cast<int32_t>(U32(kImageFileNumber)); }
  int StorageIndex() const { return static_cast<int>(U32(kCaptureFlags) & 7u); }
  void SetStorageIndex(int nIndex) {
    SetU32(kCaptureFlags, (U32(kCaptureFlags) & ~7u) | (static_cast<uint32_t>(nIndex) & 7u));
  }

 private:
  uint32_t U32(size_t at) const {
    return static_cast<uint32_t>(m_bytes[at]) | static_cast<uint32_t>(m_bytes[at + 1]) << 8 |
           static_cast<uint32_t>(m_bytes[at + 2]) << 16 | static_cast<uint32_t>(m_bytes[at + 3]) << 24;
  }
  void SetU32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  std::vector<uint8_t> m_bytes;
};

// A fresh simulated device in a temporary folder for one test, removed again afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/linux/kernel/device.h"
#include "platform/linux/registry/registry_service.h"

class TempDevice {
 public:
  // withDefaults: import the default device configuration of the resource pack into the registry.
  explicit TempDevice(bool withDefaults = false) {
    std::random_device rd;
    m_root = std::filesystem::temp_directory_path() / ("camera-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_root);
    platform::setDeviceFolder(m_root);
    std::filesystem::path defaults;
    if (withDefaults) defaults = resourceFolder() / "registry" / "default.reg";
    else defaults = m_root / "no-defaults.reg";
    m_ok = platform::initRegistryAt(m_root / "registry.db", defaults) == 0;
  }
  ~TempDevice() {
    platform::shutdownRegistry();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  const std::filesystem::path& root() const { return m_root; }
  std::filesystem::path fs() const { return m_root / "fs"; }
  bool ok() const { return m_ok; }

  // The test programs live beside the tools and the resource pack (build/bin); the environment
  // may point elsewhere.
  static std::filesystem::path binFolder() {
    const char* env = std::getenv("CAMERA_BIN");
    if (env && *env) return env;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  }
  static std::filesystem::path resourceFolder() {
    const char* env = std::getenv("CAMERA_RESOURCES");
    if (env && *env) return env;
    return binFolder() / "resources";
  }

 private:
  std::filesystem::path m_root;
  bool m_ok = false;
};

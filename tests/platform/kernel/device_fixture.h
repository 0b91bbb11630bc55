// A fresh temporary device for each test of the kernel.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/kernel/device.h"

// Gives each test a newly made temporary folder as the device's storage and removes it afterwards.
// SetUp must run before the path helpers, since they build on the folder it stores. Tests use
// those helpers to prepare or inspect files directly on the host, past the device's file
// functions.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "camera-kernel-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_device = pattern;
    platform::setDeviceFolder(m_device);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_device, ec);
  }

  // The host path below the device's fs/ folder.
  [[nodiscard]] std::filesystem::path hostPath(const std::string& relative) const {
    return m_device / "fs" / relative;
  }

  void writeHostFile(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories(hostPath(relative).parent_path());
    std::ofstream(hostPath(relative), std::ios::binary) << content;
  }

  [[nodiscard]] std::string readHostFile(const std::string& relative) const {
    std::ifstream in(hostPath(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path m_device;
};

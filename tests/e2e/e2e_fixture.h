// A fresh device folder for the real programs, with helpers to run them and read what they left.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/registry_path.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/registry/registry_service.h"
#include "support/process.h"
#include "support/temp_device.h"

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    m_dir = std::filesystem::temp_directory_path() / ("camera-e2e-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_dir);
    m_env = {{"CAMERA_DEVICE", m_dir.string()},
             {"CAMERA_DISPLAY", "headless"},
             {"CAMERA_RESOURCES", TempDevice::resourceFolder().string()}};
  }
  void TearDown() override {
    m_children.clear();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  // Opens the device's registry in this process (importing the defaults on a new device), for
  // preparing or checking values while no program of the device runs.
  class RegistrySession {
   public:
    explicit RegistrySession(const std::filesystem::path& dir) {
      platform::setDeviceFolder(dir);
      m_ok = platform::initRegistryAt(dir / "registry.db",
                                      TempDevice::resourceFolder() / "registry" / "default.reg") == 0;
    }
    ~RegistrySession() { platform::shutdownRegistry(); }
    bool ok() const { return m_ok; }

   private:
    bool m_ok = false;
  };

  // Lets the camera turn its screen with the sliding keyboard (before it starts).
  void AllowOsdTurn() {
    RegistrySession registry(m_dir);
    ASSERT_TRUE(registry.ok());
    ASSERT_TRUE(RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\General\\ChangeOsdOrientation", 1, HKEY_LOCAL_MACHINE));
  }

  std::filesystem::path Program(const std::string& name) const { return TempDevice::binFolder() / name; }

  ChildProcess& StartCamera(const std::vector<std::string>& args = {}) {
    m_children.push_back(std::make_unique<ChildProcess>(Program("camera"), args, m_env));
    return *m_children.back();
  }
  ProcessResult RunCamera(const std::vector<std::string>& args = {}) { return RunProcess(Program("camera"), args, m_env); }
  ProcessResult Device(const std::vector<std::string>& args) { return RunProcess(Program("camera-device"), args, m_env); }
  // The camera started on this device, once its window exists and it is idle.
  ChildProcess& StartAndWaitIdle(const std::vector<std::string>& args = {}) {
    ChildProcess& camera = StartCamera(args);
    EXPECT_TRUE(WaitForMainWindow()) << camera.output();
    EXPECT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
    return camera;
  }
  // Waits until the trace holds text; false after nSeconds of real time.
  bool WaitTrace(const std::string& text, int nSeconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (TraceHas(text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  // One press of the camera key, and the program idle again.
  void Shoot() {
    ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
    ASSERT_EQ(Device({"idle", "--timeout", "40000"}).exitCode, 0) << Trace();
  }
  void Close(ChildProcess& camera) {
    ASSERT_EQ(Device({"close"}).exitCode, 0);
    EXPECT_EQ(camera.wait(std::chrono::seconds(30)), 0) << camera.output();
  }
  // Every JPEG file below root (names matched without case).
  static std::vector<std::filesystem::path> Pictures(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
      std::string ext = entry.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (entry.is_regular_file() && ext == ".jpg") found.push_back(entry.path());
    }
    return found;
  }
  // camera-registry on this device; its exit code.
  int Registry(const std::vector<std::string>& args) {
    return RunProcess(Program("camera-registry"), args, m_env).exitCode;
  }
  // No review screen after a shot (read on the first start): the review would take the next camera
  // key press for leaving it.
  void TurnReviewOff() {
    ASSERT_EQ(Registry({"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\General", "EnableActionScreen", "dword", "0"}), 0);
  }

  std::string PowerState() { return Device({"power", "state"}).output; }

  bool WaitForMainWindow() {
    return Device({"wait-window", "ZOCSP20_Main", "--timeout", "30000"}).exitCode == 0;
  }

  std::string Trace() const {
    std::ifstream in(m_dir / "trace.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool TraceHas(const std::string& text) const { return Trace().find(text) != std::string::npos; }

  std::filesystem::path m_dir;
  std::map<std::string, std::string> m_env;
  std::vector<std::unique_ptr<ChildProcess>> m_children;
};

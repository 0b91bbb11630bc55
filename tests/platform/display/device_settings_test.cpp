// The settings files of the simulated hardware and their device-control command.
#include "platform/linux/display/device_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/linux/display/display.h"
#include "platform/registry.h"
#include "support/temp_device.h"

namespace {

// Checks a per-device key and value store kept as a text file in the device's state folder, and
// the two layers above it. The simcam command writes the store, and cameraSettingForDriver reads
// it before falling back to a registry or environment value. Each test creates its TempDevice
// first, because the settings file lives inside that device's folder.
TEST(DeviceSettings, KeepsValuesInTheDeviceFolder) {
  TempDevice device;
  platform::DeviceSettings settings("test-settings");
  EXPECT_FALSE(settings.get("source"));
  ASSERT_TRUE(settings.set("source", "/tmp/a picture.png"));
  ASSERT_TRUE(settings.set("fps", "12"));
  ASSERT_TRUE(settings.set("source", "scene"));
  EXPECT_EQ(settings.get("source").value_or(""), "scene");
  // Another reader of the same file (another process of the device) sees the same.
  platform::DeviceSettings other("test-settings");
  EXPECT_EQ(other.get("fps").value_or(""), "12");
  ASSERT_TRUE(settings.clear("fps"));
  // The second object was created before the clear, so it sees the removal only by going back to
  // the file rather than trusting values it read earlier.
  EXPECT_FALSE(other.get("fps"));
  // Three sets leave one entry: the second source replaced the first, and fps was cleared.
  ASSERT_EQ(settings.list().size(), 1u);
  ASSERT_TRUE(settings.clearAll());
  EXPECT_TRUE(settings.list().empty());
}

TEST(DeviceSettings, RefusesBadKeysAndValuesAndSkipsBadLines) {
  TempDevice device;
  platform::DeviceSettings settings("test-settings");
  // A space ends the key and a newline ends the record in the file, so a key holding either could
  // not be read back as itself. Empty, upper-case and '=' keys are refused too.
  for (const char* key : {"", "Source", "a b", "a\nb", "x=y"}) {
    EXPECT_FALSE(settings.set(key, "1")) << key;
  }
  EXPECT_FALSE(settings.set("source", "two\nlines"));
  EXPECT_FALSE(settings.set("source", std::string(2000, 'x')));
  {
    // Written past set() to put lines in the file that it would refuse. The value is everything
    // after the first space, so "two words" stays whole. The enclosing block closes the stream,
    // which flushes the text before the reads below.
    std::ofstream file(device.root() / "state" / "test-settings");
    file << "good 1\nBad key 2\n\nalso-good two words\n";
  }
  EXPECT_EQ(settings.get("good").value_or(""), "1");
  EXPECT_EQ(settings.get("also-good").value_or(""), "two words");
  EXPECT_EQ(settings.list().size(), 2u);
}

TEST(DeviceSettings, TheSimcamCommandSetsWhatTheDriverReads) {
  TempDevice device;
  std::string reply;
  ASSERT_TRUE(platform::runDisplayCommand("simcam", {"set", "focus", "fail"}, reply)) << reply;
  EXPECT_EQ(platform::cameraSettingForDriver("focus").value_or(""), "fail");
  ASSERT_TRUE(platform::runDisplayCommand("simcam", {"get", "focus"}, reply));
  EXPECT_EQ(reply, "fail");
  ASSERT_TRUE(platform::runDisplayCommand("simcam", {"list"}, reply));
  // The list form gives "key value" with a newline per entry, while get replies with the bare
  // value.
  EXPECT_EQ(reply, "focus fail\n");
  ASSERT_TRUE(platform::runDisplayCommand("simcam", {"clear", "all"}, reply));
  EXPECT_FALSE(platform::cameraSettingForDriver("focus"));
  EXPECT_FALSE(platform::runDisplayCommand("simcam", {"set", "Bad Key", "1"}, reply));
  EXPECT_FALSE(platform::runDisplayCommand("simcam", {"frobnicate"}, reply));
  EXPECT_NE(reply.find("usage"), std::string::npos);
}

TEST(DeviceSettings, TheDriverFallsBackToTheRegistryAndTheEnvironment) {
  TempDevice device;
  EXPECT_FALSE(platform::cameraSettingForDriver("sensor-type")) << "no registry value";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Camera", 0, nullptr, 0, 0, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD type = 0x0004;
  ASSERT_EQ(
      RegSetValueExW(key, u"SensorType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type),
      ERROR_SUCCESS);
  RegCloseKey(key);
  // The registry number comes back as decimal text, whereas a stored setting is returned as it was
  // typed, so readers of this value meet both "4" and "0x1004".
  EXPECT_EQ(platform::cameraSettingForDriver("sensor-type").value_or(""), "4");
  ASSERT_TRUE(platform::cameraSettings().set("sensor-type", "0x1004"));
  EXPECT_EQ(platform::cameraSettingForDriver("sensor-type").value_or(""), "0x1004") << "the setting wins";

  // No source setting is stored on this device, so the lookup gets as far as the environment. The
  // variable belongs to the whole process and is removed again for the tests that follow.
  setenv("CAMERA_CAMERA_SOURCE", "/tmp/clip.mp4", 1);
  EXPECT_EQ(platform::cameraSettingForDriver("source").value_or(""), "/tmp/clip.mp4");
  unsetenv("CAMERA_CAMERA_SOURCE");
  EXPECT_FALSE(platform::cameraSettingForDriver("source"));
}

}  // namespace

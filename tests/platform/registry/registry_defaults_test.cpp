// The default device configuration: imported on a device's first start, a two-camera device with ten
// capture-mode profiles.
#include <random>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/linux/kernel/device.h"
#include "platform/linux/registry/registry_service.h"
#include "platform/registry.h"
#include "support/temp_device.h"

namespace {

// Reads the imported configuration back through the registry API and checks that its values agree
// with each other. The two readers turn any failed read into nullopt, so a missing value fails a
// comparison instead of passing as zero or empty text. Both tests end up in expectDevice, which
// checks the camera driver and folder values and then hands over to expectTenProfiles. One test
// imports the file explicitly, the other lets the first registry call on an empty device folder do
// it. The registry is shared by the whole process, so the second test shuts it down before
// switching folders.
std::optional<DWORD> readDword(const char16_t* key, const char16_t* name) {
  DWORD value = 0;
  if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, key, name, &value))) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::u16string> readString(const char16_t* key, const char16_t* name) {
  char16_t text[300];
  if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, key, name, text, 300))) {
    return std::nullopt;
  }
  return std::u16string(text);
}

struct PixelSize {
  int width;
  int height;
};

// The picture size behind a capture-size code, as the camera session defines it.
std::optional<PixelSize> pictureSize(DWORD captureType, bool video, DWORD code) {
  // Video and still codes are separate tables: 8 is a size only for video and 4 only for stills,
  // so the caller must say which kind of profile it is reading.
  if (video) {
    switch (code) {
      case 2:
        return PixelSize{128, 96};
      case 8:
        return PixelSize{176, 144};
      case 16:
        return PixelSize{320, 240};
      case 32:
        return PixelSize{352, 288};
      default:
        return std::nullopt;
    }
  }
  if (captureType == 3) {  // contact pictures are portrait
    switch (code) {
      case 16:
        return PixelSize{240, 320};
      case 64:
        return PixelSize{480, 640};
      // Every other code counts as the smallest portrait size, so for type 3 the has_value check
      // in expectTenProfiles cannot fail; only the fit against the sensor can.
      default:
        return PixelSize{120, 160};
    }
  }
  switch (code) {
    case 4:
      return PixelSize{160, 120};
    case 16:
      return PixelSize{320, 240};
    case 64:
      return PixelSize{640, 480};
    case 128:
      return PixelSize{1280, 960};
    case 512:
      return PixelSize{1600, 1200};
    case 1024:
      return PixelSize{2048, 1536};
    default:
      return std::nullopt;  // not a code a still profile keeps
  }
}

// A picture may lie in either orientation. For example 480x640 on a 640x480 sensor fails the first
// test because 640 > 480, but passes the second with its sides swapped.
bool fits(PixelSize picture, PixelSize sensor) {
  return (picture.width <= sensor.width && picture.height <= sensor.height) ||
         (picture.height <= sensor.width && picture.width <= sensor.height);
}

// Checks the profiles P1..P10 of the registry now open.
void expectTenProfiles() {
  constexpr PixelSize kMainSensor{2048, 1536};
  constexpr PixelSize kSecondSensor{640, 480};
  for (int n = 1; n <= 10; ++n) {
    const std::string number = std::to_string(n);
    // Widening the digits one by one works because decimal digits have the same codes in ASCII and
    // UTF-16.
    const std::u16string key = u"SOFTWARE\\Tarsk\\Camera\\P" + std::u16string(number.begin(), number.end());
    SCOPED_TRACE("P" + std::to_string(n));
    const DWORD type = n - 1;  // one profile per capture type, in type order
    // Types count from 0 and keys from 1, so the video profiles are P2, P5 and P10.
    const bool video = type == 1 || type == 4 || type == 9;
    EXPECT_EQ(readDword(key.c_str(), u"Enable"), 1u);
    EXPECT_EQ(readDword(key.c_str(), u"CaptureType"), type);
    auto name = readString(key.c_str(), u"Name");
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());

    // A missing value becomes 0, which fails the next check, since one of the two low bits must be
    // set there.
    const DWORD property = readDword(key.c_str(), u"Property").value_or(0);
    EXPECT_EQ(property & 0x3, video ? 0x2u : 0x1u);
    EXPECT_EQ((property & 0x20000) != 0, type == 4) << "only MMS video takes its limit from messaging";
    if (type == 0) {
      EXPECT_NE(property & 0x100, 0u) << "the photo profile offers the date stamp";
    }

    const DWORD format = readDword(key.c_str(), u"CaptureFormat").value_or(0);
    const DWORD formats = readDword(key.c_str(), u"EncodeFormat").value_or(0);
    // Both values are bit masks; if either is missing it reads as 0 and the intersection is empty,
    // so this fails too.
    EXPECT_NE(format & formats, 0u) << "the chosen format is one offered";
    if (video) {
      EXPECT_TRUE(format == 8 || format == 16 || format == 32 || format == 4096) << format;
      EXPECT_TRUE(readDword(key.c_str(), u"EnableRecLimit").has_value());
      EXPECT_TRUE(readDword(key.c_str(), u"RecLimitedType").has_value());
      EXPECT_TRUE(readDword(key.c_str(), u"RecLimitSize").has_value());
    } else {
      EXPECT_EQ(format, 2u);
    }

    // The second camera's size codes must be valid in every profile, but they are held against its
    // sensor only where property bit 0x800 is set.
    const struct {
      const char16_t* chosen;
      const char16_t* offered;
      PixelSize sensor;
      bool used;
    } cameras[] = {
        {u"MainCamCaptSize", u"MainCamSupportCaptSize", kMainSensor, true},
        {u"2ndCamCaptSize", u"2ndCamSupportCaptSize", kSecondSensor, (property & 0x800) != 0},
    };
    for (const auto& camera : cameras) {
      SCOPED_TRACE(
          std::string(camera.chosen, camera.chosen + std::char_traits<char16_t>::length(camera.chosen)));
      const auto chosen = readDword(key.c_str(), camera.chosen);
      const auto offered = readDword(key.c_str(), camera.offered);
      ASSERT_TRUE(chosen && offered);
      EXPECT_NE(*offered & *chosen, 0u) << "the chosen size is one offered";
      // Visits each offered bit from the lowest up. With 0x54 in a photo profile it checks 4, 16
      // and 64 and stops at 128. The test for 0 ends the loop when the shift drops the top bit,
      // which would otherwise never exceed an offer containing 0x80000000.
      for (DWORD bit = 1; bit != 0 && bit <= *offered; bit <<= 1) {
        if ((*offered & bit) == 0) {
          continue;
        }
        const auto size = pictureSize(type, video, bit);
        ASSERT_TRUE(size.has_value()) << "size code " << bit << " is not one this kind of profile keeps";
        if (camera.used) {
          EXPECT_TRUE(fits(*size, camera.sensor)) << "size code " << bit << " exceeds the sensor";
        }
      }
    }
  }
  EXPECT_FALSE(readDword(u"SOFTWARE\\Tarsk\\Camera\\P11", u"Enable").has_value());
}

void expectDevice() {
  const auto sensor = readDword(u"Drivers\\BuiltIn\\Camera", u"SensorType");
  ASSERT_TRUE(sensor.has_value());
  EXPECT_NE(*sensor & 0x1000, 0u) << "a second camera";
  // 0xFFFF also contains bit 0x1000 and would pass the check above, so it is excluded separately.
  EXPECT_NE(*sensor, 0xFFFFu);
  EXPECT_EQ(readString(u"SOFTWARE\\Tarsk\\Camera\\Common", u"RCDLL"), u"CameraRC_grey.dll");
  for (const char16_t* value : {u"SaveFolder_0409", u"GpsSaveFolder_0409"}) {
    const auto folder = readString(u"SOFTWARE\\Tarsk\\Camera\\Image", value);
    ASSERT_TRUE(folder.has_value());
    // The limit counts UTF-16 units, not bytes.
    EXPECT_LE(folder->size(), 20u);
  }
  const auto video = readString(u"SOFTWARE\\Tarsk\\Camera\\Video", u"SaveFolder_0409");
  ASSERT_TRUE(video.has_value());
  EXPECT_LE(video->size(), 20u);
  expectTenProfiles();
}

TEST(RegistryDefaults, TheDefaultFileImportsCleanly) {
  TempDevice device;
  ASSERT_TRUE(device.ok());
  std::string error;
  ASSERT_EQ(platform::importRegistryFile(TempDevice::resourceFolder() / "registry" / "default.reg", &error),
            ERROR_SUCCESS)
      << error;
  expectDevice();
}

TEST(RegistryDefaults, AFirstStartOfADeviceImportsThem) {
  std::random_device rd;
  // Two random numbers make a clash with a folder left by another run unlikely; the check for
  // registry.db below depends on a fresh folder.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("camera-test-first-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(root);
  platform::shutdownRegistry();
  platform::setDeviceFolder(root);
  ASSERT_FALSE(std::filesystem::exists(root / "registry.db"));

  // No explicit start: the first registry call opens the device and imports the defaults.
  expectDevice();
  EXPECT_TRUE(std::filesystem::exists(root / "registry.db"));

  // Only the first start: a changed value survives the next start.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Camera", u"SensorType", 0x4), S_OK);
  // Closing forces the next read to open the device again. The value 0x4 lacks bit 0x1000, which
  // the defaults must have, so a second import would show.
  platform::shutdownRegistry();
  EXPECT_EQ(readDword(u"Drivers\\BuiltIn\\Camera", u"SensorType"), 0x4u);

  platform::shutdownRegistry();
  // With an error_code, a failed cleanup does not throw and so cannot fail the test.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace

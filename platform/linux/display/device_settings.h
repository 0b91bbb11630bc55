// Settings of the simulated hardware (camera faults and sources, display access), kept in the
// device folder so they can be set before a program starts and through device control while it runs.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// <device>/state/<name>: one "key value" line per setting. Keys are lower-case letters, digits and
// '-'; values are one line of at most kMaxSettingValue bytes. Read from the file at every get, so
// every process of the device sees a change at once.
class DeviceSettings {
 public:
  static constexpr size_t kMaxSettingValue = 1024;

  explicit DeviceSettings(std::string fileName) : m_fileName(std::move(fileName)) {}

  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;
  // False for a bad key or value, or when the file cannot be written.
  [[nodiscard]] bool set(std::string_view key, std::string_view value);
  [[nodiscard]] bool clear(std::string_view key);
  [[nodiscard]] bool clearAll();
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> list() const;

  [[nodiscard]] static bool validKey(std::string_view key);

 private:
  std::vector<std::pair<std::string, std::string>> readLocked() const;
  bool writeLocked(const std::vector<std::pair<std::string, std::string>>& entries) const;

  std::string m_fileName;
  mutable std::mutex m_mutex;
};

// "simcam": the simulated camera (see drivers/simcam/README.md).
DeviceSettings& cameraSettings();
// "display": which display-memory access methods the device offers (platform/linux/display/README.md).
DeviceSettings& displaySettings();

// A camera setting as the driver reads it: "sensor-type" falls back to the registry value
// HKLM\Drivers\BuiltIn\Camera\SensorType and "source" to CAMERA_CAMERA_SOURCE; "exif-make",
// "exif-model" (else the device's OEM text), "exif-version" ("0220" when HKLM
// Software\Tarsk\Camera\P9\Enable is set, else "0210") and "exif-color-space" are the device's EXIF
// configuration (HKLM SOFTWARE\TARSK\CAMERA\Captparam\ExifInfo).
[[nodiscard]] std::optional<std::string> cameraSettingForDriver(std::string_view key);

}  // namespace platform

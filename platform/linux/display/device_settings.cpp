// The settings files of the simulated hardware, written whole through a temporary file.
#include "platform/linux/display/device_settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/utf.h"
#include "platform/registry.h"
#include "platform/winuser.h"

namespace platform {
namespace {

// Keeps small key-value settings in text files and answers the camera driver's questions from
// them. Public calls take the object's mutex, then read the whole file through readLocked; a
// change edits that list and hands it to writeLocked, which replaces the file, so no settings are
// cached between calls. The key and value rules apply on both the way in and the way out, because
// the line format has no escaping. cameraSettingForDriver sits on top: a stored setting wins, and
// only for certain keys does it fall back to the environment, the registry or the system's OEM
// text.
bool validValue(std::string_view value) {
  return value.size() <= DeviceSettings::kMaxSettingValue && value.find('\n') == std::string_view::npos &&
         value.find('\r') == std::string_view::npos && value.find('\0') == std::string_view::npos;
}

}  // namespace

// Excluding the space is what lets readLocked split a line at its first space without ambiguity.
bool DeviceSettings::validKey(std::string_view key) {
  return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The caller must hold m_mutex. A file that cannot be opened yields an empty list, the same as a
// file with no settings.
std::vector<std::pair<std::string, std::string>> DeviceSettings::readLocked() const {
  std::vector<std::pair<std::string, std::string>> entries;
  std::ifstream file(deviceStateFolder() / m_fileName);
  std::string line;
  while (std::getline(file, line)) {
    // Only the first space separates, so a value may contain spaces: "source a b" gives key
    // "source" and value "a b". A line with no space becomes a key with an empty value.
    const size_t space = line.find(' ');
    std::string key = line.substr(0, space);
    std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    // A line someone wrote by hand that breaks the rules is skipped, not trusted.
    if (validKey(key) && validValue(value)) {
      entries.emplace_back(std::move(key), std::move(value));
    }
  }
  return entries;
}

// The caller must hold m_mutex. The list replaces the whole file, so lines that readLocked skipped
// disappear with the next change.
bool DeviceSettings::writeLocked(const std::vector<std::pair<std::string, std::string>>& entries) const {
  const std::filesystem::path path = deviceStateFolder() / m_fileName;
  const std::filesystem::path temp = path.string() + ".new";
  {
    // The inner block closes the stream before the rename. If writing fails, the function returns
    // early and the previous settings file stays as it was.
    std::ofstream file(temp, std::ios::trunc);
    for (const auto& [key, value] : entries) {
      file << key << ' ' << value << '\n';
    }
    if (!file.flush()) {
      return false;
    }
  }
  std::error_code ec;
  // The temporary file lies in the same folder, so the rename replaces the old file in one step
  // and a reader sees either the old or the new content.
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

std::optional<std::string> DeviceSettings::get(std::string_view key) const {
  std::lock_guard lock(m_mutex);
  // If a hand-edited file repeats a key, the first line wins here; set changes that same first
  // line, while clear removes all of them.
  for (auto& [k, v] : readLocked()) {
    if (k == key) {
      return v;
    }
  }
  return std::nullopt;
}

bool DeviceSettings::set(std::string_view key, std::string_view value) {
  if (!validKey(key) || !validValue(value)) {
    return false;
  }
  std::lock_guard lock(m_mutex);
  auto entries = readLocked();
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
  if (it != entries.end()) {
    it->second = value;
  } else {
    entries.emplace_back(key, value);
  }
  return writeLocked(entries);
}

// Clearing a key that is not stored still rewrites the file and succeeds.
bool DeviceSettings::clear(std::string_view key) {
  if (!validKey(key)) {
    return false;
  }
  std::lock_guard lock(m_mutex);
  auto entries = readLocked();
  std::erase_if(entries, [&](const auto& e) { return e.first == key; });
  return writeLocked(entries);
}

// Leaves an empty file in place rather than deleting it.
bool DeviceSettings::clearAll() {
  std::lock_guard lock(m_mutex);
  return writeLocked({});
}

std::vector<std::pair<std::string, std::string>> DeviceSettings::list() const {
  std::lock_guard lock(m_mutex);
  return readLocked();
}

// One object per process, built on first use, so callers in different threads share its mutex.
DeviceSettings& cameraSettings() {
  static DeviceSettings settings("simcam");
  return settings;
}

DeviceSettings& displaySettings() {
  static DeviceSettings settings("display");
  return settings;
}

namespace {

// A value of HKLM as the driver's EXIF writing reads it: a DWORD, or a string in UTF-8.
std::optional<DWORD> machineDword(const char16_t* keyPath, const char16_t* name) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  const LONG rc = RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
  RegCloseKey(hKey);
  // The type and size are checked as well, so a string or a shorter value counts as absent instead
  // of being read as a number.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) {
    return std::nullopt;
  }
  return data;
}

std::optional<std::string> machineString(const char16_t* keyPath, const char16_t* name) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  char16_t text[261] = {};
  DWORD type = 0;
  // One character less than the zero-filled buffer is offered: 260 of 261. The last one stays
  // zero, so the text ends even if the stored string has no terminator.
  DWORD size = sizeof text - sizeof(char16_t);
  const LONG rc = RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(hKey);
  if (rc != ERROR_SUCCESS || type != REG_SZ) {
    return std::nullopt;
  }
  return toUtf8(std::u16string_view(text));
}

constexpr const char16_t* kExifInfoKey = u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo";

}  // namespace

std::optional<std::string> cameraSettingForDriver(std::string_view key) {
  // A stored setting wins even when its value is empty; the fallbacks below run only when the key
  // is not in the file.
  if (auto value = cameraSettings().get(key)) {
    return value;
  }
  if (key == "source") {
    return environmentValue(EnvVar::kCameraSource);
  }
  if (key == "sensor-type") {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Camera", 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    const LONG rc =
        RegQueryValueExW(hKey, u"SensorType", nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) {
      return std::nullopt;
    }
    return std::to_string(data);
  }
  // The device's EXIF configuration, which the driver writes into its pictures as the program
  // writes it into its own.
  if (key == "exif-make") {
    return machineString(kExifInfoKey, u"Make");
  }
  if (key == "exif-model") {
    // An empty model in the registry counts as missing and leads on to the OEM text.
    if (auto model = machineString(kExifInfoKey, u"Model"); model && !model->empty()) {
      return model;
    }
    char16_t oem[256] = {};
    if (SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0)) {
      oem[255] = 0;
      return toUtf8(std::u16string_view(oem));
    }
    return std::nullopt;
  }
  if (key == "exif-version") {
    // A missing or non-DWORD Enable value gives the same answer as zero, so this key always has a
    // value.
    const auto enable = machineDword(u"Software\\Tarsk\\Camera\\P9", u"Enable");
    return std::string(enable && *enable != 0 ? "0220" : "0210");
  }
  if (key == "exif-color-space") {
    if (auto space = machineDword(kExifInfoKey, u"ColorSpace")) {
      return std::to_string(*space);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace platform

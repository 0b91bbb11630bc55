// The host services table lent to driver modules, and its exported accessor.
#include "platform/linux/display/sim_host_services.h"

#include <cstring>
#include <string>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/display/display_memory.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/control.h"

namespace platform {
namespace {

// Copies the text whole or not at all. The terminating zero needs room too, so a five-character
// text needs a capacity of 6; with 5 it returns -1 and leaves out untouched. The returned length
// leaves the zero out, so an empty text gives 0, not -1.
int copyOut(const std::string& text, char* out, uint32_t capacity) {
  if (out == nullptr || text.size() >= capacity) {
    return -1;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

int hostLockOverlay(SimFrameBuffer* out) {
  if (out == nullptr) {
    return 0;
  }
  DisplayMemory& display = DisplayMemory::instance();
  // Locked by hand, not by a guard, because the lock has to outlive this call: the module writes
  // through out->pixels until hostUnlockOverlay releases it.
  display.overlayMutex().lock();
  out->pixels = display.overlayPixels();
  out->width = kDisplayWidth;
  out->height = kDisplayHeight;
  out->strideBytes = kDisplayStrideBytes;
  return 1;
}

void hostUnlockOverlay(int changed) {
  DisplayMemory& display = DisplayMemory::instance();
  // The change is marked while the mutex is still held, before another thread can take the plane.
  if (changed != 0) {
    display.markChanged();
  }
  display.overlayMutex().unlock();
}

void hostSetOverlayArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  DisplayMemory& display = DisplayMemory::instance();
  // This is the mutex hostLockOverlay leaves held, so a module sets the area outside its lock and
  // unlock pair.
  std::lock_guard lock(display.overlayMutex());
  display.setOverlayAreaLocked(RECT{left, top, right, bottom});
}

void hostSetNamedEvent(const char16_t* name) {
  if (name != nullptr) {
    setNamedEvent(std::u16string_view(name));
  }
}

int hostReadSetting(const char* key, char* value, uint32_t capacity) {
  if (key == nullptr) {
    return -1;
  }
  auto setting = cameraSettingForDriver(key);
  // An unset setting and one too long for the buffer both come back as -1; the caller cannot tell
  // them apart.
  return setting ? copyOut(*setting, value, capacity) : -1;
}

void hostTrace(const char* line) {
  if (line != nullptr) {
    OutputDebugStringW(toUtf16(line).c_str());
  }
}

uint32_t hostTickCount() {
  return GetTickCount();
}

double hostClockSpeed() {
  return clockSpeed();
}

int hostDevicePathToHost(const char16_t* devicePath, char* hostPath, uint32_t capacity) {
  if (devicePath == nullptr) {
    return -1;
  }
  HostPath mapped = devicePathToHost(std::u16string_view(devicePath));
  return mapped.ok() ? copyOut(mapped.path.string(), hostPath, capacity) : -1;
}

void hostAddIdleCondition(int (*isIdle)()) {
  // The lambda keeps only the bare function pointer, so the module's code must stay loaded for as
  // long as the condition can be asked.
  if (isIdle != nullptr) addDeviceIdleCondition([isIdle] { return isIdle() != 0; });
}

void hostIdleChanged() {
  idleConditionChanged();
}

// Static storage keeps the table's address valid for modules that hold on to it. Designated
// initializers must follow the order of the fields in SimHostServices.
constexpr SimHostServices kServices = {
    .cbSize = sizeof(SimHostServices),
    .version = kSimHostServicesVersion,
    .lockOverlay = hostLockOverlay,
    .unlockOverlay = hostUnlockOverlay,
    .setOverlayArea = hostSetOverlayArea,
    .setNamedEvent = hostSetNamedEvent,
    .readSetting = hostReadSetting,
    .trace = hostTrace,
    .tickCount = hostTickCount,
    .clockSpeed = hostClockSpeed,
    .devicePathToHost = hostDevicePathToHost,
    .waveInOpen = waveInOpen,
    .waveInClose = waveInClose,
    .waveInPrepareHeader = waveInPrepareHeader,
    .waveInUnprepareHeader = waveInUnprepareHeader,
    .waveInAddBuffer = waveInAddBuffer,
    .waveInStart = waveInStart,
    .waveInStop = waveInStop,
    .waveInReset = waveInReset,
    .addIdleCondition = hostAddIdleCondition,
    .idleChanged = hostIdleChanged,
};

}  // namespace

const SimHostServices* simHostServices() {
  return &kServices;
}

}  // namespace platform

// Exported from the program (see drivers/simcam/CMakeLists.txt) for modules that were not attached.
extern "C" __attribute__((visibility("default"))) const SimHostServices* SimHost_GetServices() {
  // C linkage keeps the name unmangled, so a module can look it up by its plain name.
  return platform::simHostServices();
}

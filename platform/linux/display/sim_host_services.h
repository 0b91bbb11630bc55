// The services the simulated device lends to a loaded driver module (a plain C table, no platform link).
#pragma once

#include <cstdint>

#include "platform/mmsystem.h"

extern "C" {

inline constexpr uint32_t kSimHostServicesVersion = 2;

// The camera overlay plane as the driver sees it while it holds the lock. The display shows the
// overlay wherever display memory holds the OSD's colour key (0x0040 in 5-6-5) inside the overlay
// area, and display memory everywhere else; the program's pixels are never overwritten.
struct SimFrameBuffer {
  uint16_t* pixels;  // RGB 5-6-5, first pixel top-left, same geometry as display memory
  int32_t width;
  int32_t height;
  int32_t strideBytes;  // bytes from one row to the next
};

// Every function may be called from any thread of the module. Text is UTF-8 unless said otherwise.
struct SimHostServices {
  uint32_t cbSize;   // sizeof(SimHostServices)
  uint32_t version;  // kSimHostServicesVersion

  // Locks the overlay plane against the presenter; 1 and *out filled, or 0 when the device has no
  // display. Every successful lock is paired with unlockOverlay (changed: 1 when pixels were written).
  int (*lockOverlay)(SimFrameBuffer* out);
  void (*unlockOverlay)(int changed);
  // Where the overlay shows through the colour key (display pixels, end exclusive); an empty
  // rectangle hides it.
  void (*setOverlayArea)(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // Sets (creating when needed) the named event of the device, e.g. u"EVT_AF_LOCK".
  void (*setNamedEvent)(const char16_t* name);

  // A setting of the simulated camera (see drivers/simcam/README.md for the keys). Writes at most
  // capacity bytes including the terminating zero and returns the value's length, or -1 when the
  // setting is not set (or does not fit).
  int (*readSetting)(const char* key, char* value, uint32_t capacity);

  // One line to the device's trace log.
  void (*trace)(const char* line);

  // The platform clock: milliseconds, running CAMERA_CLOCK_SPEED times faster than the host's.
  uint32_t (*tickCount)();
  // The current speed factor (> 0), to turn a platform interval into host time for waits.
  double (*clockSpeed)();

  // Maps a device path ("\My Documents\a.png") to a host path; length or -1 (bad or outside path).
  int (*devicePathToHost)(const char16_t* devicePath, char* hostPath, uint32_t capacity);

  // The device's wave input, exactly as platform/mmsystem.h declares it: a recording that takes
  // its sound itself records from the same input the program would.
  MMRESULT (*waveInOpen)(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                         DWORD_PTR dwInstance, DWORD fdwOpen);
  MMRESULT (*waveInClose)(HWAVEIN hwi);
  MMRESULT (*waveInPrepareHeader)(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
  MMRESULT (*waveInUnprepareHeader)(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
  MMRESULT (*waveInAddBuffer)(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
  MMRESULT (*waveInStart)(HWAVEIN hwi);
  MMRESULT (*waveInStop)(HWAVEIN hwi);
  MMRESULT (*waveInReset)(HWAVEIN hwi);
  // The device's idle wait (`camera-device idle`) also waits until isIdle returns non-zero; it is
  // called from any thread. After something made it hold, the module calls idleChanged.
  void (*addIdleCondition)(int (*isIdle)());
  void (*idleChanged)();
};

// Optional export of a driver module: the kernel calls it right after loading the module, before
// any other export is used. Returns 1 when the module accepted the table. The table lives as long
// as the process.
using PFN_SimModule_Attach = int (*)(const SimHostServices* services);
inline constexpr const char* kSimModuleAttachExport = "SimModule_Attach";

}  // extern "C"

namespace platform {
// The table of this process, for the kernel's module loader.
const SimHostServices* simHostServices();
}  // namespace platform

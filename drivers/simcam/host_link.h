// The module's side of the host services: the attached table, with stand-ins while none is attached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/display/sim_host_services.h"

namespace simcam {

// Takes the host's table (SimModule_Attach). A table of an unknown version or size is refused.
bool attachHost(const SimHostServices* services);
// Resolves the host's table from the program when nothing attached it yet.
void ensureHost();

// Null-safe wrappers. Without a host: no settings, no display, traces dropped, a steady clock.
std::optional<std::string> hostSetting(const char* key);
std::optional<long> hostSettingNumber(const char* key);
void hostTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void hostSetEvent(const char16_t* name);
uint32_t hostTick();
double hostClockSpeed();
std::optional<std::string> hostPath(const std::u16string& devicePath);
// The host's table when it lends the wave input, else null.
const SimHostServices* hostWaveInput();
// Joins the device's idle wait: it also waits until isIdle returns non-zero (called from any
// thread); hostIdleChanged tells the waiter to look again. Nothing without a host.
void hostAddIdleCondition(int (*isIdle)());
void hostIdleChanged();

// The overlay plane while locked; unlocks when destroyed.
class OverlayLock {
 public:
  OverlayLock();
  ~OverlayLock();
  OverlayLock(const OverlayLock&) = delete;
  OverlayLock& operator=(const OverlayLock&) = delete;

  bool isValid() const { return m_locked; }
  const SimFrameBuffer& buffer() const { return m_buffer; }
  void markChanged() { m_changed = true; }

 private:
  SimFrameBuffer m_buffer{};
  bool m_locked = false;
  bool m_changed = false;
};

void hostSetOverlayArea(int32_t left, int32_t top, int32_t right, int32_t bottom);

}  // namespace simcam

// The attached host services, with stand-ins so the module also works without a host.
#include "drivers/simcam/host_link.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace simcam {
namespace {

// Holds one pointer to the host's service table and wraps its entries, so callers need not test
// for a missing host or entry. attachHost publishes the pointer, either called directly or through
// ensureHost, which finds the program's table by symbol. Each wrapper then loads it, tests the
// entry it needs and calls it or falls back. The table is used in place, not copied, so it must
// stay valid while the module runs.
std::atomic<const SimHostServices*> s_services{nullptr};

// The program exports this when it links the simulated device.
using GetServicesFn = const SimHostServices* (*)();
constexpr const char* kHostServicesSymbol = "SimHost_GetServices";

// The acquire pairs with the release in attachHost: a thread that sees the pointer also sees the
// table contents written before it was published.
const SimHostServices* services() {
  return s_services.load(std::memory_order_acquire);
}

}  // namespace

// A larger table is accepted, but a smaller one would have entries read past its end. The version
// must match exactly. A refusal leaves an earlier table in place.
bool attachHost(const SimHostServices* table) {
  if (table == nullptr || table->cbSize < sizeof(SimHostServices) ||
      table->version != kSimHostServicesVersion) {
    return false;
  }
  s_services.store(table, std::memory_order_release);
  return true;
}

void ensureHost() {
  if (services() != nullptr) {
    return;
  }
  // A missing symbol gives null and the module carries on with its fallbacks. A null table from fn
  // is refused by attachHost.
  if (auto fn = reinterpret_cast<GetServicesFn>(dlsym(RTLD_DEFAULT, kHostServicesSymbol))) {
    attachHost(fn());
  }
}

std::optional<std::string> hostSetting(const char* key) {
  const SimHostServices* s = services();
  if (s == nullptr || s->readSetting == nullptr) {
    return std::nullopt;
  }
  char buffer[4096];
  int n = s->readSetting(key, buffer, sizeof buffer);
  // n is used as the text's length, so it must lie inside the buffer: 4095 is accepted, while 4096
  // or a negative result counts as no setting.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
    return std::nullopt;
  }
  return std::string(buffer, static_cast<size_t>(n));
}

std::optional<long> hostSettingNumber(const char* key) {
  auto text = hostSetting(key);
  // An empty setting counts as unset and is not traced, unlike text that fails to parse.
  if (!text || text->empty()) {
    return std::nullopt;
  }
  char* end = nullptr;
  // Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8.
  long value = std::strtol(text->c_str(), &end, 0);
  // The whole text must be a number: "12ms" stops at 'm' and is ignored.
  if (end == text->c_str() || *end != '\0') {
    hostTrace("[SimCam] setting %s: \"%s\" is not a number, ignored", key, text->c_str());
    return std::nullopt;
  }
  return value;
}

void hostTrace(const char* format, ...) {
  const SimHostServices* s = services();
  if (s == nullptr || s->trace == nullptr) {
    return;
  }
  char line[1024];
  va_list args;
  va_start(args, format);
  // A longer message is cut to 1023 characters and still terminated.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  s->trace(line);
}

void hostSetEvent(const char16_t* name) {
  const SimHostServices* s = services();
  if (s != nullptr && s->setNamedEvent != nullptr) {
    s->setNamedEvent(name);
  }
}

uint32_t hostTick() {
  const SimHostServices* s = services();
  if (s != nullptr && s->tickCount != nullptr) {
    return s->tickCount();
  }
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Cut to 32 bits, the count wraps after about 49.7 days, so times should be compared by unsigned
  // difference.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

double hostClockSpeed() {
  const SimHostServices* s = services();
  double speed = (s != nullptr && s->clockSpeed != nullptr) ? s->clockSpeed() : 1.0;
  // Zero, negative and NaN speeds all fail this comparison and become 1.0.
  return speed > 0.0 ? speed : 1.0;
}

std::optional<std::string> hostPath(const std::u16string& devicePath) {
  const SimHostServices* s = services();
  if (s == nullptr || s->devicePathToHost == nullptr) {
    return std::nullopt;
  }
  char buffer[4096];
  int n = s->devicePathToHost(devicePath.c_str(), buffer, sizeof buffer);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
    return std::nullopt;
  }
  return std::string(buffer, static_cast<size_t>(n));
}

// All or nothing: a caller that gets the table may use any of the wave input entries tested here
// without checking it again.
const SimHostServices* hostWaveInput() {
  const SimHostServices* s = services();
  if (s == nullptr || s->waveInOpen == nullptr || s->waveInClose == nullptr || s->waveInPrepareHeader == nullptr ||
      s->waveInUnprepareHeader == nullptr || s->waveInAddBuffer == nullptr || s->waveInStart == nullptr ||
      s->waveInStop == nullptr || s->waveInReset == nullptr) {
    return nullptr;
  }
  return s;
}

void hostAddIdleCondition(int (*isIdle)()) {
  const SimHostServices* s = services();
  if (s != nullptr && s->addIdleCondition != nullptr) s->addIdleCondition(isIdle);
}

void hostIdleChanged() {
  const SimHostServices* s = services();
  if (s != nullptr && s->idleChanged != nullptr) s->idleChanged();
}

OverlayLock::OverlayLock() {
  const SimHostServices* s = services();
  if (s != nullptr && s->lockOverlay != nullptr && s->lockOverlay(&m_buffer) != 0) {
    // The stride must hold at least two bytes per pixel: a width of 320 needs 640.
    m_locked = m_buffer.pixels != nullptr && m_buffer.width > 0 && m_buffer.height > 0 &&
               m_buffer.strideBytes >= m_buffer.width * 2;
    if (!m_locked) {
      // The destructor unlocks only when m_locked is set, so a plane that was locked but cannot be
      // used has to be given back here.
      s->unlockOverlay(0);
    }
  }
}

OverlayLock::~OverlayLock() {
  if (m_locked) {
    // No null test is needed: m_locked implies that a table was attached, and attachHost never
    // stores null.
    services()->unlockOverlay(m_changed ? 1 : 0);
  }
}

void hostSetOverlayArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const SimHostServices* s = services();
  if (s != nullptr && s->setOverlayArea != nullptr) {
    s->setOverlayArea(left, top, right, bottom);
  }
}

}  // namespace simcam

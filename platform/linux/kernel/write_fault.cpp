// The storage's write fault, armed by device control: a file stops growing at a given size.
#include <signal.h>
#include <unistd.h>

#include <mutex>

#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/utf.h"

namespace platform {

namespace {

struct FaultTable {
  std::mutex mutex;
  WriteFaultState state;  // guarded by mutex
};

FaultTable& faultTable() {
  static FaultTable* t = new FaultTable();
  return *t;
}

}  // namespace

void armWriteFault(uint64_t bytes, WriteFault action) {
  FaultTable& t = faultTable();
  std::lock_guard lock(t.mutex);
  t.state = WriteFaultState{.armed = true, .bytes = bytes, .action = action};
}

void clearWriteFault() {
  FaultTable& t = faultTable();
  std::lock_guard lock(t.mutex);
  t.state.armed = false;
}

WriteFaultState writeFaultState() {
  FaultTable& t = faultTable();
  std::lock_guard lock(t.mutex);
  return t.state;
}

std::optional<WriteFaultHit> takeWriteFault(uint64_t written, DWORD wanted) {
  FaultTable& t = faultTable();
  std::lock_guard lock(t.mutex);
  if (!t.state.armed || wanted == 0 || written + wanted <= t.state.bytes) return std::nullopt;
  t.state.armed = false;
  const uint64_t left = t.state.bytes > written ? t.state.bytes - written : 0;
  return WriteFaultHit{.allowedBytes = static_cast<DWORD>(left), .kill = t.state.action == WriteFault::kKill};
}

void fireWriteFault(const WriteFaultHit& hit, std::u16string_view name, uint64_t written) {
  std::u16string text = u"write fault: \"" + std::u16string(name) + u"\" stopped after " +
                        toUtf16(std::to_string(written)) + u" bytes";
  if (hit.kill) text += u"; the process ends";
  traceKernel(text);
  if (hit.kill) {
    // As a crash or a power loss would: no exit handlers, no flushing, nothing closed in order.
    kill(getpid(), SIGKILL);
    _exit(137);
  }
}

}  // namespace platform

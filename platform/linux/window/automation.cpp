// The idle hook of platform/automation.h on the device-control server's idle wait.
#include "platform/automation.h"

#include "platform/linux/window/control.h"

void RegisterIdleCondition(IDLECONDITIONPROC pfnCondition) {
  if (!pfnCondition) return;
  platform::addIdleCondition([pfnCondition] { return pfnCondition() != FALSE; });
}

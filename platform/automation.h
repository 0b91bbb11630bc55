// What the device's scripts and tests may wait for beyond the message queues: the program's own
// idle condition, e.g. "no shot under way".
#pragma once

#include "platform/windef.h"

// TRUE when the program has nothing of its own under way. Runs on each thread that owns windows
// whenever it is about to wait for messages, so it reads the program's state on its own thread
// without locks; it must be fast and must not call message functions.
using IDLECONDITIONPROC = BOOL (*)();

// Adds a condition to the device's idle wait (`camera-device idle`). Callable from any thread.
void RegisterIdleCondition(IDLECONDITIONPROC pfnCondition);

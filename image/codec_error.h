// Raising and protected regions for the image codec, on the error frames of the foundation.
#pragma once

#include "base/error.h"
#include "platform/windef.h"

// Raises a new error (message id and four detail numbers) to the thread's innermost error frame.
// Returns false, which is reached only when the thread has no frame: callers return it at once so
// that nothing goes on with the state that failed.
bool RaiseCodecError(DWORD dwMessage, DWORD dwDetail1, DWORD dwDetail2, DWORD dwDetail3, DWORD dwDetail4);

// Runs body (returning bool) as a protected region. On an error raised in it, runs cleanup and
// raises the error again to the outer frame; a false result also runs cleanup. Returns whether the
// body succeeded.
template <typename Body, typename Cleanup>
bool RunProtected(Body&& body, Cleanup&& cleanup) {
  bool bOk = false;
  CErrorFrame frame;
  if (frame.Run([&] { bOk = body(); })) {
    if (!bOk) cleanup();
    return bOk;
  }
  cleanup();
  RaiseError();
  return false;
}

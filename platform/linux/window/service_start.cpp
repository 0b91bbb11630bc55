// The window service's share of a program's start: stale entries of ended processes, the window
// table and the socket server.
#include "platform/linux/window/service_start.h"

#include <cstring>

#include "platform/linux/kernel/device.h"
#include "platform/linux/window/ipc.h"
#include "platform/linux/window/window_table.h"

namespace platform::win {
namespace {

std::string describe(int error) {
  return error != 0 ? std::strerror(error) : "unknown error";
}

}  // namespace

bool openWindowService(std::string* failure) {
  int error = 0;
  if (!window_table::dropEndedProcesses(&error)) {
    if (failure) {
      *failure = "the window table in " + deviceRunFolder().string() + " cannot be opened (" +
                 describe(error) + ")";
    }
    return false;
  }
  (void)ipc::removeStaleSockets();
  if (!ipc::ensureServer(&error)) {
    if (failure) {
      *failure = "cannot listen on " + ipc::socketPath(window_table::selfPid()).string() + " (" +
                 describe(error) + ")";
    }
    return false;
  }
  return true;
}

}  // namespace platform::win

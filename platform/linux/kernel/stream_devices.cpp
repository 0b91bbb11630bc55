// The table of stream devices and DeviceIoControl on their handles.
#include "platform/linux/kernel/stream_devices.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fileapi.h"
#include "platform/linux/kernel/handles.h"

namespace platform {
namespace {

class StreamDeviceObject final : public KernelObject {
 public:
  explicit StreamDeviceObject(StreamDeviceControl control) : m_control(std::move(control)) {}
  [[nodiscard]] std::string_view kind() const override { return "stream device"; }
  [[nodiscard]] const StreamDeviceControl& control() const { return m_control; }

 private:
  StreamDeviceControl m_control;
};

struct DeviceTable {
  std::mutex mutex;
  std::map<std::u16string, StreamDeviceControl> devices;  // keyed by the upper-case name
};

DeviceTable& table() {
  static auto* t = new DeviceTable();  // outlives every thread that may still open a device
  return *t;
}

std::u16string key(std::u16string_view name) {
  std::u16string k(name);
  for (char16_t& c : k) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return k;
}

}  // namespace

void registerStreamDevice(std::u16string_view name, StreamDeviceControl control) {
  DeviceTable& t = table();
  std::lock_guard lock(t.mutex);
  t.devices[key(name)] = std::move(control);
}

HANDLE openStreamDevice(std::u16string_view name) {
  StreamDeviceControl control;
  {
    DeviceTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.devices.find(key(name));
    if (it == t.devices.end()) return nullptr;
    control = it->second;
  }
  HANDLE h = insertHandle(std::make_shared<StreamDeviceObject>(std::move(control)));
  return h ? h : INVALID_HANDLE_VALUE;
}

}  // namespace platform

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                     DWORD nOutBufSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
  if (lpBytesReturned) *lpBytesReturned = 0;
  auto device = platform::lookupHandleAs<platform::StreamDeviceObject>(hDevice);
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (lpOverlapped || (nInBufSize && !lpInBuf) || (nOutBufSize && !lpOutBuf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD returned = 0;
  const BOOL ok = device->control()(dwIoControlCode, lpInBuf, nInBufSize, lpOutBuf, nOutBufSize, &returned);
  if (lpBytesReturned) *lpBytesReturned = returned;
  return ok;
}

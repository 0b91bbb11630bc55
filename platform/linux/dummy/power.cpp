// The simulated device's power manager: notification queues, power requirements, battery status.
#include "platform/power.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/dummy/device_state.h"
#include "platform/linux/kernel/utf.h"

namespace platform {
namespace {

// Battery figures of the simulated pack (a 1200 mAh lithium-ion cell).
constexpr DWORD kFullLifeSeconds = 5 * 3600;
// The reported voltage runs in a straight line between full and empty by charge: at 50 percent it
// is 3400 + 800 * 50 / 100 = 3800.
constexpr DWORD kFullVoltageMv = 4200;
constexpr DWORD kEmptyVoltageMv = 3400;
// Both limits are inclusive: 20 percent reads as low and 5 as critical, while 21 still reads as
// high.
constexpr int kLowPercent = 20;
constexpr int kCriticalPercent = 5;

struct Notification {
  // Opened by RequestPowerNotifications and owned by this entry until StopPowerNotifications takes
  // it out and closes it.
  HANDLE writeEnd = nullptr;
  // Mask of message kinds; a record is sent to this queue when its message shares a bit with the
  // mask.
  DWORD flags = 0;
};

struct Requirement {
  std::u16string device;
  CEDEVICE_POWER_STATE state = D0;
};

struct PowerState {
  // Guards every field below. It is not recursive, so helpers that take a PowerState& rely on the
  // caller's lock and must not take it again.
  std::mutex mutex;
  // Recorded for the snapshot; nothing here refuses work while it is set.
  bool suspended = false;
  bool acOnline = false;
  int batteryPercent = 100;
  uint32_t idleResets = 0;
  // One counter serves both maps and stays within 1 to kTokenMask, so a handle never carries token
  // 0.
  uintptr_t nextToken = 1;
  std::map<uintptr_t, Notification> notifications;
  std::map<uintptr_t, Requirement> requirements;
};

PowerState& powerState() {
  // Never destroyed: queues and requirements may be released from static destructors.
  static PowerState* state = new PowerState;
  return *state;
}

// Handles are tokens in a range no kernel object uses; they are never dereferenced.
constexpr uintptr_t kNotificationTag = 0x7E100000;
// The low 20 bits of both tags are clear, so a token can be ORed in and masked out again:
// requirement token 5 becomes 0x7E200005.
constexpr uintptr_t kRequirementTag = 0x7E200000;
constexpr uintptr_t kTokenMask = 0x000FFFFF;

HANDLE makeHandle(uintptr_t tag, uintptr_t token) {
  return reinterpret_cast<HANDLE>(tag | (token & kTokenMask));
}

// Checks the form of a handle and not whether it is still registered, so callers must look the
// token up as well. A null handle or one of the other kind fails and leaves *token untouched.
bool tokenOf(HANDLE h, uintptr_t tag, uintptr_t* token) {
  const auto value = reinterpret_cast<uintptr_t>(h);
  if ((value & ~kTokenMask) != tag) return false;
  *token = value & kTokenMask;
  return true;
}

uintptr_t takeToken(PowerState& s) {
  const uintptr_t token = s.nextToken;
  // Wraps to 1 and skips 0: 0xFFFFE is followed by 0xFFFFF, and 0xFFFFF % 0xFFFFF + 1 gives 1.
  s.nextToken = s.nextToken % kTokenMask + 1;
  return token;
}

// A record as the queue carries it: little-endian fields, no padding.
class RecordWriter {
 public:
  void u32(DWORD v) {
    // Lowest byte first, whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) u8(static_cast<BYTE>(v >> (8 * i)));
  }
  void u8(BYTE v) {
    if (m_size < m_bytes.size())
      m_bytes[m_size] = v;
    else
      m_overflow = true;
    // Counts bytes that did not fit too, so size() is a usable length only while ok() holds.
    ++m_size;
  }
  void text(std::u16string_view s) {
    for (char16_t c : s) {
      u8(static_cast<BYTE>(c));
      u8(static_cast<BYTE>(c >> 8));
    }
    // The terminating zero character counts towards the size, so the text "on" takes 6 bytes.
    u8(0);
    u8(0);
  }
  [[nodiscard]] bool ok() const { return !m_overflow; }
  [[nodiscard]] DWORD size() const { return static_cast<DWORD>(m_size); }
  BYTE* data() { return m_bytes.data(); }

 private:
  std::array<BYTE, POWER_BROADCAST_MAX_SIZE> m_bytes{};
  size_t m_size = 0;
  bool m_overflow = false;
};

BYTE batteryFlag(const PowerState& s) {
  // Critical must be tested first, because a charge of 5 or less also meets the low limit.
  BYTE flag = s.batteryPercent <= kCriticalPercent ? BATTERY_FLAG_CRITICAL
              : s.batteryPercent <= kLowPercent    ? BATTERY_FLAG_LOW
                                                   : BATTERY_FLAG_HIGH;
  // A full battery on AC power reports no charging flag.
  if (s.acOnline && s.batteryPercent < 100) flag |= BATTERY_FLAG_CHARGING;
  return flag;
}

DWORD batteryLifeSeconds(const PowerState& s) {
  // One percent is worth 18000 / 100 = 180 seconds, so 50 percent gives 9000. On AC power there is
  // no discharge to estimate.
  return s.acOnline ? BATTERY_LIFE_UNKNOWN : kFullLifeSeconds / 100 * static_cast<DWORD>(s.batteryPercent);
}

// Writes one record into every queue that asked for its kind. Called with the state locked; the
// writes do not wait, so a full queue loses the record as on the device.
int deliverLocked(PowerState& s, DWORD message, DWORD flags, RecordWriter& payload) {
  RecordWriter record;
  record.u32(message);
  record.u32(flags);
  // The length covers the payload alone, not the 12 header bytes: the "on" transition states 6 and
  // is 18 bytes long in the queue.
  record.u32(payload.size());
  for (DWORD i = 0; i < payload.size(); ++i) record.u8(payload.data()[i]);
  if (!record.ok()) return 0;  // cannot happen: every payload is bounded by the largest record
  int delivered = 0;
  for (auto& [token, n] : s.notifications) {
    if (!(n.flags & message)) continue;
    // A queue that cannot take the record does not stop delivery to the others; it is just left
    // out of the count.
    if (WriteMsgQueue(n.writeEnd, record.data(), record.size(), 0, 0)) {
      ++delivered;
    } else {
      NKDbgPrintfW(u"[Power] notification 0x%x lost: WriteMsgQueue failed %u", message, GetLastError());
    }
  }
  return delivered;
}

// Requires the state lock. The state flag travels in the header and the name in the payload.
int deliverTransition(PowerState& s, DWORD stateFlag, std::u16string_view name) {
  RecordWriter payload;
  payload.text(name);
  return deliverLocked(s, PBT_TRANSITION, stateFlag, payload);
}

// Sends two kinds of record and adds up both counts, so a queue that asked for both is counted
// twice.
int deliverStatusChange(PowerState& s) {
  RecordWriter none;
  int delivered = deliverLocked(s, PBT_POWERSTATUSCHANGE, 0, none);
  RecordWriter info;
  // The receiver reads these bytes as a structure, so the order and width of the writes must
  // follow its fields. Five 4-byte and five 1-byte values make 25 bytes before the padding.
  info.u32(3);  // dwNumLevels: high, low, critical
  info.u32(batteryLifeSeconds(s));
  info.u32(kFullLifeSeconds);
  info.u32(BATTERY_LIFE_UNKNOWN);
  info.u32(BATTERY_LIFE_UNKNOWN);
  info.u8(s.acOnline ? AC_LINE_ONLINE : AC_LINE_OFFLINE);
  info.u8(batteryFlag(s));
  info.u8(static_cast<BYTE>(s.batteryPercent));
  info.u8(BATTERY_FLAG_NO_BATTERY);
  info.u8(BATTERY_PERCENTAGE_UNKNOWN);
  // The structure's tail padding travels too, so Length is sizeof(POWER_BROADCAST_POWER_INFO).
  while (info.size() < sizeof(POWER_BROADCAST_POWER_INFO)) info.u8(0);
  delivered += deliverLocked(s, PBT_POWERINFOCHANGE, 0, info);
  return delivered;
}

}  // namespace

PowerSnapshot powerSnapshot() {
  PowerState& s = powerState();
  // Held for the whole copy, so the figures in one snapshot belong to the same moment.
  std::lock_guard lock(s.mutex);
  PowerSnapshot snap;
  snap.suspended = s.suspended;
  snap.acOnline = s.acOnline;
  snap.batteryPercent = s.batteryPercent;
  snap.charging = s.acOnline && s.batteryPercent < 100;
  for (const auto& [token, r] : s.requirements) {
    // Names are compared without regard to case, and a requirement for this device counts whatever
    // its power state.
    if (equalsNoCase(r.device, u"BKL1:")) snap.backlightHeld = true;
    snap.requirements.push_back(toUtf8(r.device) + " D" + std::to_string(static_cast<int>(r.state)));
  }
  snap.notificationCount = static_cast<int>(s.notifications.size());
  snap.idleResets = s.idleResets;
  return snap;
}

// Returns the number of queues that took the record. Suspending twice sends the record twice, as
// the old value is not compared.
int simulateSuspend() {
  PowerState& s = powerState();
  std::lock_guard lock(s.mutex);
  s.suspended = true;
  NKDbgPrintfW(u"[Power] suspend");
  return deliverTransition(s, POWER_STATE_SUSPEND, u"suspend");
}

int simulateResume() {
  PowerState& s = powerState();
  std::lock_guard lock(s.mutex);
  s.suspended = false;
  NKDbgPrintfW(u"[Power] resume");
  RecordWriter none;
  // The resume record goes out before the transition to "on", so a queue that asked for both reads
  // them in that order.
  int delivered = deliverLocked(s, PBT_RESUME, 0, none);
  delivered += deliverTransition(s, POWER_STATE_ON, u"on");
  return delivered;
}

bool simulateBattery(int percent, int* delivered) {
  // Rejected before anything changes, so *delivered keeps its old value. The range also lets the
  // percentage fit a BYTE in the records.
  if (percent < 0 || percent > 100) return false;
  PowerState& s = powerState();
  std::lock_guard lock(s.mutex);
  s.batteryPercent = percent;
  NKDbgPrintfW(u"[Power] battery %d%%", percent);
  const int n = deliverStatusChange(s);
  if (delivered) *delivered = n;
  return true;
}

int simulateAcLine(bool online) {
  PowerState& s = powerState();
  std::lock_guard lock(s.mutex);
  s.acOnline = online;
  NKDbgPrintfW(u"[Power] AC line %s", online ? u"on" : u"off");
  // The AC line affects the charging flag and the remaining life, so a change is announced with
  // the same two records as a battery change.
  return deliverStatusChange(s);
}

}  // namespace platform

using platform::powerState;

HANDLE RequestPowerNotifications(HANDLE hMsgQ, DWORD Flags) {
  if (!hMsgQ || Flags == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MSGQUEUEOPTIONS options{};
  options.dwSize = sizeof(options);
  options.bReadAccess = FALSE;
  // Delivery writes through this separate handle. It is opened before the lock is taken, and a
  // failure leaves nothing registered.
  HANDLE writeEnd = OpenMsgQueue(GetCurrentProcess(), hMsgQ, &options);
  if (!writeEnd) {
    NKDbgPrintfW(u"[Power] RequestPowerNotifications: not a message queue (%u)", GetLastError());
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto& s = powerState();
  std::lock_guard lock(s.mutex);
  const uintptr_t token = platform::takeToken(s);
  s.notifications[token] = platform::Notification{writeEnd, Flags};
  return platform::makeHandle(platform::kNotificationTag, token);
}

// Returns its error code instead of setting the last error. A second stop with the same handle
// fails because its entry is gone.
DWORD StopPowerNotifications(HANDLE h) {
  auto& s = powerState();
  HANDLE writeEnd = nullptr;
  {
    std::lock_guard lock(s.mutex);
    uintptr_t token = 0;
    if (!platform::tokenOf(h, platform::kNotificationTag, &token)) return ERROR_INVALID_PARAMETER;
    auto it = s.notifications.find(token);
    if (it == s.notifications.end()) return ERROR_INVALID_PARAMETER;
    writeEnd = it->second.writeEnd;
    s.notifications.erase(it);
  }
  // Deliveries hold the lock while they use a write end, so once the entry is erased none can
  // still be using this handle.
  CloseMsgQueue(writeEnd);
  return ERROR_SUCCESS;
}

HANDLE SetPowerRequirement(PVOID pvDevice, CEDEVICE_POWER_STATE DeviceState, ULONG DeviceFlags,
                           PVOID /*pvSystemState*/, ULONG /*StateFlags*/) {
  // Devices are accepted by name alone, which is what allows the cast of pvDevice to a string
  // below.
  if (!pvDevice || !(DeviceFlags & POWER_NAME) || DeviceState < D0 || DeviceState > D4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string device(static_cast<const char16_t*>(pvDevice));
  if (device.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& s = powerState();
  std::lock_guard lock(s.mutex);
  const uintptr_t token = platform::takeToken(s);
  NKDbgPrintfW(u"[Power] requirement %s D%d", device.c_str(), static_cast<int>(DeviceState));
  // Moves the name away, so the log line has to come first. Asking twice for one device makes two
  // requirements, each with its own handle to release.
  s.requirements[token] = platform::Requirement{std::move(device), DeviceState};
  return platform::makeHandle(platform::kRequirementTag, token);
}

DWORD ReleasePowerRequirement(HANDLE hPowerReq) {
  auto& s = powerState();
  std::lock_guard lock(s.mutex);
  uintptr_t token = 0;
  if (!platform::tokenOf(hPowerReq, platform::kRequirementTag, &token)) return ERROR_INVALID_PARAMETER;
  auto it = s.requirements.find(token);
  if (it == s.requirements.end()) return ERROR_INVALID_PARAMETER;
  // Logged before the erase, which destroys the name.
  NKDbgPrintfW(u"[Power] requirement %s released", it->second.device.c_str());
  s.requirements.erase(it);
  return ERROR_SUCCESS;
}

DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 pSystemPowerStatusEx2, DWORD dwLen, BOOL /*fUpdate*/) {
  if (!pSystemPowerStatusEx2 || dwLen == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEM_POWER_STATUS_EX2 status{};
  {
    auto& s = powerState();
    std::lock_guard lock(s.mutex);
    status.ACLineStatus = s.acOnline ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
    status.BatteryFlag = platform::batteryFlag(s);
    status.BatteryLifePercent = static_cast<BYTE>(s.batteryPercent);
    status.BatteryLifeTime = platform::batteryLifeSeconds(s);
    status.BatteryFullLifeTime = platform::kFullLifeSeconds;
    status.BackupBatteryFlag = BATTERY_FLAG_NO_BATTERY;
    status.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    status.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    status.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    // Multiplies before dividing to keep the precision: 55 percent gives 3400 + 800 * 55 / 100 =
    // 3840.
    status.BatteryVoltage =
        platform::kEmptyVoltageMv +
        (platform::kFullVoltageMv - platform::kEmptyVoltageMv) * static_cast<DWORD>(s.batteryPercent) / 100;
    // Positive on AC power and negative while the battery drains.
    status.BatteryCurrent = s.acOnline ? 500 : -150;
    status.BatteryAverageCurrent = status.BatteryCurrent;
    status.BatteryAverageInterval = 10000;
    status.BatteryTemperature = 250;
    status.BatteryChemistry = BATTERY_CHEMISTRY_LION;
  }
  // A shorter buffer receives just the leading fields, and a longer one is left untouched past the
  // structure. The return value tells the caller how many bytes are valid.
  const DWORD n = dwLen < sizeof(status) ? dwLen : static_cast<DWORD>(sizeof(status));
  std::memcpy(pSystemPowerStatusEx2, &status, n);
  return n;
}

void SystemIdleTimerReset() {
  auto& s = powerState();
  std::lock_guard lock(s.mutex);
  // Has no effect on the power state; the count is there for the snapshot to report.
  ++s.idleResets;
}

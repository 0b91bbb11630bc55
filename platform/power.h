// Power manager: power notifications into message queues, device power requirements (the
// backlight "BKL1:"), the battery and AC-line status and the idle timer.
#pragma once

#include <cstddef>

#include "platform/windef.h"

using PVOID = void*;

// ---- Notification kinds (RequestPowerNotifications Flags, POWER_BROADCAST Message) ----

inline constexpr DWORD PBT_TRANSITION = 0x00000001;         // the system power state changed
inline constexpr DWORD PBT_RESUME = 0x00000002;             // the device woke from suspend
inline constexpr DWORD PBT_POWERSTATUSCHANGE = 0x00000004;  // AC line or battery status changed
inline constexpr DWORD PBT_POWERINFOCHANGE = 0x00000008;    // battery figures changed
inline constexpr DWORD POWER_NOTIFY_ALL = 0xFFFFFFFF;

// ---- System power state flags (POWER_BROADCAST Flags of a PBT_TRANSITION) ----

inline constexpr DWORD POWER_STATE_ON = 0x00010000;
inline constexpr DWORD POWER_STATE_OFF = 0x00020000;
inline constexpr DWORD POWER_STATE_CRITICAL = 0x00040000;
inline constexpr DWORD POWER_STATE_BOOT = 0x00080000;
inline constexpr DWORD POWER_STATE_IDLE = 0x00100000;
inline constexpr DWORD POWER_STATE_SUSPEND = 0x00200000;
inline constexpr DWORD POWER_STATE_UNATTENDED = 0x00400000;
inline constexpr DWORD POWER_STATE_RESET = 0x00800000;
inline constexpr DWORD POWER_STATE_USERIDLE = 0x01000000;
inline constexpr DWORD POWER_STATE_BACKLIGHTON = 0x02000000;
inline constexpr DWORD POWER_STATE_PASSWORD = 0x10000000;

// SetPowerRequirement DeviceFlags: pvDevice is a device name such as u"BKL1:".
inline constexpr ULONG POWER_NAME = 0x00000001;
inline constexpr ULONG POWER_FORCE = 0x00001000;

// The record the power manager writes into a notification queue. SystemPowerState holds Length
// bytes: for PBT_TRANSITION the state's name with its terminator (u"on", u"suspend"), for
// PBT_POWERINFOCHANGE a POWER_BROADCAST_POWER_INFO, nothing for the other kinds.
struct POWER_BROADCAST {
  DWORD Message;
  DWORD Flags;
  DWORD Length;
  WCHAR SystemPowerState[1];
};
using PPOWER_BROADCAST = POWER_BROADCAST*;
static_assert(offsetof(POWER_BROADCAST, SystemPowerState) == 12);

struct POWER_BROADCAST_POWER_INFO {
  DWORD dwNumLevels;
  DWORD dwBatteryLifeTime;
  DWORD dwBatteryFullLifeTime;
  DWORD dwBackupBatteryLifeTime;
  DWORD dwBackupBatteryFullLifeTime;
  BYTE bACLineStatus;
  BYTE bBatteryFlag;
  BYTE bBatteryLifePercent;
  BYTE bBackupBatteryFlag;
  BYTE bBackupBatteryLifePercent;
};
using PPOWER_BROADCAST_POWER_INFO = POWER_BROADCAST_POWER_INFO*;
static_assert(offsetof(POWER_BROADCAST_POWER_INFO, bBackupBatteryLifePercent) == 24);
static_assert(sizeof(POWER_BROADCAST_POWER_INFO) == 28);

// The largest record the power manager writes (a PBT_POWERINFOCHANGE).
inline constexpr DWORD POWER_BROADCAST_MAX_SIZE =
    offsetof(POWER_BROADCAST, SystemPowerState) + sizeof(POWER_BROADCAST_POWER_INFO);

// Takes a write end of the read queue hMsgQ (a handle from CreateMsgQueueW, this process) and
// writes there, without waiting, every record whose Message is among Flags. A record that does
// not fit (queue full, or larger than the queue's cbMaxMessage) is dropped with a trace. Returns
// the notification handle, or NULL with ERROR_INVALID_PARAMETER (null queue, Flags 0) or
// ERROR_INVALID_HANDLE (not a message queue). Any thread.
HANDLE RequestPowerNotifications(HANDLE hMsgQ, DWORD Flags);
// Ends the notifications and closes the write end (the queue then breaks once drained unless it
// allows broken queues). ERROR_SUCCESS or ERROR_INVALID_PARAMETER for an unknown handle.
DWORD StopPowerNotifications(HANDLE h);

enum CEDEVICE_POWER_STATE : int {
  PwrDeviceUnspecified = -1,
  D0 = 0,  // full on
  D1 = 1,  // low on
  D2 = 2,  // standby
  D3 = 3,  // sleep
  D4 = 4,  // off
  PwrDeviceMaximum = 5
};

// Keeps the device pvDevice (a name with POWER_NAME, e.g. u"BKL1:") at least in DeviceState
// while the handle lives. pvSystemState (a system state name or null) and StateFlags are kept
// for show only. NULL with ERROR_INVALID_PARAMETER for a missing name, a missing POWER_NAME or a
// state outside D0..D4. Any thread.
HANDLE SetPowerRequirement(PVOID pvDevice, CEDEVICE_POWER_STATE DeviceState, ULONG DeviceFlags,
                           PVOID pvSystemState, ULONG StateFlags);
// ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for a handle that is not (or no longer) held.
DWORD ReleasePowerRequirement(HANDLE hPowerReq);

// ---- Battery and AC line ----

inline constexpr BYTE AC_LINE_OFFLINE = 0x00;
inline constexpr BYTE AC_LINE_ONLINE = 0x01;
inline constexpr BYTE AC_LINE_BACKUP_POWER = 0x02;
inline constexpr BYTE AC_LINE_UNKNOWN = 0xFF;

inline constexpr BYTE BATTERY_FLAG_HIGH = 0x01;
inline constexpr BYTE BATTERY_FLAG_LOW = 0x02;
inline constexpr BYTE BATTERY_FLAG_CRITICAL = 0x04;
inline constexpr BYTE BATTERY_FLAG_CHARGING = 0x08;
inline constexpr BYTE BATTERY_FLAG_NO_BATTERY = 0x80;
inline constexpr BYTE BATTERY_FLAG_UNKNOWN = 0xFF;
inline constexpr BYTE BATTERY_PERCENTAGE_UNKNOWN = 0xFF;
inline constexpr DWORD BATTERY_LIFE_UNKNOWN = 0xFFFFFFFF;

inline constexpr BYTE BATTERY_CHEMISTRY_ALKALINE = 0x01;
inline constexpr BYTE BATTERY_CHEMISTRY_NICD = 0x02;
inline constexpr BYTE BATTERY_CHEMISTRY_NIMH = 0x03;
inline constexpr BYTE BATTERY_CHEMISTRY_LION = 0x04;
inline constexpr BYTE BATTERY_CHEMISTRY_LIPOLY = 0x05;
inline constexpr BYTE BATTERY_CHEMISTRY_UNKNOWN = 0xFF;

struct SYSTEM_POWER_STATUS_EX2 {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;          // mV
  LONG BatteryCurrent;           // mA, negative while discharging
  LONG BatteryAverageCurrent;    // mA
  DWORD BatteryAverageInterval;  // ms
  DWORD BatterymAHourConsumed;   // mAh
  DWORD BatteryTemperature;      // 0.1 degrees Celsius
  DWORD BackupBatteryVoltage;    // mV
  BYTE BatteryChemistry;
};
using PSYSTEM_POWER_STATUS_EX2 = SYSTEM_POWER_STATUS_EX2*;
static_assert(offsetof(SYSTEM_POWER_STATUS_EX2, BatteryVoltage) == 24);
static_assert(offsetof(SYSTEM_POWER_STATUS_EX2, BatteryChemistry) == 52);

// Copies at most dwLen bytes of the status and returns how many; 0 with ERROR_INVALID_PARAMETER
// for a null record or dwLen 0. fUpdate (read the battery driver afresh) changes nothing on the
// simulated device, whose status is always current.
DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 pSystemPowerStatusEx2, DWORD dwLen, BOOL fUpdate);

// Restarts the idle timers so the device does not dim or suspend.
void SystemIdleTimerReset();

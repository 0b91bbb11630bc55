// The device registry: keys, typed values and change notifications (HKLM device configuration, HKCU user
// state).
#pragma once

#include "platform/kernel.h"
#include "platform/windef.h"

// Predefined root keys. They are always open; RegCloseKey on them is a no-op.
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u));

using PHKEY = HKEY*;
using REGSAM = DWORD;

// Value types. A value keeps its type number and exact bytes; REG_SZ data is stored as the
// caller wrote it (normally with its UTF-16 terminator, so cbData counts it).
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights. Accepted and not enforced, as on the device.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyExW options. Every key persists; REG_OPTION_VOLATILE is accepted and traced.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
inline constexpr DWORD REG_OPTION_VOLATILE = 0x1;

// RegCreateKeyExW dispositions.
inline constexpr DWORD REG_CREATED_NEW_KEY = 0x1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 0x2;

// Limits of names (characters, without the terminator).
inline constexpr DWORD REG_MAX_KEY_NAME = 255;  // one key path component
inline constexpr DWORD REG_MAX_VALUE_NAME = 255;

// Key paths are "\"-separated below hKey ("SOFTWARE\Tarsk\Camera"); a null or empty path names
// hKey itself. Key and value names compare without regard to case and keep the case they were
// created with. A null or empty value name is the key's default value. All functions return
// ERROR_SUCCESS or an ERROR_* code and are safe to call from any thread; handles are per process.
// An operation on a handle whose key was deleted meanwhile returns ERROR_KEY_DELETED.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// lpClass is ignored; lpSecurityAttributes must be null (no security descriptors on the device).
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
// lpType, lpData and lpcbData may each be null. With lpData null and lpcbData set, *lpcbData
// receives the size. A buffer too small gives ERROR_MORE_DATA with the needed size in *lpcbData
// (and *lpType set). ERROR_FILE_NOT_FOUND when the value does not exist.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
// REG_DWORD data must be exactly 4 bytes. Other types store cbData bytes as given.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes the key with all its subkeys and values.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Subkeys enumerate in name order (without regard to case), values in creation order.
// lpcName / lpcValueName: in, the buffer size in characters with the terminator; out, the
// length without it (also on ERROR_MORE_DATA, when the name does not fit). ERROR_MORE_DATA when
// a name or the data does not fit, ERROR_NO_MORE_ITEMS past the end. lpClass, lpcClass and lpftLastWriteTime
// are optional (no class, a zero time).
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcClass, FILETIME* lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Every out parameter is optional. Lengths are in characters without the terminator, value
// sizes in bytes.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcMaxSubKeyLen, LPDWORD lpcMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcMaxValueNameLen, LPDWORD lpcMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime);
// Every change is committed to the device's registry file when its call returns; this only
// checks the handle.
LONG RegFlushKey(HKEY hKey);

// Change notifications.
using HREGNOTIFY = HANDLE;

enum REG_COMPARISONTYPE : DWORD {
  REG_CT_EQUAL = 0,
  REG_CT_NOT_EQUAL = 1,
  REG_CT_GREATER = 2,
  REG_CT_GREATER_OR_EQUAL = 3,
  REG_CT_LESS = 4,
  REG_CT_LESS_OR_EQUAL = 5,
  REG_CT_CONTAINS = 6,
  REG_CT_STARTS_WITH = 7,
  REG_CT_ENDS_WITH = 8,
  REG_CT_ANYCHANGE = 9,
};

// REG_CT_EQUAL ... REG_CT_LESS_OR_EQUAL compare a REG_DWORD value as (value & dwMask) with
// TargetValue.dw; REG_CT_CONTAINS, REG_CT_STARTS_WITH and REG_CT_ENDS_WITH compare a REG_SZ text
// (case-sensitive) with TargetValue.psz, which is copied at registration. Other combinations
// never hold; REG_CT_ANYCHANGE holds for every change, deletion included.
struct NOTIFICATIONCONDITION {
  REG_COMPARISONTYPE ctComparisonType;
  DWORD dwMask;
  union {
    LPCWSTR psz;
    DWORD dw;
  } TargetValue;
};

// pData / cbData: the value's new bytes; null and 0 when it was deleted and for a whole-key watch.
// Valid for the call only.
using REGISTRYNOTIFYCALLBACK = void (*)(HREGNOTIFY hNotify, DWORD dwUserData, const BYTE* pData,
                                        const UINT cbData);

// Watches one value (pszValueName) of the key hKey\pszSubKey, or with pszValueName null every
// value of that key (then pCondition is not consulted). Neither the key nor the value has to
// exist yet. A change is a value being created, deleted or given other bytes or another type, by
// this process or by any other process of the same device; rewriting identical bytes is not a
// change. After each change for which pCondition holds (null: any change) the registry posts
//   PostMessageW(hWnd, msg, wParam = dwUserData,
//                lParam = the new value when it is a REG_DWORD (zero-extended), otherwise 0)
// from its watcher thread. Changes in this process are seen at once, other processes' within a
// moment (file notifications, a fallback check every 2 s). Several changes between two checks
// give one message with the latest value. Returns S_OK and the handle in *phNotify, E_INVALIDARG
// on bad arguments (a null hWnd among them).
HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd, UINT msg,
                             DWORD dwUserData, NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
// As RegistryNotifyWindow, but calls pfnCallback on the registry's watcher thread instead.
HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnCallback, DWORD dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
// Ends a notification. When it returns no callback of it runs any more (unless called from
// that callback itself) and no further message is posted.
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify);

// One-call helpers on hKey\pszSubKey, value pszValueName. They fail (a FAILED HRESULT) on a
// missing key or value or on a value of another type; the Set helpers create the key.
// RegistryGetString needs room for the terminator in cchData (characters).
HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData);
HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData);
HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData, UINT cchData);
HRESULT RegistrySetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPCWSTR pszData);

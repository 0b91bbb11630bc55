// Device broadcasts: the WM_DEVICECHANGE events and the records that name the device.
#pragma once

#include "platform/windef.h"

// wParam of WM_DEVICECHANGE; lParam points at a record that starts with DEV_BROADCAST_HDR and is
// valid only while the message is handled.
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// dbch_devicetype values.
inline constexpr DWORD DBT_DEVTYP_PORT = 0x00000003;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

// A port device, e.g. the storage card's block device "DSK1:". dbcp_name runs past the record to
// its terminating zero; dbcp_size counts the whole record with the name.
struct DEV_BROADCAST_PORT {
  DWORD dbcp_size;
  DWORD dbcp_devicetype;  // DBT_DEVTYP_PORT
  DWORD dbcp_reserved;
  WCHAR dbcp_name[1];
};
static_assert(sizeof(DEV_BROADCAST_HDR) == 12);
static_assert(offsetof(DEV_BROADCAST_PORT, dbcp_name) == 12);

// The shell's sound settings: the sound of each event kind and the device's sound mode.
#pragma once

#include "platform/windef.h"

enum SND_EVENT : int {
  SND_EVENT_ALL = 0,
  SND_EVENT_CALL = 1,
  SND_EVENT_REMINDER = 2,
  SND_EVENT_NEWEMAIL = 3,
  SND_EVENT_NEWTEXTMESSAGE = 4,
};

// For SND_EVENT_ALL the type is the device's sound mode (on, vibrate, silent).
enum SND_SOUNDTYPE : int {
  SND_SOUNDTYPE_ON = 0,
  SND_SOUNDTYPE_FILE = 1,
  SND_SOUNDTYPE_VIBRATE = 2,
  SND_SOUNDTYPE_NONE = 3,
  SND_SOUNDTYPE_DISABLE = 4,
};

struct SNDFILEINFO {
  WCHAR szPathName[MAX_PATH];
  WCHAR szDisplayName[MAX_PATH];
  SND_SOUNDTYPE sstType;
};

// S_OK, or E_INVALIDARG (null record, unknown event or type). Only SND_EVENT_ALL with the types
// ON, VIBRATE and NONE is kept on the simulated device; the other events answer E_FAIL.
HRESULT SndGetSound(SND_EVENT seSoundEvent, SNDFILEINFO* pSoundFileInfo);
HRESULT SndSetSound(SND_EVENT seSoundEvent, const SNDFILEINFO* pSoundFileInfo, BOOL fSuppressUI);

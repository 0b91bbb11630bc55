// MediaFileWriter: initialisation, the shared part of opening, and abandoning.
#include "media/media_file_writer.h"

#include "base/registry_path.h"
#include "platform/registry.h"
#include "platform/winuser.h"

namespace {

// The time limit lets data stamped up to this much later through, so the last buffer is kept.
constexpr DWORD kTimeLimitGraceMs = 250;

// Runs the state that concrete writers share: Init fixes the type, OpenParams validates and copies
// the parameters and restarts limits and counters, and Abandon closes through the virtual Close.
// Init must succeed before it can refuse a second call, and Reset makes it usable again. A buffer
// count from the registry that is missing or out of range gives the default; it is not clamped.
DWORD ReadBufCount(LPCWSTR pszPath, DWORD dwMin, DWORD dwMax, DWORD dwDefault) {
  DWORD dwValue = 0;
  if (!RegReadDword(pszPath, &dwValue, HKEY_LOCAL_MACHINE)) return dwDefault;
  return dwValue >= dwMin && dwValue <= dwMax ? dwValue : dwDefault;
}

}  // namespace

int MediaFileWriter::Init(WORD wTypeIn, WORD wSubtypeIn) {
  if (wType != 0) return MFW_ERR_INITIALISED;
  wSubtype = wSubtypeIn;
  // A refused type leaves wType at 0, so Init may be called again.
  if (!IsSupportedType(wTypeIn, wSubtypeIn)) return MFW_ERR_ARGUMENT;
  wType = wTypeIn;
  return MFW_OK;
}

void MediaFileWriter::Reset() {
  if (bOpen) Abandon();
  wType = 0;
}

int MediaFileWriter::Open(LPCWSTR pszPath, const RecordParams* pParams) {
  return OpenParams(pszPath, pParams);
}

void MediaFileWriter::Abandon() {
  if (!bOpen) return;
  // Cleared before Close, so a nested Abandon returns at once; Close(1) therefore can't rely on
  // bOpen to know there is something to release.
  bOpen = 0;
  (void)Close(1);
}

int MediaFileWriter::OpenParams(LPCWSTR pszPath, const RecordParams* pParams) {
  if (bOpen) return MFW_ERR_OPEN;
  if (!pParams) {
    Abandon();
    return MFW_ERR_ARGUMENT;
  }
  params = *pParams;
  if (!pszPath || !pszPath[0] || params.uErrorMsg == 0 || params.nFrameRate == 0 ||
      !IsWindow(params.hwndNotify) || (!params.bAudio && !params.bVideo)) {
    Abandon();
    return MFW_ERR_ARGUMENT;
  }

  dwTimeLimitMs = MFW_NO_LIMIT;
  dwSizeLimit = MFW_NO_LIMIT;
  bVideoDone = 0;
  bAudioDone = 0;
  if (params.wLimitType == RECORD_LIMIT_TIME) {
    // Saturates: a limit near the top of the range must not wrap round to a tiny one.
    const DWORD dwValue = params.dwLimitValue;
    // A limit of 10000 ms becomes 10250.
    dwTimeLimitMs = dwValue > MFW_NO_LIMIT - kTimeLimitGraceMs ? MFW_NO_LIMIT : dwValue + kTimeLimitGraceMs;
  } else if (params.wLimitType == RECORD_LIMIT_SIZE) {
    dwSizeLimit = params.dwLimitValue;
  }
  dwFramesQueued = 0;
  dwFramesWritten = 0;
  dwFramesRepeated = 0;
  dwNextFrameMs = 0;
  dwAudioMs = 0;
  dwBytesWritten = 0;
  dwHeaderSize = 0;

  dwFrameRate = params.nFrameRate;
  // Rounds to the nearest millisecond: 15 frames per second give 1007 / 15 = 67. The zero check
  // above protects this division.
  dwFrameMs = (params.nFrameRate / 2 + 1000) / params.nFrameRate;

  // The counts go into the writer's own copy, so callers see them through GetParams and not in the
  // structure they passed.
  params.nVideoBufCount =
      static_cast<WORD>(ReadBufCount(u"Software\\Tarsk\\Camera\\Recparam\\General\\VideoBufCount", 2, 8, 4));
  params.nAudioBufCount =
      static_cast<WORD>(ReadBufCount(u"Software\\Tarsk\\Camera\\Recparam\\General\\AudioBufCount", 6, 30, 8));

  bOpen = 1;
  return MFW_OK;
}

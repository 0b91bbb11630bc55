// CVideoRecorder: engine and driver records, the frame and limit callbacks, limits and outcome.
#include "media/video_recorder.h"

#include <algorithm>
#include <cstring>

#include "media/av_recorder.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/winuser.h"

namespace {

// The longest time the display shows: 99:59:59.
constexpr DWORD kMaxRecordTimeMs = 359999000;
// The engine's threads run at this priority class, the caller one above.
constexpr DWORD kRecordPriority = 3;

CWString MessageText(UINT nMessageId) {
  CWString str;
  str.LoadString(nMessageId);
  return str;
}

// The free bytes of the folder as the caller may use them, and in total; false when unknown.
bool FreeSpace(const CWString& strFolder, uint64_t& qwAvailable, uint64_t& qwTotalFree) {
  // The folder gets a closing backslash, which GetDiskFreeSpaceExW requires for a network share.
  // IsEmpty is tested first, so the index GetLength() - 1 is never -1.
  CWString strPath = strFolder;
  if (strPath.IsEmpty() || strPath[strPath.GetLength() - 1] != u'\\') strPath += u'\\';
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExW(strPath, &available, &total, &free)) return false;
  qwAvailable = available.QuadPart;
  qwTotalFree = free.QuadPart;
  return true;
}

}  // namespace

CVideoRecorder::CVideoRecorder(IRecordHost& host) : m_host(host) {}

CVideoRecorder::~CVideoRecorder() {
  // The program ends during a recording only after the camera session ended; the file is kept.
  if (m_pAVRecorder) (void)Close();
}

void CVideoRecorder::Prepare() {
  m_strRecordFile.Empty();
  m_bFileOpened = false;
  m_nIsStopRecByUser = 0;
  m_bRecordStopPosted = 0;
  // Open resets the posted-stop mark but not this one: without Prepare, the next recording would
  // never reach StartRecording.
  m_bFirstFramePassed = 0;
  m_llMetaDataReserve = 0;
  m_dwRecordDuration = 0;
  m_pLastFrame = nullptr;
  std::lock_guard lock(m_outcomeLock);
  m_strRecordError.Empty();
  m_bAbortSave = 0;
}

// Works in a fixed order: writer, engine record, limits, engine open, driver record, and last the
// pointer that lets frames in. Each early return comes before that last step, so a failed start
// takes no frames and leaves its engine for Close to stop.
int CVideoRecorder::Open(const RecordSetup& setup, const CWString& strFile) {
  m_setup = setup;
  m_strRecordFile = strFile;
  const VideoFormatInfo& format = GetVideoFormat(setup.nVideoFormat);

  // The preview rectangle in 16 bits, for the frames the program draws while recording.
  m_recordFrameBuf.assign(static_cast<size_t>(setup.nPreviewWidth) * setup.nPreviewHeight * 2, 0);

  // The engine with the format's writer.
  m_pAVRecorder = std::make_unique<AVRecorder>();
  const int nWriter = m_pAVRecorder->CreateWriter(format.wWriterType, format.wWriterSubtype);
  NKDbgPrintfW(u"    AVRecorder Open return code: %d", nWriter);
  if (nWriter != 0) return static_cast<int>(RecordResultMessage(nWriter));
  m_llMetaDataReserve = 0;
  m_bRecordStopPosted = 0;

  RecordParams& p = m_recordParams;
  p = RecordParams{};
  p.uErrorMsg = RECORD_WM_AV_ENCODER_ERROR;
  p.uDoneMsg = RECORD_WM_AV_ENCODER_DONE;
  p.hwndNotify = setup.hwndNotify;
  p.bAudio = setup.bRecordAudio ? 1 : 0;
  p.bVideo = 1;
  p.nChannels = 1;
  p.nBitsPerSample = 16;
  p.nSampleRate = 8000;
  p.nWidth = setup.nWidth;
  p.nHeight = setup.nHeight;
  p.nFrameRate = setup.nFrameRate;
  p.wCodec = format.wCodec;
  p.nPriority = kRecordPriority;

  // The limits from the free space of the save folder and the profile's own limit.
  uint64_t qwAvailable = 0;
  uint64_t qwTotalFree = 0;
  if (!FreeSpace(setup.strSaveFolder, qwAvailable, qwTotalFree))
    NKDbgPrintfW(u"[Cam-AP] : free space of %s unknown, %d", static_cast<LPCWSTR>(setup.strSaveFolder),
                 static_cast<int>(GetLastError()));
  m_limits = ComputeRecordLimits(qwTotalFree, setup.dwRecLimit, setup.nRecLimitSize);
  p.wLimitType = m_limits.wEngineLimitType;
  p.dwLimitValue = m_limits.dwEngineLimitValue;
  const RecordWriteTimes times = GetRecordWriteTimes(setup.nVideoFormat, setup.nSizeCode, setup.nStorageIndex);
  p.dwAudioWriteMs = times.dwAudioMs;
  p.dwVideoWriteMs = times.dwVideoMs;

  NKDbgPrintfW(u"    +RecordBegin()");
  const int nOpen = m_pAVRecorder->Open(m_strRecordFile, &p);
  NKDbgPrintfW(u"    -RecordBegin() = %d", nOpen);
  if (nOpen != 0) return static_cast<int>(RecordResultMessage(nOpen));
  // From here on Close may delete the file. A failure further up leaves the mark false, so a file
  // that already had this name survives.
  m_bFileOpened = true;
  m_llMetaDataReserve = m_limits.qwMetaDataReserve;

  // The driver's record.
  CameraRecordParams& c = m_cameraParams;
  c = CameraRecordParams{};
  c.cbSize = sizeof(CameraRecordParams);  // 564 on the device's 32-bit ABI
  // Video share asks the driver for sound even when bRecordAudio is off. Any limit kind other than
  // time is flagged as a size limit, so exactly one of the two choices is made for both sound and
  // limit.
  c.dwFlags = format.dwDriverContainer | CAMERA_RECORD_ALWAYS |
              ((setup.bRecordAudio || setup.bVideoShare) ? CAMERA_RECORD_AUDIO : CAMERA_RECORD_NO_AUDIO) |
              (m_limits.dwDriverLimitKind == CAMERA_RECORD_LIMIT_TIME ? CAMERA_RECORD_LIMIT_TIME
                                                                      : CAMERA_RECORD_LIMIT_SIZE) |
              (setup.bRotated ? CAMERA_RECORD_ROTATED : 0);
  c.nWidth = setup.nWidth;
  c.nHeight = setup.nHeight;
  c.nBitRate = ClampDriverBitRate(
      GetRecordParam(setup.nVideoFormat, setup.nSizeCode, RECORD_PARAM_BIT_RATE, setup.bVideoShare));
  c.nFrameRate = setup.nFrameRate;
  c.dwLimitKind = m_limits.dwDriverLimitKind;
  c.dwLimitValue = m_limits.dwDriverLimitValue;
  if ((setup.dwRecLimit & RECORD_USER_LIMIT_ON) && !(setup.dwRecLimit & RECORD_USER_LIMIT_TIME))
    NKDbgPrintfW(u"[Cam-AP] : Recording limited size : %d", static_cast<int>(c.dwLimitValue));
  // At most 259 characters are copied, which leaves room for the null: a path of 300 characters is
  // cut to 259 and the null goes to index 259.
  const size_t nChars = std::min<size_t>(static_cast<size_t>(m_strRecordFile.GetLength()), 259);
  std::memcpy(c.szPath, static_cast<LPCWSTR>(m_strRecordFile), nChars * sizeof(WCHAR));
  c.szPath[nChars] = 0;
  c.pfnRecordLimit = setup.pfnRecordLimit;
  // YUV 4:2:0 takes one and a half bytes a pixel: 320 x 240 gives 320 * 120 * 3 = 115200. The
  // driver gets the address of this member, not a copy, so it must not be a local variable.
  m_dwPreviewFrameBytes = setup.nPreviewWidth * (setup.nPreviewHeight / 2) * 3;
  c.pnFrameBytes = &m_dwPreviewFrameBytes;
  if (!m_host.SetDriverRecordParams(c)) {
    // A driver that takes no record would record without the limits and the file: no recording.
    NKDbgPrintfW(u"[Cam-AP] : Camera_SetRecordParams refused");
    return static_cast<int>(RECORD_MSG_DRIVER_REFUSED);
  }
  // Read after the call, because the driver fills this pointer in during SetDriverRecordParams.
  m_pLastFrame = c.pLastFrame;

  // Publishes the engine to the driver thread. Until this store OnRecordFrame and AddProgramFrame
  // find null and drop their data, so neither can feed an engine that is half set up.
  m_pActiveRecorder = m_pAVRecorder.get();
  return 0;
}

// Lighter than Prepare: the file name, the opened mark and the first-frame mark stay, since the
// recording they belong to is already set up.
void CVideoRecorder::ClearOutcome() {
  m_nIsStopRecByUser = 0;
  std::lock_guard lock(m_outcomeLock);
  m_bAbortSave = 0;
  m_strRecordError.Empty();
}

// Runs for each piece of data: checks it, starts the engine on the first one, looks for low memory
// and low disk space, then passes the data on. A failed check posts the stop command and does not
// end the recording here.
void CVideoRecorder::OnRecordFrame(const BYTE* pData, DWORD nLength, DWORD dwStamp) {
  const DWORD dwStart = GetTickCount();
  NKDbgPrintfW(u"(1) Got callback +++ %x %d %d", static_cast<DWORD>(reinterpret_cast<uintptr_t>(pData)),
               static_cast<int>(nLength), static_cast<int>(dwStamp));
  // The first eight bytes are read just for the log; memcpy is used because pData need not be
  // aligned for a DWORD.
  if (pData && nLength >= 8) {
    DWORD adwHead[2];
    std::memcpy(adwHead, pData, sizeof adwHead);
    NKDbgPrintfW(u"(2) callback header %x %x", adwHead[0], adwHead[1]);
  }
  if (nLength == 0 || !pData || m_recordFrameBuf.empty()) {
    NKDbgPrintfW(u"[Cam-AP] : Video callback data error");
    return;
  }
  AVRecorder* pRecorder = m_pActiveRecorder.load();
  if (!pRecorder) {
    NKDbgPrintfW(u"  (X) Video recording engine is not ready!");
    return;
  }
  // exchange returns the old value, so a single call sees 0 and StartRecording runs once, ahead of
  // the first AddVideoData.
  if (!m_bFirstFramePassed.exchange(1)) {
    NKDbgPrintfW(u"  Start the video recording");
    pRecorder->StartRecording();
    m_host.OnFirstRecordFrame();
  }
  // Once a check below has posted the stop, both are skipped; otherwise every further frame would
  // queue another command until the UI thread got to it.
  if (!m_bRecordStopPosted) {
    MEMORYSTATUS status{};
    status.dwLength = sizeof(status);
    GlobalMemoryStatus(&status);
    if (status.dwAvailPhys < m_setup.dwRecMemLimit) {
      // The error is stored before the stop is posted, so the stop command already finds it
      // through HasErrorText. False keeps the file, and Close then reports
      // RECORD_MSG_STOPPED_SAVED.
      SetError(RECORD_MSG_NO_MEMORY, false);
      m_bRecordStopPosted = 1;
      PostStop();
    }
  }
  if (!m_bRecordStopPosted) {
    uint64_t qwAvailable = 0;
    uint64_t qwTotalFree = 0;
    // When the free space cannot be read the check is skipped and recording goes on.
    if (FreeSpace(m_setup.strSaveFolder, qwAvailable, qwTotalFree)) {
      NKDbgPrintfW(u"[Cam-AP] : nDiskFree : %I64d, MetaData : %I64d", qwAvailable, m_llMetaDataReserve);
      // Stops while there is still room to finish the file. With a reserve of 2000000 bytes,
      // 1999999 free bytes stop it and 2000000 do not. No error text is set, so this stop alone
      // brings up no box.
      if (qwAvailable < m_llMetaDataReserve) {
        NKDbgPrintfW(u"[Cam-AP] : Reserved meta data size is not enough : nDiskFree : %I64d, MetaData size : %I64d",
                     qwAvailable, m_llMetaDataReserve);
        m_bRecordStopPosted = 1;
        PostStop();
      }
    }
  }
  const AVRecordStamp stamp{.dwUnused = 0, .dwValue = dwStamp};
  // The frame that set off a stop is still recorded, and so are those after it until Close clears
  // m_pActiveRecorder.
  pRecorder->AddVideoData(pData, nLength, &stamp);
  m_host.OnRecordFrameCounted();
  // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32
  // ms.
  NKDbgPrintfW(u"[Cam-AP] : Recording callback processing time : %d", static_cast<int>(GetTickCount() - dwStart));
}

void CVideoRecorder::OnRecordLimit(DWORD dwType, DWORD dwValue) {
  NKDbgPrintfW(u"Receive callback for recording, Type = %lu, Value = %lu", dwType, dwValue);
  // Other type and value pairs are just logged. Reaching the size limit is a normal end, so no
  // error is stored.
  if (dwType == CAMERA_LIMIT_TYPE_SIZE && dwValue == CAMERA_LIMIT_VALUE_SIZE_REACHED) {
    NKDbgPrintfW(u"[Cam-AP] : Recording size limit stop callback");
    PostStop();
  }
}

void CVideoRecorder::OnEncoderMessage(UINT uMsg) {
  // A message still queued when Close destroyed the engine arrives here and is ignored.
  if (!m_pAVRecorder) return;
  const int nResult = m_pAVRecorder->GetResult();
  NKDbgPrintfW(u"Get message from AV Encorder: %d", nResult);
  if (uMsg == RECORD_WM_AV_ENCODER_ERROR) {
    // An error message without an error result neither stores a text nor stops the recording.
    if (nResult == 0) return;
    SetError(RecordResultMessage(nResult), !IsKeptRecordResult(nResult));
  } else if (uMsg != RECORD_WM_AV_ENCODER_DONE) {
    return;
  }
  // The engine repeats its message until it is stopped; each one asks again, and the stop
  // command does nothing once the recording has ended.
  PostStop();
}

void CVideoRecorder::AddProgramFrame(const BYTE* pData, DWORD nLength) {
  if (AVRecorder* pRecorder = m_pActiveRecorder.load()) pRecorder->AddVideoData(pData, nLength, nullptr);
}

DWORD CVideoRecorder::OnRecordTimer() {
  const DWORD dwTime = RecordTime();
  // Both bits must be set, as a size limit has no time to compare. With a limit of 60000, a tick
  // at 59900 ms does nothing and one at 60100 ms posts the stop; later ticks post it again until
  // the engine is gone.
  if ((m_setup.dwRecLimit & (RECORD_USER_LIMIT_ON | RECORD_USER_LIMIT_TIME)) == (RECORD_USER_LIMIT_ON | RECORD_USER_LIMIT_TIME) &&
      m_pAVRecorder) {
    const DWORD dwLimit = m_limits.dwEngineLimitValue;
    if (dwTime >= dwLimit) {
      PostStop();
      NKDbgPrintfW(u"RecordTime = %lu, %lu", dwTime, dwLimit);
    }
  }
  return dwTime;
}

bool CVideoRecorder::IsLost() const {
  // The null test must come before GetFrameState. Frame state 0 means nothing was recorded, the
  // same test Close uses to abandon a file.
  return AbortSaveSet() || !m_pAVRecorder || m_pAVRecorder->GetFrameState() == 0;
}

bool CVideoRecorder::HasErrorText() const {
  std::lock_guard lock(m_outcomeLock);
  return !m_strRecordError.IsEmpty();
}

bool CVideoRecorder::AbortSaveSet() const {
  // std::mutex is not recursive, so a method that already holds m_outcomeLock must not call this
  // one, HasErrorText, AbortSave or SetError.
  std::lock_guard lock(m_outcomeLock);
  return m_bAbortSave != 0;
}

void CVideoRecorder::AbortSave() {
  std::lock_guard lock(m_outcomeLock);
  m_bAbortSave = 1;
}

// Cuts off the frames, stops the engine, takes its last error and duration, then settles the file
// from the final text and abort flag. The camera session must have ended before: clearing the
// pointer does not wait for a callback that has already loaded it.
RecordOutcome CVideoRecorder::Close() {
  RecordOutcome outcome;
  m_pActiveRecorder = nullptr;
  // Assigning a new vector frees the memory, while clear() would keep the capacity.
  m_recordFrameBuf = std::vector<BYTE>();
  if (m_pAVRecorder) {
    // Nothing recorded: nothing worth keeping.
    if (!AbortSaveSet() && m_pAVRecorder->GetFrameState() == 0) AbortSave();
    const int bAbort = AbortSaveSet() ? 1 : 0;
    NKDbgPrintfW(u"    +RecordEnd()(%lu) m_nIsStopRecByUser %d,m_bAbortSave %d", GetTickCount(), m_nIsStopRecByUser,
                 bAbort);
    // An abandoned file outranks the user's stop: mark 2 with abort 1 gives 1, mark 2 with abort 0
    // gives STOP_BY_USER, and any other mark with abort 0 gives 0.
    const int nStopType = (m_nIsStopRecByUser == 2 && bAbort == 0) ? STOP_BY_USER : bAbort;
    const int nFinal = m_pAVRecorder->Stop(nStopType);
    NKDbgPrintfW(u"    -RecordEnd()(%lu)", GetTickCount());
    // A last batch or the file's end that failed is reported like an error the engine posted.
    if (nFinal < 0 && !bAbort && !HasErrorText()) SetError(RecordResultMessage(nFinal), !IsKeptRecordResult(nFinal));
    // Must be read between Stop and reset: the engine holds the time, and RecordTime returns 0
    // once it is gone.
    m_dwRecordDuration = std::min(m_pAVRecorder->GetRecordTime(), kMaxRecordTimeMs);
    m_pAVRecorder.reset();
  } else if (m_bFileOpened) {
    AbortSave();
  }
  outcome.dwDurationMs = m_dwRecordDuration;
  outcome.strFile = m_strRecordFile;

  CWString strError;
  int bAbort = 0;
  {
    // Read again, because SetError after the engine's Stop may have changed the abort flag. One
    // lock covers both, so the text and the flag belong together.
    std::lock_guard lock(m_outcomeLock);
    strError = m_strRecordError;
    bAbort = m_bAbortSave;
  }
  // The text decides whether there is a box and the flag decides which one. An abort without text,
  // such as an empty recording, deletes the file silently.
  if (!strError.IsEmpty()) {
    outcome.nBoxMessage = bAbort ? RECORD_MSG_FAILED_DELETED : RECORD_MSG_STOPPED_SAVED;
    outcome.strErrorText = strError;
  }
  // Only a file this recording opened is ever deleted: an earlier clip under a stale name stays.
  if (bAbort && m_bFileOpened && !m_strRecordFile.IsEmpty()) {
    if (GetFileAttributesW(m_strRecordFile) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(m_strRecordFile))
      NKDbgPrintfW(u"[Cam-AP] : DeleteFile(%s) failed, %d", static_cast<LPCWSTR>(m_strRecordFile),
                   static_cast<int>(GetLastError()));
  }
  // Judged by what is on the disk after the deletion, not by the abort flag.
  outcome.bKept = m_bFileOpened && !m_strRecordFile.IsEmpty() &&
                  GetFileAttributesW(m_strRecordFile) != INVALID_FILE_ATTRIBUTES;
  // A second Close can no longer delete the file that was just kept.
  m_bFileOpened = false;
  return outcome;
}

DWORD CVideoRecorder::RecordTime() const {
  if (!m_pAVRecorder) return 0;
  return std::min(m_pAVRecorder->GetRecordTime(), kMaxRecordTimeMs);
}

void CVideoRecorder::PostStop() {
  // Posted, not sent: the driver thread returns at once, and the engine is not torn down inside
  // its own callback.
  if (m_setup.hwndNotify) PostMessageW(m_setup.hwndNotify, WM_COMMAND, RECORD_CMD_STOP, 0);
}

void CVideoRecorder::SetError(UINT nMessageId, bool bAbort) {
  // Loaded before the lock is taken, so the other thread does not wait for a resource read.
  CWString strText = MessageText(nMessageId);
  std::lock_guard lock(m_outcomeLock);
  m_strRecordError = strText;
  // Replaces the old flag along with the text: a later error whose file is kept also clears an
  // earlier abort.
  m_bAbortSave = bAbort ? 1 : 0;
}

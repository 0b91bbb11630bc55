// AVRecorder: creating the writer, opening and starting the threads, taking frames, stopping.
#include "media/av_recorder.h"

#include <cstring>
#include <new>

#include "media/av_recorder_core.h"
#include "media/avi_file_writer.h"
#include "media/positioned_file_writer.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

// Waits the engine's own algorithm would leave unbounded. On the platform clock, so long enough
// for a slow card, and a hang is traced instead of freezing the caller.
constexpr DWORD kOpenWaitMs = 10000;
constexpr DWORD kCommandWaitMs = 5000;
constexpr DWORD kStopWaitMs = 30000;
constexpr DWORD kOpenPollMs = 100;
constexpr DWORD kStartPollMs = 100;
// The driver's thread waits here with the first frame while the clock already runs; every ms it
// is held comes back as frames that run ahead of the clock and are dropped.
constexpr DWORD kStartTakenPollMs = 1;
constexpr DWORD kStopPollMs = 25;

// Polls pDone every nStepMs until it holds or nBoundMs have passed; false on the time-out.
template <typename Pred>
bool PollUntil(Pred pDone, DWORD nStepMs, DWORD nBoundMs) {
  const DWORD dwStart = GetTickCount();
  while (!pDone()) {
    if (GetTickCount() - dwStart >= nBoundMs) return pDone();
    Sleep(nStepMs);
  }
  return true;
}

DWORD RecorderThreadProc(LPVOID pParam) {
  std::unique_ptr<std::shared_ptr<AVRecorderCore>> pSelf(static_cast<std::shared_ptr<AVRecorderCore>*>(pParam));
  return (*pSelf)->RunRecorder(*pSelf);
}

}  // namespace

void UniqueThreadHandle::Close() {
  if (m_h) CloseHandle(Release());
}

AVRecorder::AVRecorder() : m_pCore(std::make_shared<AVRecorderCore>()) {}

AVRecorder::~AVRecorder() {
  if (m_pCore && m_pCore->HasRecorderThread()) (void)m_pCore->Stop(STOP_ABORT);
}

int AVRecorder::CreateWriter(WORD wType, WORD wSubtype) {
  return m_pCore->CreateWriter(wType, wSubtype);
}

int AVRecorder::Open(LPCWSTR pszPath, const RecordParams* pParams) {
  return m_pCore->Open(m_pCore, pszPath, pParams);
}

void AVRecorder::StartRecording() {
  m_pCore->StartRecording();
}

void AVRecorder::AddVideoData(const BYTE* pData, DWORD dwLength, const AVRecordStamp* pStamp) {
  m_pCore->AddVideoData(pData, dwLength, pStamp);
}

int AVRecorder::Stop(int nStopType) {
  return m_pCore->Stop(nStopType);
}

int AVRecorder::GetResult() const {
  return m_pCore->m_nResult.load();
}

DWORD AVRecorder::GetRecordTime() const {
  return m_pCore->m_dwRecordTime.load();
}

int AVRecorder::GetFrameState() const {
  return m_pCore->GetFrameState();
}

DWORD AVRecorder::FramesReceived() const {
  return m_pCore->m_dwFramesReceived.load();
}

DWORD AVRecorder::FramesDropped() const {
  return m_pCore->m_dwFramesDropped.load();
}

int AVRecorder::State() const {
  return m_pCore->m_nState.load();
}

const MediaFileWriter* AVRecorder::Writer() const {
  return m_pCore->m_bDetached ? nullptr : m_pCore->m_pWriter.get();
}

AVRecorderCore::~AVRecorderCore() {
  if (m_hWriterReady) CloseHandle(m_hWriterReady);
}

int AVRecorderCore::CreateWriter(WORD wType, WORD wSubtype) {
  if (m_pWriter) return AVR_ERR_WRITER_EXISTS;
  std::unique_ptr<MediaFileWriter> pWriter;
  if (wType == MFW_TYPE_AVI) {
    pWriter.reset(new (std::nothrow) AviFileWriter());
  } else if (wType == MFW_TYPE_POSITIONED || wType == MFW_TYPE_POSITIONED_3GP) {
    pWriter.reset(new (std::nothrow) PositionedFileWriter());
  } else {
    return AVR_ERR_WRITER_TYPE;
  }
  if (!pWriter) return AVR_ERR_MEMORY;
  if (const int nResult = pWriter->Init(wType, wSubtype); nResult != MFW_OK) return nResult;
  m_pWriter = std::move(pWriter);
  m_htRecorder.Close();
  m_htWriter.Close();
  m_dwRecorderId = 0;
  m_dwWriterId = 0;
  m_nCallerPriority = THREAD_PRIORITY_ERROR_RETURN;
  m_szPath[0] = 0;
  return AVR_OK;
}

int AVRecorderCore::Open(const std::shared_ptr<AVRecorderCore>& self, LPCWSTR pszPath,
                         const RecordParams* pParams) {
  if (!m_pWriter) return AVR_ERR_NO_WRITER;
  if (m_htRecorder) return AVR_ERR_RUNNING;
  if (!pszPath || !pszPath[0] || !pParams) return AVR_ERR_ARGUMENT;
  size_t nLength = 0;
  while (pszPath[nLength]) ++nLength;
  if (nLength >= AVR_PATH_CHARS) return AVR_ERR_ARGUMENT;

  const int nOpen = IsContainerCodec(pParams->wCodec) ? m_pWriter->OpenForData(pszPath, pParams)
                                                      : m_pWriter->Open(pszPath, pParams);
  if (nOpen != MFW_OK) return nOpen;
  std::memcpy(m_szPath, pszPath, (nLength + 1) * sizeof(WCHAR));
  m_nResult = AVR_OK;
  m_nWriterResult = AVR_OK;
  m_nState = AVR_STATE_IDLE;
  const RecordParams* pCopy = m_pWriter->GetParams();
  m_hwndNotify = pCopy->hwndNotify;
  m_uErrorMsg = pCopy->uErrorMsg;
  m_uDoneMsg = pCopy->uDoneMsg;

  auto* pRef = new (std::nothrow) std::shared_ptr<AVRecorderCore>(self);
  HANDLE hThread = pRef ? CreateThread(nullptr, 0, RecorderThreadProc, pRef, 0, &m_dwRecorderId) : nullptr;
  int nResult = AVR_OK;
  if (!hThread) {
    delete pRef;
    NKDbgPrintfW(u"[Camera] AVRecorder: the recorder thread cannot be created");
    nResult = AVR_ERR_MEMORY;
  } else {
    m_htRecorder = UniqueThreadHandle(hThread);
    m_bRunning = true;
    SetThreadDescription(hThread, u"AVRecorder");
    if (!PollUntil([this] { return m_nState.load() == AVR_STATE_READY; }, kOpenPollMs, kOpenWaitMs)) {
      NKDbgPrintfW(u"[Camera] AVRecorder: the recorder thread was not ready within %u ms", kOpenWaitMs);
      m_nResult = AVR_ERR_MEMORY;
    }
    nResult = m_nResult.load();
  }

  if (nResult == AVR_OK) {
    m_hCallerThread = GetCurrentThread();
    const int nPriority = GetThreadPriority(m_hCallerThread);
    if (nPriority == THREAD_PRIORITY_ERROR_RETURN) return AVR_OK;
    m_nCallerPriority = nPriority;
    const DWORD nWanted = pParams->nPriority;
    if (nWanted >= 1 && nWanted <= 3) {
      SetThreadPriority(m_hCallerThread, static_cast<int>(nWanted) - 1);
      SetThreadPriority(m_htRecorder.Get(), static_cast<int>(nWanted));
      if (m_htWriter) SetThreadPriority(m_htWriter.Get(), static_cast<int>(nWanted));
    }
    return AVR_OK;
  }
  (void)Stop(STOP_ABORT);
  return nResult;
}

void AVRecorderCore::StartRecording() {
  if (!m_bRunning.load() || m_nState.load() == AVR_STATE_RECORDING || m_nResult.load() != AVR_OK) return;
  if (!PollUntil([this] { return m_nCommand.load() == AVR_CMD_NONE; }, kStartPollMs, kCommandWaitMs)) {
    NKDbgPrintfW(u"[Camera] AVRecorder: the command slot stayed busy for %u ms, no start", kCommandWaitMs);
    return;
  }
  int nExpected = AVR_CMD_NONE;
  if (!m_nCommand.compare_exchange_strong(nExpected, AVR_CMD_START)) return;  // a stop came first
  if (!PollUntil([this] { return m_nCommand.load() != AVR_CMD_START; }, kStartTakenPollMs, kCommandWaitMs))
    NKDbgPrintfW(u"[Camera] AVRecorder: the start was not taken within %u ms", kCommandWaitMs);
}

int AVRecorderCore::GetFrameState() const {
  const DWORD dwReceived = m_dwFramesReceived.load();
  if (dwReceived == 0) return 0;
  if (m_bContainer) return AVR_FRAMES_DATA;
  // A frame still in the ring is written by the final flush, so it counts as taken.
  const DWORD dwQueued = m_pWriter && !m_bDetached ? m_pWriter->FramesQueued() : 0;
  return dwQueued ? static_cast<int>(dwQueued) : 1;
}

void AVRecorderCore::AddVideoData(const BYTE* pData, DWORD dwLength, const AVRecordStamp* pStamp) {
  if (!m_bRunning.load() || !pData || !dwLength) return;
  std::lock_guard<std::mutex> lock(m_ingestMutex);
  if (m_nState.load() != AVR_STATE_RECORDING || m_nResult.load() != AVR_OK) return;

  if (m_bContainer) {
    if (!m_pDataBatch) {
      m_pDataBatch = CreateChunkBatch(m_dwDataBatchCapacity, m_pWriter->GetMaxFrameSize());
      if (!m_pDataBatch) {
        SetError(AVR_ERR_MEMORY);
        return;
      }
    }
    // Without a stamp the piece goes at the end of the file.
    const DWORD dwPosition = pStamp ? pStamp->dwValue : 0xFFFFFFFF;
    if (const int nResult = m_pWriter->AddDataPiece(pData, dwLength, dwPosition, m_pDataBatch);
        nResult != MFW_OK) {
      ResetChunkBatch(m_pDataBatch);
      SetError(nResult);
      return;
    }
    if (PostBatch(WM_AVR_WRITE_DATA, m_pDataBatch)) ++m_dwFramesReceived;
    return;
  }

  if (m_aSlots.empty() || dwLength > m_dwFrameSlotSize) return;
  const DWORD dwRecordTime = m_dwRecordTime.load();
  const DWORD dwFrameMs = m_pWriter->FrameMs();
  if (uint64_t{m_pWriter->NextFrameMs()} > uint64_t{dwRecordTime} + dwFrameMs / 2 + dwFrameMs) {
    ++m_dwFramesDropped;
    return;
  }
  m_dwLastVideoTime = dwRecordTime;
  ++m_dwFramesReceived;

  const DWORD nCount = static_cast<DWORD>(m_aSlots.size());
  const DWORD nRead = m_nSlotRead.load() % nCount;
  FrameSlot* pSlot = nullptr;
  for (DWORD i = 0; i < nCount && !pSlot; ++i) {
    FrameSlot& slot = m_aSlots[(nRead + i) % nCount];
    uint8_t bExpected = FrameSlot::EMPTY;
    if (slot.bFull.compare_exchange_strong(bExpected, FrameSlot::FILLING)) pSlot = &slot;
  }
  if (!pSlot && nCount >= 2) {
    // Every slot is full: the newest queued frame gives way, the oldest is still written.
    FrameSlot& slot = m_aSlots[(nRead + nCount - 1) % nCount];
    uint8_t bExpected = FrameSlot::FULL;
    if (slot.bFull.compare_exchange_strong(bExpected, FrameSlot::FILLING)) pSlot = &slot;
  }
  if (!pSlot) return;
  std::memcpy(pSlot->pData.get(), pData, dwLength);
  pSlot->dwLength = dwLength;
  pSlot->dwTime = pStamp ? pStamp->dwValue : dwRecordTime;
  pSlot->bFull.store(FrameSlot::FULL, std::memory_order_release);
}

int AVRecorderCore::Stop(int nStopType) {
  if (!m_pWriter || m_bDetached) return m_nResult.load();
  m_bNotifyOff = true;
  auto removeQueued = [this] {
    if (!m_hwndNotify || !IsWindow(m_hwndNotify)) return;
    MSG msg;
    for (UINT uMsg : {m_uErrorMsg, m_uDoneMsg})
      while (uMsg && PeekMessageW(&msg, m_hwndNotify, uMsg, uMsg, PM_REMOVE)) {
      }
  };
  removeQueued();

  if (m_htRecorder) {
    if (!PollUntil([this] { return m_nCommand.load() == AVR_CMD_NONE; }, kStopPollMs, kCommandWaitMs))
      NKDbgPrintfW(u"[Camera] AVRecorder: the command slot stayed busy for %u ms at the stop", kCommandWaitMs);
    if (nStopType == STOP_BY_USER) m_bMuteTail = true;
    m_nCommand = nStopType == STOP_ABORT ? AVR_CMD_ABORT : AVR_CMD_FINISH;
    if (WaitForSingleObject(m_htRecorder.Get(), kStopWaitMs) != WAIT_OBJECT_0) {
      // The threads keep their own reference to everything they use and free it when they end;
      // the file is not finished, so the recording counts as failed.
      NKDbgPrintfW(u"[Camera] AVRecorder: the recorder thread did not end within %u ms, left to end alone",
                   kStopWaitMs);
      m_bDetached = true;
      int nExpected = AVR_OK;
      if (!m_nResult.compare_exchange_strong(nExpected, MFW_ERR_WRITE) && nExpected == AVR_LIMIT)
        m_nResult = MFW_ERR_WRITE;
    }
    m_htRecorder.Close();
    m_bRunning = false;
  }
  if (!m_bDetached) m_pWriter->Abandon();
  if (m_nCallerPriority != THREAD_PRIORITY_ERROR_RETURN && m_hCallerThread)
    SetThreadPriority(m_hCallerThread, m_nCallerPriority);
  if (nStopType == STOP_ABORT && m_szPath[0]) DeleteFileW(m_szPath);

  m_dwRecorderId = 0;
  m_dwWriterId = 0;
  m_nCallerPriority = THREAD_PRIORITY_ERROR_RETURN;
  m_hCallerThread = nullptr;
  m_szPath[0] = 0;
  // The recorder thread may have posted once more between the first removal and its end.
  removeQueued();
  return m_nResult.load();
}

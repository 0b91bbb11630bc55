// AVRecorderCore: the recorder thread (commands, clock, time limit, frame ring, batches) and the writer thread.
#include <algorithm>
#include <cstring>
#include <new>

#include "media/av_recorder_core.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr DWORD kRecordRoundMs = 10;  // recording JPEG frames and sound
constexpr DWORD kIdleRoundMs = 50;    // idle, or recording container data
// Ready for the start: the clock starts only when this thread takes the command, while the driver's
// frames keep coming from the first one on; a long round here puts them ahead of the clock.
constexpr DWORD kAwaitStartRoundMs = 2;
constexpr DWORD kReportRoundMs = 100;  // a result is being reported
constexpr DWORD kWriterRestMs = 10;
constexpr DWORD kWriterReadyWaitMs = 5000;
// Shorter than the caller's wait for the recorder thread, so a stuck write is reported here first.
constexpr DWORD kWriterEndWaitMs = 20000;
constexpr DWORD kLimitGraceMs = 250;

// Ticks from dwReference to dwNow. Across the wrap the count is one short of the modular
// difference, as the device's recorder has always counted it.
DWORD TicksSince(DWORD dwReference, DWORD dwNow) {
  return dwNow >= dwReference ? dwNow - dwReference : dwNow + (0xFFFFFFFF - dwReference);
}

DWORD WriterThreadProc(LPVOID pParam) {
  std::unique_ptr<std::shared_ptr<AVRecorderCore>> pSelf(static_cast<std::shared_ptr<AVRecorderCore>*>(pParam));
  return (*pSelf)->RunWriter();
}

}  // namespace

DWORD AVRecorderCore::RunRecorder(const std::shared_ptr<AVRecorderCore>& self) {
  m_nSilentBuffers = 1;
  if (!m_pWriter) {
    m_nResult = AVR_ERR_ARGUMENT;
    m_bNotifyOff = true;
    m_nState = AVR_STATE_READY;
    return static_cast<DWORD>(AVR_ERR_ARGUMENT);
  }
  int nResult = Prepare();
  if (nResult == AVR_OK) {
    m_hWriterReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* pRef = new (std::nothrow) std::shared_ptr<AVRecorderCore>(self);
    HANDLE hThread = m_hWriterReady && pRef ? CreateThread(nullptr, 0, WriterThreadProc, pRef, 0, &m_dwWriterId)
                                            : nullptr;
    if (!hThread) {
      delete pRef;
      NKDbgPrintfW(u"[Camera] AVRecorder: the writer thread cannot be created");
      nResult = AVR_ERR_MEMORY;
    } else {
      m_htWriter = UniqueThreadHandle(hThread);
      SetThreadDescription(hThread, u"AVWriter");
      // Batches can be posted only once the writer thread has its message queue.
      if (WaitForSingleObject(m_hWriterReady, kWriterReadyWaitMs) != WAIT_OBJECT_0) {
        NKDbgPrintfW(u"[Camera] AVRecorder: the writer thread was not ready within %u ms", kWriterReadyWaitMs);
        nResult = AVR_ERR_MEMORY;
      }
    }
  }
  m_nResult = nResult;
  // A failure here is returned by Open, never posted.
  if (nResult != AVR_OK) m_bNotifyOff = true;
  m_nState = AVR_STATE_READY;

  Loop();
  End();
  return static_cast<DWORD>(m_nResult.load());
}

int AVRecorderCore::Prepare() {
  const RecordParams& p = *m_pWriter->GetParams();
  m_bAudio = p.bAudio != 0;
  m_bVideo = p.bVideo != 0;
  m_bContainer = IsContainerCodec(p.wCodec);
  m_wLimitType = p.wLimitType;
  m_dwLimitValue = p.dwLimitValue;
  if (!m_uErrorMsg || !m_uDoneMsg || !IsWindow(m_hwndNotify) || (!m_bAudio && !m_bVideo) || !p.nWidth ||
      !p.nHeight || !m_pWriter->FrameMs())
    return AVR_ERR_ARGUMENT;

  if (m_bContainer) {
    m_dwDataBatchCapacity = 1;
    std::lock_guard<std::mutex> lock(m_ingestMutex);
    m_pDataBatch = CreateChunkBatch(m_dwDataBatchCapacity, m_pWriter->GetMaxFrameSize());
    return m_pDataBatch ? AVR_OK : AVR_ERR_MEMORY;
  }
  if (m_bVideo)
    if (const int nResult = PrepareFrames(p); nResult != AVR_OK) return nResult;
  if (m_bAudio)
    if (const int nResult = PrepareAudio(p); nResult != AVR_OK) return nResult;
  return AVR_OK;
}

int AVRecorderCore::PrepareFrames(const RecordParams& p) {
  const DWORD nSlots = p.nVideoBufCount;
  m_dwFrameSlotSize = m_pWriter->GetFrameSlotSize();
  if (nSlots == 0 || m_dwFrameSlotSize == 0) return AVR_ERR_ARGUMENT;
  std::vector<FrameSlot> aSlots(nSlots);
  for (FrameSlot& slot : aSlots) {
    slot.pData.reset(new (std::nothrow) BYTE[m_dwFrameSlotSize]);
    if (!slot.pData) return AVR_ERR_MEMORY;
  }
  m_aSlots = std::move(aSlots);
  m_nSlotRead = 0;
  const DWORD dwFrameMs = m_pWriter->FrameMs();
  m_dwVideoBatchCapacity = std::max<DWORD>((p.dwVideoWriteMs + dwFrameMs - 1) / dwFrameMs, 3);
  m_pVideoBatch = CreateChunkBatch(m_dwVideoBatchCapacity, m_pWriter->GetMaxFrameSize());
  return m_pVideoBatch ? AVR_OK : AVR_ERR_MEMORY;
}

void AVRecorderCore::Loop() {
  for (;;) {
    const int nCommand = m_nCommand.load();
    if (nCommand == AVR_CMD_START) {
      OnStart();
      m_nCommand = AVR_CMD_NONE;
    } else if (nCommand == AVR_CMD_FINISH) {
      OnFinish();
      m_nWriterQuitMode = 1;
      m_nCommand = AVR_CMD_NONE;
      return;
    } else if (nCommand == AVR_CMD_ABORT) {
      OnAbort();
      m_nWriterQuitMode = 2;
      m_nCommand = AVR_CMD_NONE;
      return;
    }

    const int nWriterResult = m_nWriterResult.load();
    if (nWriterResult != AVR_OK) SetError(nWriterResult);
    // Any error (the writer's, or one found while taking data) ends the capture; a limit leaves it.
    if (m_nResult.load() < 0 && m_nState.load() == AVR_STATE_RECORDING) StopCapture();
    if (m_nResult.load() != AVR_OK) {
      Notify();
      Sleep(kReportRoundMs);
    } else if (m_nState.load() == AVR_STATE_RECORDING) {
      RecordRound();
    } else {
      Sleep(m_nState.load() == AVR_STATE_READY ? kAwaitStartRoundMs : kIdleRoundMs);
    }
  }
}

void AVRecorderCore::OnStart() {
  if (m_nState.load() == AVR_STATE_RECORDING || m_nResult.load() != AVR_OK) return;
  if (!m_bContainer) {
    EmptyRing();
    if (m_bAudio) {
      if (const int nResult = StartAudio(); nResult != AVR_OK) {
        StopAudio();
        m_nResult = nResult;
        return;
      }
    }
  }
  m_dwReferenceTick = GetTickCount();
  SetStateLocked(AVR_STATE_RECORDING);
}

void AVRecorderCore::OnFinish() {
  SetStateLocked(AVR_STATE_READY);
  if (m_bContainer) return;
  if (m_nResult.load() == AVR_OK) {
    int nResult = AVR_OK;
    if (m_bAudio) nResult = StopAndFlushAudio();
    if (m_bVideo) {
      const int nVideo = FlushVideo();
      if (nResult == AVR_OK) nResult = nVideo;
    }
    if (nResult != AVR_OK) m_nResult = nResult;
  } else {
    StopAudio();
    EmptyRing();
  }
}

void AVRecorderCore::OnAbort() {
  SetStateLocked(AVR_STATE_READY);
  if (m_bContainer) return;
  StopAudio();
  EmptyRing();
}

void AVRecorderCore::RecordRound() {
  if (m_bContainer) {
    AdvanceClock();
    Sleep(kIdleRoundMs);
    return;
  }
  int nResult = AVR_OK;
  if (m_bVideo) nResult = MoveOneFrame();
  if (nResult == AVR_OK && m_bAudio) {
    CollectAudio(false);
    nResult = MoveAudio();
  }
  if (nResult != AVR_OK) {
    SetError(nResult);
    StopCapture();
    Sleep(kRecordRoundMs);
    return;
  }
  AdvanceClock();

  if (m_wLimitType == RECORD_LIMIT_TIME) {
    const DWORD dwLimit = m_dwLimitValue > 0xFFFFFFFF - kLimitGraceMs ? 0xFFFFFFFF : m_dwLimitValue + kLimitGraceMs;
    const bool bStreamsPast = (m_bVideo && m_dwLastVideoTime.load() > dwLimit) ||
                              (m_bAudio && m_dwAudioTime.load() > dwLimit);
    if (m_dwRecordTime.load() > dwLimit && bStreamsPast) {
      int nFlush = m_bVideo ? FlushVideo() : AVR_OK;
      if (m_bAudio) {
        const int nAudio = StopAndFlushAudio();
        if (nFlush == AVR_OK) nFlush = nAudio;
      }
      // The limit ends the recording normally only when everything up to it reached the writer.
      SetError(nFlush != AVR_OK ? nFlush : AVR_LIMIT);
      SetStateLocked(AVR_STATE_READY);
    }
  }
  Sleep(kRecordRoundMs);
}

void AVRecorderCore::AdvanceClock() {
  const DWORD dwNow = GetTickCount();
  m_dwRecordTime = m_dwRecordTime.load() + TicksSince(m_dwReferenceTick, dwNow);
  m_dwReferenceTick = dwNow;
}

void AVRecorderCore::StopCapture() {
  SetStateLocked(AVR_STATE_READY);
  if (m_bContainer) return;
  EmptyRing();
  StopAudio();
}

void AVRecorderCore::SetStateLocked(int nState) {
  std::lock_guard<std::mutex> lock(m_ingestMutex);
  m_nState = nState;
}

void AVRecorderCore::SetError(int nResult) {
  int nExpected = AVR_OK;
  m_nResult.compare_exchange_strong(nExpected, nResult);
}

void AVRecorderCore::Notify() {
  if (m_bNotifyOff.load()) return;
  const int nResult = m_nResult.load();
  PostMessageW(m_hwndNotify, nResult == AVR_LIMIT ? m_uDoneMsg : m_uErrorMsg, 0, 0);
}

bool AVRecorderCore::PostBatch(UINT uMsg, ChunkBatch*& pBatch) {
  ChunkBatch* pPosted = pBatch;
  pBatch = nullptr;
  if (PostThreadMessageW(m_dwWriterId, uMsg, reinterpret_cast<WPARAM>(pPosted), 0)) return true;
  NKDbgPrintfW(u"[Camera] AVRecorder: a batch of %u entries cannot be handed to the writer (%u)",
               pPosted->dwCount, GetLastError());
  FreeChunkBatch(pPosted);
  SetError(AVR_ERR_MEMORY);
  return false;
}

int AVRecorderCore::MoveOneFrame() {
  if (m_aSlots.empty()) return AVR_OK;
  const DWORD nCount = static_cast<DWORD>(m_aSlots.size());
  const DWORD nRead = m_nSlotRead.load();
  FrameSlot& slot = m_aSlots[nRead];
  uint8_t bExpected = FrameSlot::FULL;
  if (!slot.bFull.compare_exchange_strong(bExpected, FrameSlot::TAKING, std::memory_order_acquire))
    return AVR_OK;
  for (;;) {
    if (!m_pVideoBatch) {
      m_pVideoBatch = CreateChunkBatch(m_dwVideoBatchCapacity, m_pWriter->GetMaxFrameSize());
      if (!m_pVideoBatch) {
        slot.bFull.store(FrameSlot::FULL, std::memory_order_release);
        return AVR_ERR_MEMORY;
      }
    }
    const int nResult = m_pWriter->AddVideoChunk(slot.pData.get(), slot.dwLength, slot.dwTime, m_pVideoBatch);
    if (nResult != MFW_BATCH_FULL) {
      m_nSlotRead = (nRead + 1) % nCount;
      slot.bFull.store(FrameSlot::EMPTY, std::memory_order_release);
    }
    if (nResult < 0) return nResult;
    if (m_pVideoBatch->dwCount >= m_pVideoBatch->dwCapacity && !PostBatch(WM_AVR_WRITE_VIDEO, m_pVideoBatch))
      return AVR_ERR_MEMORY;
    if (nResult != MFW_BATCH_FULL) return AVR_OK;
  }
}

int AVRecorderCore::FlushVideo() {
  while (!m_aSlots.empty() && m_aSlots[m_nSlotRead.load()].bFull.load(std::memory_order_acquire) == FrameSlot::FULL) {
    if (const int nResult = MoveOneFrame(); nResult != AVR_OK) {
      EmptyRing();
      return nResult;
    }
  }
  if (m_pVideoBatch && m_pVideoBatch->dwCount > 0 && !PostBatch(WM_AVR_WRITE_VIDEO, m_pVideoBatch))
    return AVR_ERR_MEMORY;
  EmptyRing();
  return AVR_OK;
}

void AVRecorderCore::EmptyRing() {
  // Only while not recording: nothing is put in then (see m_ingestMutex).
  for (FrameSlot& slot : m_aSlots) slot.bFull.store(FrameSlot::EMPTY, std::memory_order_relaxed);
  m_nSlotRead = 0;
}

void AVRecorderCore::End() {
  if (m_htWriter) {
    if (m_nWriterQuitMode.load() == 0) m_nWriterQuitMode = 1;
    PostThreadMessageW(m_dwWriterId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(m_htWriter.Get(), kWriterEndWaitMs) != WAIT_OBJECT_0) {
      // The writer thread still uses the writer: it is left to it, closed when the last holder goes.
      NKDbgPrintfW(u"[Camera] AVRecorder: the writer thread did not end within %u ms", kWriterEndWaitMs);
      int nExpected = m_nResult.load();
      if (nExpected >= 0) m_nResult = MFW_ERR_WRITE;
      m_htWriter.Close();
      FreeBuffers();
      return;
    }
    m_htWriter.Close();
  }

  // A write error of the last batches, written after the loop ended, and a failed close outrank a
  // limit: the clip is not whole.
  const int nWriterResult = m_nWriterResult.load();
  if (nWriterResult < 0 && m_nResult.load() >= 0) m_nResult = nWriterResult;
  const int nClose = m_pWriter->Close(m_nWriterQuitMode.load() == 2 ? 1 : 0);
  if (nClose < 0 && m_nResult.load() >= 0) {
    NKDbgPrintfW(u"[Camera] AVRecorder: closing the file failed (%d)", nClose);
    m_nResult = nClose;
  } else if (nClose != MFW_OK && m_nResult.load() == AVR_OK) {
    m_nResult = nClose;
  }
  FreeBuffers();
}

void AVRecorderCore::FreeBuffers() {
  FreeChunkBatch(m_pAudioBatch);
  m_pAudioBatch = nullptr;
  FreeChunkBatch(m_pVideoBatch);
  m_pVideoBatch = nullptr;
  {
    // The state is no longer recording, so nothing puts data in any more.
    std::lock_guard<std::mutex> lock(m_ingestMutex);
    FreeChunkBatch(m_pDataBatch);
    m_pDataBatch = nullptr;
    m_aSlots.clear();
  }
  CloseAudio();
}

DWORD AVRecorderCore::RunWriter() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
  SetEvent(m_hWriterReady);
  while (m_nWriterQuitMode.load() == 0) {
    const BOOL bGot = GetMessageW(&msg, nullptr, 0, 0);
    if (bGot == 0 || bGot == -1) break;
    WriteBatch(msg, true);
    Sleep(kWriterRestMs);
  }
  // Batches posted before the quit: written after a finish, dropped after an abort. Either way
  // each is freed, so none outlives the thread.
  const bool bWrite = m_nWriterQuitMode.load() != 2;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) WriteBatch(msg, bWrite);
  return 0;
}

void AVRecorderCore::WriteBatch(const MSG& msg, bool bWrite) {
  if (msg.message != WM_AVR_WRITE_VIDEO && msg.message != WM_AVR_WRITE_AUDIO && msg.message != WM_AVR_WRITE_DATA)
    return;
  ChunkBatch* pBatch = reinterpret_cast<ChunkBatch*>(msg.wParam);
  // After an error nothing more is written; after a limit the writer itself trims what is late.
  if (bWrite && m_nResult.load() >= 0 && m_nWriterResult.load() >= 0) {
    int nResult = MFW_OK;
    if (msg.message == WM_AVR_WRITE_VIDEO) nResult = m_pWriter->WriteVideoBatch(pBatch);
    else if (msg.message == WM_AVR_WRITE_AUDIO) nResult = m_pWriter->WriteAudioBatch(pBatch);
    else nResult = m_pWriter->WriteDataBatch(pBatch);
    if (nResult != MFW_OK) m_nWriterResult = nResult;
  }
  FreeChunkBatch(pBatch);
}

// AVRecorderCore: the sound buffers through wave input, the sound clock and the audio batches.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "media/av_recorder_core.h"
#include "platform/debug.h"

namespace {

// The input device marks a buffer done from its own thread.
DWORD HeaderFlags(WAVEHDR& hdr) {
  return std::atomic_ref<DWORD>(hdr.dwFlags).load(std::memory_order_acquire);
}

}  // namespace

int AVRecorderCore::PrepareAudio(const RecordParams& p) {
  const DWORD nBuffers = p.nAudioBufCount;
  m_dwAudioBufferBytes = m_pWriter->GetAudioBufferBytes();
  m_dwAudioBufferMs = m_pWriter->GetAudioBufferMs();
  if (nBuffers == 0 || m_dwAudioBufferBytes == 0 || m_dwAudioBufferMs == 0) return AVR_ERR_ARGUMENT;
  std::vector<AudioBufferEntry> aBuffers(nBuffers);
  for (AudioBufferEntry& entry : aBuffers) {
    entry.pBuffer.reset(new (std::nothrow) BYTE[m_dwAudioBufferBytes]);
    if (!entry.pBuffer) return AVR_ERR_MEMORY;
  }
  m_aAudioBuffers = std::move(aBuffers);

  WAVEFORMATEX wfx{};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = p.nChannels;
  wfx.nSamplesPerSec = p.nSampleRate;
  wfx.wBitsPerSample = p.nBitsPerSample;
  wfx.nBlockAlign = static_cast<WORD>(p.nChannels * p.nBitsPerSample / 8);
  wfx.nAvgBytesPerSec = wfx.nBlockAlign * wfx.nSamplesPerSec;
  wfx.cbSize = 0;
  if (const MMRESULT mr = waveInOpen(&m_hAudio, WAVE_MAPPER, &wfx, 0, 0, CALLBACK_NULL); mr != MMSYSERR_NOERROR) {
    NKDbgPrintfW(u"[Camera] AVRecorder: the sound input cannot be opened (%u)", mr);
    m_hAudio = nullptr;
    return AVR_ERR_AUDIO_OPEN;
  }
  for (AudioBufferEntry& entry : m_aAudioBuffers) {
    entry.hdr = WAVEHDR{};
    entry.hdr.lpData = reinterpret_cast<char*>(entry.pBuffer.get());
    entry.hdr.dwBufferLength = m_dwAudioBufferBytes;
    entry.hdr.dwUser = reinterpret_cast<DWORD_PTR>(&entry);
  }
  m_nAudioRead = 0;
  const DWORD nPerBatch = std::max<DWORD>((p.dwAudioWriteMs + m_dwAudioBufferMs - 1) / m_dwAudioBufferMs, 2);
  m_dwAudioBatchCapacity = nPerBatch * m_pWriter->GetAudioBatchFactor();
  m_pAudioBatch = CreateChunkBatch(m_dwAudioBatchCapacity, m_pWriter->GetAudioChunkMax());
  return m_pAudioBatch ? AVR_OK : AVR_ERR_MEMORY;
}

int AVRecorderCore::StartAudio() {
  for (AudioBufferEntry& entry : m_aAudioBuffers) {
    entry.hdr.dwFlags = 0;
    entry.hdr.dwBytesRecorded = 0;
    entry.bReady = 0;
    if (waveInPrepareHeader(m_hAudio, &entry.hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveInAddBuffer(m_hAudio, &entry.hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      NKDbgPrintfW(u"[Camera] AVRecorder: a sound buffer cannot be queued");
      return AVR_ERR_AUDIO_START;
    }
    entry.bQueued = 1;
  }
  m_nAudioRead = 0;
  if (waveInStart(m_hAudio) != MMSYSERR_NOERROR) {
    NKDbgPrintfW(u"[Camera] AVRecorder: the sound input does not start");
    return AVR_ERR_AUDIO_START;
  }
  m_bAudioStarted = true;
  return AVR_OK;
}

void AVRecorderCore::CollectAudio(bool bMute) {
  const DWORD nCount = static_cast<DWORD>(m_aAudioBuffers.size());
  for (DWORD i = 0; i < nCount; ++i) {
    AudioBufferEntry& entry = m_aAudioBuffers[(m_nAudioRead + i) % nCount];
    if (!entry.bQueued || !(HeaderFlags(entry.hdr) & WHDR_DONE)) return;
    waveInUnprepareHeader(m_hAudio, &entry.hdr, sizeof(WAVEHDR));
    entry.bQueued = 0;
    entry.hdr.dwFlags = 0;
    // A device that claims more than the buffer holds is held to the buffer.
    const DWORD dwBytes = std::min(entry.hdr.dwBytesRecorded, entry.hdr.dwBufferLength);
    entry.hdr.dwBytesRecorded = dwBytes;
    if (dwBytes == 0) {
      NKDbgPrintfW(u"(empty buffer)\n");
      return;
    }
    entry.bReady = 1;
    entry.dwTime = m_dwAudioTime.load();
    const DWORD dwAudioTime = static_cast<DWORD>(
        m_dwAudioTime.load() + uint64_t{m_dwAudioBufferMs} * dwBytes / entry.hdr.dwBufferLength);
    m_dwAudioTime = dwAudioTime;
    NKDbgPrintfW(u"(CT=%lu, AT=%lu, BufSize=%lu)\n", m_dwRecordTime.load(), dwAudioTime, dwBytes);
    // With sound the recording clock is the sound's duration.
    m_dwRecordTime = dwAudioTime;
    if (m_nSilentBuffers > 0) {
      // The first buffer carries the start's clicks.
      std::memset(entry.pBuffer.get(), 0, dwBytes);
      --m_nSilentBuffers;
    }
    if (bMute) std::memset(entry.pBuffer.get(), 0, dwBytes);
  }
}

int AVRecorderCore::MoveAudio() {
  const DWORD nCount = static_cast<DWORD>(m_aAudioBuffers.size());
  // At most half the buffers per round, so the frames get their turn.
  for (DWORD n = 0; n < std::max<DWORD>(nCount / 2, 1); ++n) {
    AudioBufferEntry& entry = m_aAudioBuffers[m_nAudioRead];
    if (!entry.bReady) break;
    if (!m_pAudioBatch) {
      m_pAudioBatch = CreateChunkBatch(m_dwAudioBatchCapacity, m_pWriter->GetAudioChunkMax());
      if (!m_pAudioBatch) return AVR_ERR_MEMORY;
    }
    if (const int nResult =
            m_pWriter->AddAudioChunk(entry.pBuffer.get(), entry.hdr.dwBytesRecorded, entry.dwTime, m_pAudioBatch);
        nResult != MFW_OK)
      return nResult;
    entry.bReady = 0;
    entry.hdr.dwBytesRecorded = 0;
    entry.hdr.dwFlags = 0;
    if (waveInPrepareHeader(m_hAudio, &entry.hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveInAddBuffer(m_hAudio, &entry.hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      NKDbgPrintfW(u"[Camera] AVRecorder: a sound buffer cannot be queued again");
      return AVR_ERR_AUDIO_START;
    }
    entry.bQueued = 1;
    m_nAudioRead = (m_nAudioRead + 1) % nCount;
    if (m_pAudioBatch->dwCount >= m_pAudioBatch->dwCapacity && !PostBatch(WM_AVR_WRITE_AUDIO, m_pAudioBatch))
      return AVR_ERR_MEMORY;
  }
  return AVR_OK;
}

int AVRecorderCore::StopAndFlushAudio() {
  if (!m_hAudio || !m_bAudioStarted) return AVR_OK;
  waveInStop(m_hAudio);
  waveInReset(m_hAudio);  // the partly filled buffer comes back with what it holds
  CollectAudio(m_bMuteTail.load());
  while (!m_aAudioBuffers.empty() && m_aAudioBuffers[m_nAudioRead].bReady) {
    if (const int nResult = MoveAudio(); nResult != AVR_OK) {
      StopAudio();
      return nResult;
    }
  }
  int nResult = AVR_OK;
  if (m_pAudioBatch && m_pAudioBatch->dwCount > 0 && !PostBatch(WM_AVR_WRITE_AUDIO, m_pAudioBatch))
    nResult = AVR_ERR_MEMORY;
  StopAudio();
  return nResult;
}

void AVRecorderCore::StopAudio() {
  if (m_hAudio) {
    waveInStop(m_hAudio);
    waveInReset(m_hAudio);
    for (AudioBufferEntry& entry : m_aAudioBuffers)
      if (entry.bQueued) waveInUnprepareHeader(m_hAudio, &entry.hdr, sizeof(WAVEHDR));
  }
  for (AudioBufferEntry& entry : m_aAudioBuffers) {
    entry.bReady = 0;
    entry.bQueued = 0;
    entry.hdr.dwFlags = 0;
    entry.hdr.dwBytesRecorded = 0;
  }
  m_nAudioRead = 0;
  m_bAudioStarted = false;
}

void AVRecorderCore::CloseAudio() {
  if (m_hAudio) {
    StopAudio();
    if (const MMRESULT mr = waveInClose(m_hAudio); mr != MMSYSERR_NOERROR)
      NKDbgPrintfW(u"[Camera] AVRecorder: the sound input does not close (%u)", mr);
    m_hAudio = nullptr;
  }
  m_aAudioBuffers.clear();
}

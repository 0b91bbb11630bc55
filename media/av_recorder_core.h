// AVRecorderCore: the recording engine's state shared by its caller, the driver's thread and its two threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/av_recorder.h"
#include "media/chunk_batch.h"
#include "media/media_file_writer.h"
#include "platform/mmsystem.h"
#include "platform/windef.h"
#include "platform/winuser.h"

// Thread messages to the writer thread; wParam is the batch, which the writer thread frees.
inline constexpr UINT WM_AVR_WRITE_VIDEO = 0x0400 + 1;
inline constexpr UINT WM_AVR_WRITE_AUDIO = 0x0400 + 2;
inline constexpr UINT WM_AVR_WRITE_DATA = 0x0400 + 3;

inline constexpr DWORD AVR_PATH_CHARS = 262;

// Move-only owner of a thread handle.
class UniqueThreadHandle {
 public:
  UniqueThreadHandle() = default;
  explicit UniqueThreadHandle(HANDLE h) : m_h(h) {}
  ~UniqueThreadHandle() { Close(); }
  UniqueThreadHandle(UniqueThreadHandle&& other) noexcept : m_h(other.Release()) {}
  UniqueThreadHandle& operator=(UniqueThreadHandle&& other) noexcept {
    if (this != &other) {
      Close();
      m_h = other.Release();
    }
    return *this;
  }
  UniqueThreadHandle(const UniqueThreadHandle&) = delete;
  UniqueThreadHandle& operator=(const UniqueThreadHandle&) = delete;

  HANDLE Get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }
  HANDLE Release() {
    HANDLE h = m_h;
    m_h = nullptr;
    return h;
  }
  void Close();

 private:
  HANDLE m_h = nullptr;
};

// One frame of the ring. The state word hands the slot between the thread that puts frames in
// (driver or main window) and the recorder thread that takes them out.
struct FrameSlot {
  static constexpr uint8_t EMPTY = 0;
  static constexpr uint8_t FULL = 1;
  static constexpr uint8_t FILLING = 2;  // a frame is being copied in
  static constexpr uint8_t TAKING = 3;   // the recorder thread is copying it into a batch

  std::unique_ptr<BYTE[]> pData;  // frame slot size bytes
  std::atomic<uint8_t> bFull{EMPTY};
  DWORD dwLength = 0;
  DWORD dwTime = 0;  // ms
};

// One sound buffer: owned by the input device from waveInAddBuffer until it comes back done,
// then by the recorder thread.
struct AudioBufferEntry {
  WAVEHDR hdr{};
  BYTE bReady = 0;  // collected, waiting to go into the audio batch
  BYTE bQueued = 0;  // prepared and given to the device
  DWORD dwTime = 0;  // ms of sound before this buffer
  std::unique_ptr<BYTE[]> pBuffer;
};

class AVRecorderCore {
 public:
  AVRecorderCore() = default;
  ~AVRecorderCore();
  AVRecorderCore(const AVRecorderCore&) = delete;
  AVRecorderCore& operator=(const AVRecorderCore&) = delete;

  // Controller side (av_recorder.cpp).
  int CreateWriter(WORD wType, WORD wSubtype);
  int Open(const std::shared_ptr<AVRecorderCore>& self, LPCWSTR pszPath, const RecordParams* pParams);
  void StartRecording();
  void AddVideoData(const BYTE* pData, DWORD dwLength, const AVRecordStamp* pStamp);
  int Stop(int nStopType);
  int GetFrameState() const;
  bool HasRecorderThread() const { return static_cast<bool>(m_htRecorder); }

  // Recorder and writer threads (av_recorder_threads.cpp, av_recorder_audio.cpp).
  DWORD RunRecorder(const std::shared_ptr<AVRecorderCore>& self);
  DWORD RunWriter();

  std::unique_ptr<MediaFileWriter> m_pWriter;
  WCHAR m_szPath[AVR_PATH_CHARS] = {};

  UniqueThreadHandle m_htRecorder;
  DWORD m_dwRecorderId = 0;
  UniqueThreadHandle m_htWriter;
  DWORD m_dwWriterId = 0;
  HANDLE m_hWriterReady = nullptr;  // set once the writer thread has its message queue
  HANDLE m_hCallerThread = nullptr;
  int m_nCallerPriority = 0x7FFFFFFF;  // none saved

  HWND m_hwndNotify = nullptr;
  UINT m_uErrorMsg = 0;
  UINT m_uDoneMsg = 0;
  std::atomic<bool> m_bNotifyOff{false};

  std::atomic<int> m_nResult{AVR_OK};
  std::atomic<int> m_nWriterResult{AVR_OK};  // the last non-zero result of a batch write
  std::atomic<int> m_nCommand{AVR_CMD_NONE};
  std::atomic<bool> m_bMuteTail{false};
  std::atomic<int> m_nState{AVR_STATE_IDLE};
  std::atomic<bool> m_bDetached{false};
  std::atomic<bool> m_bRunning{false};  // the recorder thread was started and not yet stopped  // Stop gave up waiting: the threads own the rest

  std::atomic<DWORD> m_dwRecordTime{0};
  std::atomic<DWORD> m_dwAudioTime{0};
  std::atomic<DWORD> m_dwLastVideoTime{0};
  std::atomic<DWORD> m_dwFramesReceived{0};
  std::atomic<DWORD> m_dwFramesDropped{0};
  DWORD m_dwReferenceTick = 0;

  // Filled by the recorder thread only, then handed to the writer thread whole.
  ChunkBatch* m_pAudioBatch = nullptr;
  ChunkBatch* m_pVideoBatch = nullptr;
  DWORD m_dwAudioBatchCapacity = 0;
  DWORD m_dwVideoBatchCapacity = 0;

  // Taken by whoever puts data in (AddVideoData) and by the recorder thread when the state leaves
  // recording, so that nothing is put into the ring or the data batch while they are emptied or
  // freed.
  std::mutex m_ingestMutex;
  ChunkBatch* m_pDataBatch = nullptr;  // guarded by m_ingestMutex
  DWORD m_dwDataBatchCapacity = 1;

  DWORD m_dwFrameSlotSize = 0;
  std::vector<FrameSlot> m_aSlots;
  std::atomic<DWORD> m_nSlotRead{0};

  int m_nSilentBuffers = 1;
  HWAVEIN m_hAudio = nullptr;
  bool m_bAudioStarted = false;
  DWORD m_dwAudioBufferBytes = 0;
  DWORD m_dwAudioBufferMs = 0;
  std::vector<AudioBufferEntry> m_aAudioBuffers;
  DWORD m_nAudioRead = 0;

  std::atomic<int> m_nWriterQuitMode{0};  // 1 finish, 2 abort

  // Parameters the recorder thread reads from the writer's copy.
  bool m_bAudio = false;
  bool m_bVideo = false;
  bool m_bContainer = false;
  WORD m_wLimitType = 0;
  DWORD m_dwLimitValue = 0;

 private:
  // Recorder thread parts.
  int Prepare();
  int PrepareFrames(const RecordParams& p);
  int PrepareAudio(const RecordParams& p);
  void Loop();
  void End();
  void OnStart();
  void OnFinish();
  void OnAbort();
  void RecordRound();
  void StopCapture();  // after an error: ring emptied, sound stopped without flushing
  void SetStateLocked(int nState);
  void SetError(int nResult);

  int MoveOneFrame();
  int FlushVideo();
  void EmptyRing();

  int StartAudio();
  void CollectAudio(bool bMute);
  int MoveAudio();
  int StopAndFlushAudio();
  void StopAudio();
  void CloseAudio();

  bool PostBatch(UINT uMsg, ChunkBatch*& pBatch);
  void AdvanceClock();
  void Notify();

  void FreeBuffers();
  void WriteBatch(const MSG& msg, bool bWrite);
};

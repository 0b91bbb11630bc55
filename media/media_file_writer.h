// MediaFileWriter: the abstract file writer the recording engine drives, and its result codes.
#pragma once

#include <atomic>

#include "media/chunk_batch.h"
#include "media/record_params.h"
#include "platform/windef.h"

// Results of the writers. Negative values are errors; the controller turns them into messages.
inline constexpr int MFW_OK = 0;
inline constexpr int MFW_LIMIT = 1;       // a limit was reached: this stream (and the other) is finished
inline constexpr int MFW_BATCH_FULL = 2;  // AddVideoChunk: write the batch and call again
inline constexpr int MFW_ERR_ARGUMENT = -1;
inline constexpr int MFW_ERR_SEEK = -24;
inline constexpr int MFW_ERR_CREATE = -26;
inline constexpr int MFW_ERR_WRITE = -27;  // a write failed or wrote fewer bytes
inline constexpr int MFW_ERR_MEMORY = -31;
inline constexpr int MFW_ERR_INITIALISED = -102;
inline constexpr int MFW_ERR_OPEN = -103;
inline constexpr int MFW_ERR_NOT_OPEN = -111;
inline constexpr int MFW_ERR_VIDEO_PARAMS = -121;
inline constexpr int MFW_ERR_AUDIO_FORMAT = -122;

// Writer types given to Init.
inline constexpr WORD MFW_TYPE_AVI = 1;
inline constexpr WORD MFW_TYPE_POSITIONED = 2;      // MP4 and 3G2 container data
inline constexpr WORD MFW_TYPE_POSITIONED_3GP = 4;  // 3GP container data

// Sound is gathered in buffers of this duration.
inline constexpr DWORD MFW_AUDIO_BUFFER_MS = 200;

inline constexpr DWORD MFW_NO_LIMIT = 0xFFFFFFFF;

// Threads: Init, Open/OpenForData and Reset run on the engine's caller; the Add... operations on the
// engine's recorder thread; the Write...Batch operations on its writer thread; Close on the recorder
// thread after the writer thread has ended. The writer takes no locks: the engine hands each batch
// over whole. dwNextFrameMs, dwFramesQueued and dwFrameMs may also be read on the driver's thread
// (the engine's early-frame filter); a stale value there only shifts that test by one frame.
class MediaFileWriter {
 public:
  MediaFileWriter() = default;
  MediaFileWriter(const MediaFileWriter&) = delete;
  MediaFileWriter& operator=(const MediaFileWriter&) = delete;
  // Each writer's own destructor abandons an open file (a base destructor cannot reach Close).
  virtual ~MediaFileWriter() = default;

  [[nodiscard]] virtual int Init(WORD wTypeIn, WORD wSubtypeIn);
  virtual void Reset();
  // pszPath is a device path; pParams is copied.
  [[nodiscard]] virtual int Open(LPCWSTR pszPath, const RecordParams* pParams);
  // Closes the file as an abandoned one (see Close with 1).
  virtual void Abandon();
  const RecordParams* GetParams() const { return &params; }
  // bAbort 0 finishes the file, 1 only closes it.
  [[nodiscard]] virtual int Close(int bAbort) = 0;
  virtual bool IsSupportedType(WORD wTypeIn, WORD wSubtypeIn) const = 0;
  virtual bool IsSupportedSize(DWORD nWidth, DWORD nHeight) const = 0;
  virtual bool IsSupportedCodec(WORD wCodec) const = 0;
  virtual DWORD GetAudioBufferMs() const = 0;
  virtual DWORD GetAudioBufferBytes() const = 0;
  virtual DWORD GetAudioBatchFactor() const = 0;
  virtual DWORD GetAudioChunkMax() const = 0;
  [[nodiscard]] virtual int AddAudioChunk(const BYTE* pData, DWORD dwLength, DWORD dwTime,
                                          ChunkBatch* pBatch) = 0;
  [[nodiscard]] virtual int WriteAudioBatch(ChunkBatch* pBatch) = 0;
  virtual DWORD GetFrameSlotSize() const = 0;
  virtual DWORD GetMaxFrameSize() const = 0;
  [[nodiscard]] virtual int AddVideoChunk(const BYTE* pData, DWORD dwLength, DWORD dwTime,
                                          ChunkBatch* pBatch) = 0;
  [[nodiscard]] virtual int WriteVideoBatch(ChunkBatch* pBatch) = 0;
  // The size the file would have if it were finished now.
  virtual DWORD GetProjectedSize() const = 0;
  [[nodiscard]] virtual int AddDataPiece(const BYTE* pData, DWORD dwLength, DWORD dwPosition,
                                         ChunkBatch* pBatch) = 0;
  [[nodiscard]] virtual int WriteDataBatch(ChunkBatch* pBatch) = 0;
  [[nodiscard]] virtual int OpenForData(LPCWSTR pszPath, const RecordParams* pParams) = 0;

  WORD Type() const { return wType; }
  bool IsOpen() const { return bOpen != 0; }
  bool IsVideoDone() const { return bVideoDone != 0; }
  bool IsAudioDone() const { return bAudioDone != 0; }
  DWORD FrameMs() const { return dwFrameMs.load(std::memory_order_relaxed); }
  DWORD NextFrameMs() const { return dwNextFrameMs.load(std::memory_order_relaxed); }
  DWORD FramesQueued() const { return dwFramesQueued.load(std::memory_order_relaxed); }
  DWORD FramesWritten() const { return dwFramesWritten; }
  DWORD FramesRepeated() const { return dwFramesRepeated; }
  DWORD AudioMs() const { return dwAudioMs; }
  DWORD BytesWritten() const { return dwBytesWritten; }
  DWORD TimeLimitMs() const { return dwTimeLimitMs; }
  DWORD SizeLimit() const { return dwSizeLimit; }

 protected:
  // The part of both opens that checks and copies the parameters and sets the limits.
  [[nodiscard]] int OpenParams(LPCWSTR pszPath, const RecordParams* pParams);

  WORD wType = 0;  // 0 until Init
  WORD wSubtype = 0;
  BYTE bOpen = 0;
  BYTE bVideoDone = 0;  // only goes from 0 to 1 during a recording
  BYTE bAudioDone = 0;
  DWORD dwFrameRate = 0;
  std::atomic<DWORD> dwFrameMs{0};
  std::atomic<DWORD> dwFramesQueued{0};  // video chunks added, repeats included
  DWORD dwFramesWritten = 0;
  DWORD dwFramesRepeated = 0;
  std::atomic<DWORD> dwNextFrameMs{0};  // time stamp of the next video chunk
  DWORD dwAudioMs = 0;
  DWORD dwTimeLimitMs = MFW_NO_LIMIT;  // time limit + 250 ms
  DWORD dwBytesWritten = 0;
  DWORD dwHeaderSize = 0;
  DWORD dwSizeLimit = MFW_NO_LIMIT;
  RecordParams params{};
};

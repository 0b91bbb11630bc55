// AVRecorder: the recording engine, with its recorder and writer threads, for one recording.
#pragma once

#include <memory>

#include "media/record_params.h"
#include "platform/windef.h"

class MediaFileWriter;
class AVRecorderCore;

// Results of the engine (besides every MFW_* result of the writers).
inline constexpr int AVR_OK = 0;
inline constexpr int AVR_LIMIT = 1;  // a limit ended the recording: the done message
inline constexpr int AVR_ERR_ARGUMENT = -1;
inline constexpr int AVR_ERR_WRITER_TYPE = -11;
inline constexpr int AVR_ERR_MEMORY = -31;  // out of memory, or a thread could not be created
inline constexpr int AVR_ERR_NO_WRITER = -101;
inline constexpr int AVR_ERR_WRITER_EXISTS = -102;
inline constexpr int AVR_ERR_RUNNING = -103;
inline constexpr int AVR_ERR_AUDIO_OPEN = -141;
inline constexpr int AVR_ERR_AUDIO_START = -142;  // a sound buffer could not be prepared or queued

// Stop types.
inline constexpr int STOP_FINISH = 0;   // finish the file
inline constexpr int STOP_ABORT = 1;    // abandon the file and delete it
inline constexpr int STOP_BY_USER = 2;  // finish, and silence the sound collected after the stop

// Command slot and states of the recorder thread.
inline constexpr int AVR_CMD_NONE = 0;
inline constexpr int AVR_CMD_START = 1;
inline constexpr int AVR_CMD_FINISH = 3;
inline constexpr int AVR_CMD_ABORT = 4;
inline constexpr int AVR_STATE_IDLE = 0;
inline constexpr int AVR_STATE_READY = 1;
inline constexpr int AVR_STATE_RECORDING = 2;

// GetFrameState when container data was taken.
inline constexpr int AVR_FRAMES_DATA = 2;

// The time stamp the driver gives with a frame: the first word has no effect, the second is the
// frame's time in ms (JPEG frames) or the piece's file position (container data).
struct AVRecordStamp {
  DWORD dwUnused;
  DWORD dwValue;
};

// One engine per recording. The controller's thread constructs it and calls CreateWriter, Open,
// Stop and the destructor; the driver's callback thread calls StartRecording and AddVideoData
// (the main window's thread may call AddVideoData too); the getters may be called from any thread.
// While recording, the engine posts uErrorMsg (an error) or uDoneMsg (a limit ended the recording)
// to hwndNotify every 100 ms, both parameters 0, until Stop; Stop removes those still queued, so
// Stop must run on the thread that owns hwndNotify.
class AVRecorder {
 public:
  AVRecorder();
  // Stops with STOP_ABORT when the threads still run, then destroys the writer.
  ~AVRecorder();
  AVRecorder(const AVRecorder&) = delete;
  AVRecorder& operator=(const AVRecorder&) = delete;

  // wType 1 AVI (subtype 1), 2 or 4 container data at positions (subtypes 1 and 3).
  [[nodiscard]] int CreateWriter(WORD wType, WORD wSubtype);
  // Opens the writer for pszPath (copied) and starts the recorder and writer threads; returns once
  // they are ready. pParams is copied by the writer. On a failure the file is deleted and nothing
  // is posted. nPriority 1..3 raises the calling thread to nPriority - 1 until Stop.
  [[nodiscard]] int Open(LPCWSTR pszPath, const RecordParams* pParams);
  // The first frame came: starts taking data (and sound). Returns once the recorder thread has
  // taken the command.
  void StartRecording();
  // A JPEG frame (pStamp null: stamped with the recording clock) or a piece of container data at
  // the file position pStamp->dwValue. pData is copied before the call returns. Ignored unless
  // recording without an error.
  void AddVideoData(const BYTE* pData, DWORD dwLength, const AVRecordStamp* pStamp = nullptr);
  // Ends the recording and returns once the file is finished (or abandoned and deleted) and both
  // threads have ended. Returns the final result: a failed last batch or a failed close of the file
  // shows here even when nothing was posted for it. Calling it again does nothing more.
  int Stop(int nStopType);

  // 0, AVR_LIMIT or a negative error.
  int GetResult() const;
  // The recording clock in ms.
  DWORD GetRecordTime() const;
  // 0 nothing taken, AVR_FRAMES_DATA container data taken, otherwise the frames queued by the
  // writer.
  int GetFrameState() const;

  // Counters for the tests and the benchmarks.
  DWORD FramesReceived() const;
  DWORD FramesDropped() const;
  int State() const;
  // The writer, null before CreateWriter; its counters are safe to read once Stop returned.
  const MediaFileWriter* Writer() const;

 private:
  // Everything the recorder and writer threads touch. Shared with the threads, so an engine whose
  // threads do not end in time can be let go without freeing what they still use.
  std::shared_ptr<AVRecorderCore> m_pCore;
};

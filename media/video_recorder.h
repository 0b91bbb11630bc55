// CVideoRecorder: one video recording from the engine's open to the kept or deleted file — the
// engine and driver records, the frame and limit callbacks, the limits and the outcome.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/wstring.h"
#include "media/record_params.h"
#include "media/record_settings.h"
#include "platform/camera_driver.h"
#include "platform/windef.h"

class AVRecorder;

// Messages and the command the controller posts to the main window.
inline constexpr UINT RECORD_WM_AV_ENCODER_ERROR = 1524;
inline constexpr UINT RECORD_WM_AV_ENCODER_DONE = 1525;
inline constexpr UINT RECORD_CMD_STOP = 4023;  // IDC_CMD_STOP_RECORD

// Message ids the controller reports with.
inline constexpr UINT RECORD_MSG_FAILED_DELETED = 30027;
inline constexpr UINT RECORD_MSG_STOPPED_SAVED = 30028;
inline constexpr UINT RECORD_MSG_NO_MEMORY = 46040;
inline constexpr UINT RECORD_MSG_DRIVER_REFUSED = 30025;  // the camera could not be started

// What the application hands over for one recording, read when it starts.
struct RecordSetup {
  HWND hwndNotify = nullptr;  // the main window: the engine's notifications and the stop command
  int nVideoFormat = VIDEO_FORMAT_MP4;
  int nSizeCode = 0;
  DWORD nWidth = 0;  // the frame size of the video size
  DWORD nHeight = 0;
  DWORD nPreviewWidth = 0;  // the preview rectangle
  DWORD nPreviewHeight = 0;
  DWORD nFrameRate = 0;
  bool bRecordAudio = false;
  bool bVideoShare = false;  // the video-share type: its own bit rate, and always sound
  bool bRotated = false;     // the display is turned for the live picture
  int nStorageIndex = 0;
  DWORD dwRecLimit = 0;  // RECORD_USER_LIMIT_ON, RECORD_USER_LIMIT_TIME
  int nRecLimitSize = 0;  // KiB or seconds
  DWORD dwRecMemLimit = 0;  // free physical memory a recording keeps
  CWString strSaveFolder;   // the folder the file is made in (its free space sets the limits)
  CAMERA_RECORD_LIMIT_CALLBACK pfnRecordLimit = nullptr;  // forwards to OnRecordLimit
};

// What the application does for the controller. Every call comes from the UI thread unless it
// says otherwise.
class IRecordHost {
 public:
  // Camera_SetRecordParams; the driver writes its last-frame pointer into the record.
  [[nodiscard]] virtual BOOL SetDriverRecordParams(CameraRecordParams& params) = 0;
  // Driver thread: the first frame of the recording arrived (the view's first-frame mark).
  virtual void OnFirstRecordFrame() = 0;
  // Driver thread: a frame was recorded (the frame-rate text counts it when it is shown).
  virtual void OnRecordFrameCounted() = 0;

 protected:
  ~IRecordHost() = default;
};

// How a recording ended, for the report and the last capture.
struct RecordOutcome {
  bool bKept = false;      // the file exists and is the new last capture
  UINT nBoxMessage = 0;    // 0, RECORD_MSG_FAILED_DELETED or RECORD_MSG_STOPPED_SAVED
  CWString strErrorText;   // the error's text for the box
  CWString strFile;        // the recording's file (deleted unless bKept)
  DWORD dwDurationMs = 0;  // the engine's time at the stop
};

// Owned by the application object for the program's lifetime; one recording at a time. Open,
// the timer, the engine's messages and Close run on the UI thread; OnRecordFrame and
// OnRecordLimit on the driver's callback thread, only while the camera session for video runs
// (Close is called after it ended, so no callback overlaps it).
class CVideoRecorder final {
 public:
  explicit CVideoRecorder(IRecordHost& host);
  ~CVideoRecorder();
  CVideoRecorder(const CVideoRecorder&) = delete;
  CVideoRecorder& operator=(const CVideoRecorder&) = delete;

  // A new recording: forgets every outcome and the file of the last one, so nothing of it can be
  // deleted or reported again.
  void Prepare();

  // Creates and opens the engine for strFile (a device path) and hands the driver its record: 0,
  // or the message id of the failure. A failure leaves the engine (and the file once it was
  // opened) for Close.
  [[nodiscard]] int Open(const RecordSetup& setup, const CWString& strFile);

  // The outcome flags are cleared once the engine and the driver are set up.
  void ClearOutcome();

  // Driver thread: a recorded frame (AVI) or a piece of container data at its file position.
  void OnRecordFrame(const BYTE* pData, DWORD nLength, DWORD dwStamp);
  // Driver thread: the driver's limit callback; type 32 with value 34 is its size limit.
  void OnRecordLimit(DWORD dwType, DWORD dwValue);
  // The engine's error (1524) or done (1525) notification.
  void OnEncoderMessage(UINT uMsg);
  // A frame the program encoded itself, without a stamp (the frame message of the main window).
  void AddProgramFrame(const BYTE* pData, DWORD nLength);

  // The recording timer: the engine's time in ms (capped at 359999000); the stop command is
  // posted once the profile's time limit is reached.
  DWORD OnRecordTimer();

  // The stop command: the user (or a limit) asked; the file is finished, not abandoned.
  void MarkStopByUser() { m_nIsStopRecByUser = 2; }
  // What the stop command looks at before it stops: nothing will be kept, or an error is pending.
  [[nodiscard]] bool IsLost() const;
  [[nodiscard]] bool HasErrorText() const;
  // A failed start: the file is abandoned.
  void AbortSave();

  // Stops and destroys the engine, decides keep or delete (deleting an abandoned file) and
  // returns the report. Safe when no engine exists (nothing to report then).
  RecordOutcome Close();

  [[nodiscard]] bool HasEngine() const { return m_pAVRecorder != nullptr; }
  // The running recording's time in ms (capped), 0 without an engine.
  [[nodiscard]] DWORD RecordTime() const;
  // The driver's last frame (YUV 4:2:0 of the preview rectangle) of the last recording, or null.
  [[nodiscard]] LPBYTE LastFrame() const { return m_pLastFrame; }
  // The last frame's byte size, as the driver was told it.
  [[nodiscard]] DWORD LastFrameBytes() const { return m_pLastFrame ? m_dwPreviewFrameBytes : 0; }
  [[nodiscard]] const CWString& RecordFile() const { return m_strRecordFile; }
  [[nodiscard]] int StopByUser() const { return m_nIsStopRecByUser; }
  [[nodiscard]] bool AbortSaveSet() const;
  [[nodiscard]] DWORD RecordDuration() const { return m_dwRecordDuration; }
  // The records as the last Open filled them.
  [[nodiscard]] const RecordParams& EngineParams() const { return m_recordParams; }
  [[nodiscard]] const CameraRecordParams& DriverParams() const { return m_cameraParams; }
  [[nodiscard]] const RecordLimits& Limits() const { return m_limits; }

 private:
  void PostStop();
  void SetError(UINT nMessageId, bool bAbort);

  IRecordHost& m_host;
  RecordSetup m_setup;
  std::unique_ptr<AVRecorder> m_pAVRecorder;
  std::atomic<AVRecorder*> m_pActiveRecorder{nullptr};  // what the driver thread feeds
  CWString m_strRecordFile;
  bool m_bFileOpened = false;  // the engine created the file: an abandoned one is deleted

  mutable std::mutex m_outcomeLock;  // the driver's memory stop and the engine's messages
  CWString m_strRecordError;         // guarded by m_outcomeLock
  int m_bAbortSave = 0;              // guarded by m_outcomeLock
  int m_nIsStopRecByUser = 0;
  std::atomic<int> m_bRecordStopPosted{0};
  std::atomic<int> m_bFirstFramePassed{0};
  uint64_t m_llMetaDataReserve = 0;
  DWORD m_dwRecordDuration = 0;

  RecordParams m_recordParams{};
  CameraRecordParams m_cameraParams{};
  RecordLimits m_limits{};
  DWORD m_dwPreviewFrameBytes = 0;     // the driver reads it through CameraRecordParams
  LPBYTE m_pLastFrame = nullptr;       // written by the driver at Camera_SetRecordParams
  std::vector<BYTE> m_recordFrameBuf;  // the preview rectangle in 16 bits, while recording
};

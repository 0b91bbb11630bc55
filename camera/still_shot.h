// CStillShot: one still shot from the driver's two callbacks to the saved JPEG: the handshake's
// events and frames, the frame record and the save job, the encode thread and its result.
#pragma once

#include <atomic>
#include <vector>

#include "base/unique_handle.h"
#include "base/wstring.h"
#include "camera/still_capture.h"
#include "platform/camera_driver.h"
#include "platform/windef.h"

// What the shot needs from the application: the file's name, the date stamp and the settings of
// the picture (before an encode), the numbers and the review after it, and the driver's encoder.
class IStillShotHost {
 public:
  virtual ~IStillShotHost() = default;
  // UI thread, before every encode: names the file when bWriteFile (keeping the naming numbers it
  // had before in job.anNumbers), draws the date stamp and settles the settings of the picture of
  // rec into job, so that the encode touches no naming state, registry or GDI object. 0 or the
  // naming error.
  virtual int PrepareSnapSave(StillSaveJob& job, const StillFrameRecord& rec, BOOL bWriteFile) = 0;
  // UI thread, after the encode: nResult 0 makes job's file the last capture and refreshes the
  // counters; any other result puts the naming numbers back.
  virtual void SnapSaveFinished(const StillSaveJob& job, int nResult) = 0;
  // The encode thread, when its save ended: hands the result to the UI thread (posted, never sent).
  virtual void PostSnapSaveResult(DWORD dwSerial, int nResult, int nShotOrientation) = 0;
  // Any thread: the driver's encode of a frame of its own format (Camera_EncodeJPEG).
  virtual BOOL DriverEncodeJpeg(EncodeJpegParams* pParams) = 0;
};

// Where the shot's handshake stands. A shot is two callbacks: the first (the review frame) waits in
// the driver until the program acknowledges it, the second (the full frame) returns at once.
enum class StillShotState {
  kClosed,       // no shot: the events do not exist
  kAwaitFirst,   // the still stream runs, no frame taken yet
  kAwaitSecond,  // the first frame is taken
  kSecondTaken,  // the second frame is taken (or it never came): the frames are closed
  kNoFirst,      // the first frame never came
  kDropped,      // a power-off dropped the shot: nothing is saved
};

// What WaitNextFrame saw.
enum class StillFrameWait {
  kFirst,     // the first frame arrived
  kSecond,    // the second frame arrived
  kNoFirst,   // the first frame did not come in time; the driver was released
  kNoSecond,  // the second did not come in time; the shot has no frame to encode
  kNotWaiting,
};

class CStillShot final {
 public:
  explicit CStillShot(IStillShotHost& host) : m_host(host) {}
  // Joins the encode thread without a bound: nothing it uses may go before it ends.
  ~CStillShot();
  CStillShot(const CStillShot&) = delete;
  CStillShot& operator=(const CStillShot&) = delete;

  // ---- The handshake (OnEnterRecImage to OnLeaveRecImage), UI thread unless said otherwise ----
  // Creates the shot's named events ("EVENT_FOR_IMAGE_CAPTURE", "EVENT_FOR_IMAGE_CB_SYNC") and
  // starts the two-frame state afresh: 0, STILL_ERR_EVENT when an event cannot be made, or
  // STILL_ERR_CAPTURE when its name exists already (another capture holds it); then nothing is open.
  [[nodiscard]] int BeginShot();
  // Closes the events. The still stream has ended, so no callback uses them any more.
  void EndShot();
  bool IsShotOpen() const { return m_hImgSnapEvent.isValid(); }
  StillShotState State() const { return m_state.load(); }
  // The driver thread, in its capture callback: takes the frame when it is one of the shot's two
  // and signals it; the first then waits for the acknowledgement (at most nAckWaitMs). False for a
  // frame that is not taken (a stray third, or no shot open).
  bool OnCaptureFrame(LPBYTE pFrame, DWORD nLength, DWORD nAckWaitMs);
  // Waits at most nTimeoutMs for the next frame of the shot and moves the state on. A missing
  // first frame releases the driver's wait; a missing second closes the frames without one.
  StillFrameWait WaitNextFrame(DWORD nTimeoutMs);
  // Lets the driver's first callback return: the program no longer reads the first frame.
  void Acknowledge();
  // A power-off during the shot: the driver is released and the shot is dropped unsaved.
  void DropForPowerOff();
  bool IsAbortedByPowerOff() const { return m_bCaptureAbortedByPowerOff.load(); }
  // Callbacks the UI thread has counted (1 after the first frame, 2 after the second).
  int CallbacksTaken() const { return m_nCaptureCallbacks.load(); }
  // The frame of the last taken callback (driver memory) and the length the driver gave with it.
  LPBYTE Frame() const { return m_pSnapFrame.load(); }
  DWORD FrameLength() const { return m_nSnapLength.load(); }
  // The shot's named events, for the series that share them (finish events are their own).
  HANDLE SnapEvent() const { return m_hImgSnapEvent.get(); }
  HANDLE SyncEvent() const { return m_hCbSyncEvent.get(); }

  // ---- The save ----
  // The frame record and the job of the next encode. Written on the UI thread only while no
  // threaded save runs (IsSaving false); the encode reads them.
  StillFrameRecord& Record() { return m_record; }
  StillSaveJob& Job() { return m_job; }
  // Names, stamps and settles the save through the host (UI thread): 0 or the naming error, which
  // has been handed to SnapSaveFinished already.
  int PrepareSave(BOOL bWriteFile);
  // Encodes the record and writes the job's file (pOut null), or copies the encoded bytes to pOut
  // (room for the picture's frame bytes). 0 or the capture error. The UI thread, or alone on the
  // encode thread; a dropped shot is refused.
  int EncodeImage(LPBYTE pOut);
  // Stamps, encodes (the driver for its own format, else the program with its EXIF) and writes the
  // job's file (bWriteFile) or copies the bytes to pOut; a failure leaves no file. Same threads as
  // EncodeImage.
  int SaveSnapImage(LPBYTE pFrame, size_t nFrameBytes, int nWidth, int nHeight, DWORD dwFormat,
                    const BYTE* pThumbSrc, BOOL bWriteFile, LPBYTE pOut);
  // The encode on the encode thread (priority below normal); false when it cannot start.
  bool StartEncodeThread();
  // Joins the encode thread at normal priority for at most nBoundMs: true once it has ended (its
  // handle is closed), false with a trace while it still runs (it stays owned here and IsSaving
  // stays true, so nothing it uses may be released yet).
  bool Join(DWORD nBoundMs);
  // The encode thread exists and has not ended.
  bool IsSaving() const;
  bool HasEncodeThread() const { return m_htEncodeImage.isValid(); }
  // A threaded save that has ended and was not settled yet: takes its result once (UI thread).
  bool TakeFinishedSave(int* pnResult);
  DWORD SaveSerial() const { return m_dwSnapSerial; }
  bool IsSavePending() const { return m_bSnapSavePending; }

  // 0, or the error of the last capture.
  int CaptureError() const { return m_nCaptureError.load(); }
  void SetCaptureError(int n) { m_nCaptureError = n; }
  DWORD EncodedBytes() const { return m_nEncodedBytes.load(); }

 private:
  static DWORD EncodeImageThread(LPVOID pParam);

  IStillShotHost& m_host;

  UniqueEvent m_hImgSnapEvent;  // set by the callback for each frame it takes
  UniqueEvent m_hCbSyncEvent;   // set by the program: the first callback may return
  std::atomic<StillShotState> m_state{StillShotState::kClosed};
  // Written by the driver thread before it sets m_hImgSnapEvent.
  std::atomic<int> m_nFramesAccepted{0};
  std::atomic<int> m_bCbSyncWaited{0};
  std::atomic<LPBYTE> m_pSnapFrame{nullptr};
  std::atomic<DWORD> m_nSnapLength{0};
  std::atomic<int> m_nCaptureCallbacks{0};
  std::atomic<bool> m_bCaptureAbortedByPowerOff{false};

  StillFrameRecord m_record;
  StillSaveJob m_job;
  std::vector<BYTE> m_thumbSource;  // the screen-size copy of a large picture (the EXIF thumbnail)
  UniqueThread m_htEncodeImage;
  std::atomic<int> m_nSnapSaveResult{0};
  bool m_bSnapSavePending = false;  // a threaded save not settled on the UI thread yet
  DWORD m_dwSnapSerial = 0;         // counts the threaded saves, so a late result finds its own
  std::atomic<int> m_nCaptureError{0};
  std::atomic<DWORD> m_nEncodedBytes{0};
};

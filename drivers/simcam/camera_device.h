// The simulated camera: sensor state, picture properties, the driver thread and its sessions.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "drivers/simcam/frame_source.h"
#include "drivers/simcam/picture_adjust.h"
#include "drivers/simcam/record_session.h"
#include "drivers/simcam/still_encoder.h"
#include "platform/camera_driver.h"

namespace simcam {

// One instance per process; every export forwards to it. Exports may be called from any thread;
// the frames, the preview drawing and the focus result come from the one driver thread, which
// lives from Init to Deinit.
class CameraDevice {
 public:
  static CameraDevice& instance();
  // The idle condition of the device: the live picture shows the last picture settings.
  bool pictureIsCurrent() const {
    return m_settingsShown.load(std::memory_order_acquire) == m_settingsChanged.load(std::memory_order_acquire);
  }
  ~CameraDevice();

  BOOL init(DWORD cameraId, DWORD* error);
  BOOL deinit();
  BOOL begin(const CameraBeginParams* params);
  // Returns after the running callback (if any) has returned; no callback follows. Called from a
  // callback it returns at once and the session delivers nothing more.
  BOOL end();
  BOOL getProperty(DWORD id, DWORD* value);
  BOOL setProperty(DWORD id, const DWORD* value);
  BOOL flashLight(DWORD mode);
  BOOL setExifInfo(const ExifInfoParams* params);
  // Keeps the record for the next recording session and writes its last-frame pointer: planar
  // 4:2:0 of the preview rectangle turned (*pnFrameBytes bytes), black until a recording draws
  // into it, valid until the next Camera_SetRecordParams or Camera_Deinit.
  BOOL setRecordParams(CameraRecordParams* params);
  // Encodes a frame of the last still session; the output stays valid until the next encode.
  // Called on any thread, but not during the next Camera_Begin (which waits for it).
  BOOL encodeJpeg(EncodeJpegParams* params);

 private:
  CameraDevice() = default;

  enum class FocusOutcome { kLock, kFail, kNone };
  // How a shot's callbacks go: the handshake, or one of the faults the device can be told to show.
  enum class StillFault { kNone, kNoSecond, kLate, kThird };

  struct Session {
    CameraBeginParams params{};
    int screenWidth = 0;  // screen rectangle, inclusive edges turned into a size
    int screenHeight = 0;
    int frameWidth = 0;  // frames delivered to the program (still sessions)
    int frameHeight = 0;
    ViewWindow view;
    bool drawPreview = false;
    CAMERA_CAPTURE_CALLBACK capture = nullptr;
    // A burst or sports session: the preview goes on and every frame is also handed to this
    // callback as (frame, length); a burst callback reads only the frame.
    CAMERA_SPORTS_CALLBACK series = nullptr;
    uint32_t seriesDelivered = 0;  // series frames handed out in this session
    long seriesStop = -1;          // the fault: no series frame after this many (-1 none)
    int shotsDelivered = 0;  // still callbacks given in this session (two per shot)
    int shotsPlanned = 2;    // 1 without a second callback, 3 with a stray third one
    uint32_t framesDrawn = 0;  // preview frames drawn in this session (traced now and then)
    uint32_t lateMs = 0;     // extra delay of the second callback (the late fault)
    uint32_t nextFrameTick = 0;
    // Recording: frames at the record's rate, on a grid of slots from the first frame.
    CAMERA_RECORD_CALLBACK record = nullptr;
    int recordRate = 0;
    uint32_t recordStart = 0;  // tick of slot 0
    uint32_t recordSlot = 0;   // the slot of the next frame
  };

  void stopThreadLocked(std::unique_lock<std::mutex>& lock);
  void run();
  void produceFrame(Session& session, uint32_t now);
  void drawPreview(const Session& session, const PictureSettings& settings, uint32_t sourceTime);
  void deliverStill(Session& session, const PictureSettings& settings, uint32_t sourceTime);
  void recordFrame(Session& session, const PictureSettings& settings, uint32_t sourceTime);
  BOOL checkRecordSession(const CameraBeginParams* p, Session& s, std::unique_ptr<RecordSession>& recording);
  // The recording of the session that ended, finished on the driver thread (lock held on entry
  // and exit).
  void finishRecording(std::unique_lock<std::mutex>& lock);
  void scheduleNext(Session& session);
  // A burst or sports session's frame: the one made ahead is handed to the callback while the
  // maker thread makes the next. Sets session.nextFrameTick to the moment the next one shows.
  void handOverSeriesFrame(Session& session, uint32_t now);
  // Lock held: has the maker thread make the session's next frame, showing the moment tick, into
  // the buffer the callback does not read.
  void queueSeriesFrame(std::unique_lock<std::mutex>& lock, const Session& session, uint32_t tick);
  void runMaker();
  void stopMakerLocked(std::unique_lock<std::mutex>& lock);
  bool refused(DWORD id) const;
  uint32_t frameInterval() const;

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;  // the driver thread waits on it for work or a deadline
  std::condition_variable m_idle;  // end() waits on it for the running frame to finish
  std::thread m_thread;
  std::thread::id m_threadId;
  bool m_quit = false;

  bool m_initialised = false;
  DWORD m_cameraId = 0;
  int m_fps = 30;
  std::unique_ptr<FrameSource> m_source;  // used on the driver thread only
  uint32_t m_sourceStart = 0;

  std::optional<Session> m_session;
  uint64_t m_sessionSerial = 0;
  bool m_inFrame = false;                 // the driver thread works on a frame of the session
  // Frames of the last still session, one per callback, kept to the next begin: the program
  // encodes the first when the second is late, and a stray third must not overwrite either.
  // Their memory is kept for the next shot and given back when a preview begins.
  PixelBuffer m_stillFrames[3];
  bool m_stillDelivered[3] = {};  // handed to the program in the last still session
  int m_stillWidth = 0;
  int m_stillHeight = 0;
  int m_encoders = 0;           // encodes reading m_stillFrames; begin() waits for none
  std::vector<uint8_t> m_jpeg;  // the last encode's output (guarded by m_encodeMutex)
  std::mutex m_encodeMutex;

  // The record of the last Camera_SetRecordParams, taken by the next recording session.
  std::optional<RecordSettings> m_record;
  // Set by begin() for a recording session; the driver thread's from then on, finished there
  // when the session ends (end() waits for it).
  std::unique_ptr<RecordSession> m_recording;
  // The program's last frame of a recording (see setRecordParams). Written on the driver thread
  // while a recording runs, read by the program only after Camera_End.
  PixelBuffer m_lastFrame;
  bool m_lastFrameWarned = false;

  PictureSettings m_settings;
  // Picture settings changed while a live picture is drawn, and the change the live picture shows
  // last: the device's idle wait holds until they agree, so a screenshot after it shows the new
  // settings.
  std::atomic<uint64_t> m_settingsChanged{0};
  std::atomic<uint64_t> m_settingsShown{0};
  // Raises m_settingsShown to change (never lowers it: a late frame of an ended session may hold
  // an older one) and wakes the idle wait when that made the picture current.
  void showSettings(uint64_t change);
  DWORD m_backlight = 0;
  DWORD m_flash = CAMERA_FLASH_OFF;
  DWORD m_frameCount = 0;  // frames since the last read of property 11
  bool m_focusPending = false;
  uint32_t m_focusDeadline = 0;
  FocusOutcome m_focusOutcome = FocusOutcome::kLock;
  StillExifInfo m_exif;

  PictureAdjust m_adjust;  // driver thread only
  YuvImage m_sensorFrame;  // driver thread only
  // Driver thread only: the picture of the moment of the shot, at the capture size; given back
  // after the shot's last callback.
  YuvImage m_shot;
  YuvImage m_turned;
  YuvImage m_recordPicture;  // driver thread only: a recording that draws no preview
  // A series frame made ahead: what the maker thread is asked to make, and what it made. The
  // sensor costs the host the callback's time only: while the program's callback reads one
  // buffer, the maker draws the preview and makes the next series frame into the other.
  struct SeriesJob {
    Session session;
    uint64_t serial = 0;  // the session's; a frame of an ended session is dropped
    PictureSettings settings;
    uint64_t settingsChange = 0;
    uint32_t tick = 0;  // the moment the frame shows
    int buffer = 0;
  };
  std::thread m_maker;
  std::condition_variable m_makerWake;  // the maker waits on it for a job
  std::condition_variable m_made;       // the driver thread waits on it for the job's frame
  bool m_makerQuit = false;
  std::optional<SeriesJob> m_seriesJob;   // asked for, not yet made
  bool m_makerBusy = false;               // a job is asked for or being made (begin and end wait)
  std::optional<SeriesJob> m_seriesMade;  // made, not yet handed over
  // Written by the maker thread for the job it makes, read by the driver thread once it is made:
  // a series frame per buffer, and the maker's picture (the preview's members above are the
  // maker's while a series session runs).
  YuvImage m_seriesShot;
  PixelBuffer m_seriesFrames[2];
  std::vector<uint16_t> m_rgb;  // a preview that the display clips
  // Driver thread only. The preview redraws only what moved while the adjusted frame, the turned
  // frame and the overlay all hold the last frame of the same session, shown whole.
  YuvImage m_adjusted;
  std::vector<PixelRect> m_changed;
  std::vector<PixelRect> m_turnedAreas;
  uint64_t m_frameSerial = 0;    // the session serial of the frame being made
  uint64_t m_previewSerial = 0;  // that of the last preview frame kept
  bool m_previewKept = false;
  const void* m_keptOverlay = nullptr;
  int m_keptStride = 0;
};

}  // namespace simcam

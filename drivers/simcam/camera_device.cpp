// The simulated camera's sessions: validation of every record, the driver thread, preview drawing
// into the overlay, still frames, properties and the focus result.
#include "drivers/simcam/camera_device.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/rotate.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

#include "drivers/simcam/host_link.h"
#include "drivers/simcam/preview_areas.h"

namespace simcam {
namespace {

// The second-camera bit 0x1000 is part of this default, so Camera_Init accepts both camera ids
// until the sensor-type setting names a type without it; a type of 0 means no camera at all.
constexpr DWORD kDefaultSensorType = 0x1004;
constexpr DWORD kSecondCameraBit = 0x1000;
constexpr int kMainFps = 30;
constexpr int kSecondFps = 15;
constexpr uint32_t kDefaultFocusMs = 300;
// Past the program's 10000 ms wait for the second callback.
constexpr uint32_t kDefaultLateMs = 12000;
// Upper bound for both sides of the source, the screen rectangle and the still frame. It also
// bounds the buffers: a 4096 by 4096 frame in 4:2:0 takes 4096 * 4096 * 3 / 2 = 25165824 bytes.
constexpr int kMaxSide = 4096;
// Every this many preview frames of a session the driver traces the count.
constexpr uint32_t kPreviewFramesTraced = 100;
// Longest host wait between checks, so a changed clock speed takes effect soon.
constexpr std::chrono::milliseconds kMaxHostWait{50};
// Error codes Camera_Init reports (the platform's values).
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorNotConnected = 1167;

// Compares ticks by their signed difference, so the answer stays right when the 32-bit count
// wraps: now 5 and deadline 0xFFFFFFF0 differ by 21, which counts as reached. This holds as long
// as the two lie less than 2^31 ms apart.
bool reached(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}

bool validLevel(DWORD v, DWORD max) {
  return v <= max;
}

bool oneOf(DWORD v, std::initializer_list<DWORD> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

// The array reference bounds the loop to the field's 260 characters, so a name without a
// terminator is not read past its end. A field that starts with zero gives an empty name.
std::u16string ownerName(const WCHAR (&name)[260]) {
  std::u16string text;
  for (WCHAR c : name) {
    if (c == 0) {
      break;
    }
    text.push_back(c);
  }
  // A name that fills the field loses its last character to the terminator.
  if (text.size() == 260) {
    text.pop_back();
  }
  return text;
}

}  // namespace

CameraDevice& CameraDevice::instance() {
  static CameraDevice device;
  return device;
}

CameraDevice::~CameraDevice() {
  std::unique_lock lock(m_mutex);
  m_session.reset();
  stopThreadLocked(lock);
}

// The caller holds the lock, and it is released for the join because run() needs the mutex to see
// m_quit and leave its loop. Other threads can therefore change state meanwhile. It must not be
// called on the driver thread, which would join itself; init and deinit refuse such calls first.
// m_quit goes back to false so that the next thread does not stop at once.
void CameraDevice::stopThreadLocked(std::unique_lock<std::mutex>& lock) {
  if (m_thread.joinable()) {
    m_quit = true;
    m_wake.notify_all();
    lock.unlock();
    m_thread.join();
    lock.lock();
    m_quit = false;
    m_threadId = {};
  }
  // After the driver thread: a hand-over may be waiting for the maker's frame.
  stopMakerLocked(lock);
}

// Works like the driver thread's stop: the lock is held on entry and on return, but open during
// the join. A maker that was never started is left alone.
void CameraDevice::stopMakerLocked(std::unique_lock<std::mutex>& lock) {
  if (!m_maker.joinable()) {
    return;
  }
  m_makerQuit = true;
  m_makerWake.notify_all();
  lock.unlock();
  m_maker.join();
  lock.lock();
  m_makerQuit = false;
  m_seriesJob.reset();
  m_seriesMade.reset();
  // A maker told to quit before it took its job leaves this flag set. Without clearing it here,
  // the waits on m_idle and m_made for an idle maker would never end.
  m_makerBusy = false;
}

// Looks the id up in a comma-separated list, where "all" matches every id. Base 0 lets the numbers
// be decimal or hexadecimal: "3,0x10" refuses the properties 3 and 16.
bool CameraDevice::refused(DWORD id) const {
  auto list = hostSetting("refuse-property");
  if (!list || list->empty()) {
    return false;
  }
  if (*list == "all") {
    return true;
  }
  std::stringstream items(*list);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (!item.empty() && std::strtoul(item.c_str(), nullptr, 0) == id) {
      return true;
    }
  }
  return false;
}

// Whole milliseconds between frames: 33 at 30 frames per second, 66 at 15. The clamp rules out a
// division by zero and keeps the result between 8 and 1000 ms, whatever rate the setting names.
uint32_t CameraDevice::frameInterval() const {
  return static_cast<uint32_t>(1000 / std::clamp(m_fps, 1, 120));
}

// Opens a camera in two stages. The checks and the configured failures come first and leave an
// open camera as it is; only then is a running session ended, both threads stopped, the state
// reset and a new driver thread started.
BOOL CameraDevice::init(DWORD cameraId, DWORD* error) {
  ensureHost();
  // The initialiser of a function-local static runs once per process, so opening the camera again
  // does not register the idle condition a second time.
  static const bool s_idleWatched = [] {
    hostAddIdleCondition([]() -> int { return CameraDevice::instance().pictureIsCurrent() ? 1 : 0; });
    return true;
  }();
  (void)s_idleWatched;
  hostTrace("[SimCam] Camera_Init(%u)", cameraId);
  if (error == nullptr) {
    hostTrace("[SimCam] Camera_Init: no error variable");
    return FALSE;
  }
  *error = 0;
  const DWORD sensorType = static_cast<DWORD>(hostSettingNumber("sensor-type").value_or(kDefaultSensorType));
  if (sensorType == 0) {
    hostTrace("[SimCam] Camera_Init: the device has no camera");
    *error = kErrorNotConnected;
    return FALSE;
  }
  if (cameraId != CAMERA_ID_MAIN && !(cameraId == CAMERA_ID_SECOND && (sensorType & kSecondCameraBit))) {
    hostTrace("[SimCam] Camera_Init: no camera %u (sensor type 0x%x)", cameraId, sensorType);
    *error = kErrorInvalidParameter;
    return FALSE;
  }
  const auto failCode = hostSettingNumber("init-error");
  if (hostSettingNumber("init-fails").value_or(0) != 0) {
    *error = static_cast<DWORD>(failCode.value_or(0));
    hostTrace("[SimCam] Camera_Init fails as the device is told to (error %u)", *error);
    return FALSE;
  }
  // Here the call returns TRUE with a nonzero error and opens nothing, so a caller has to look at
  // both results. With init-fails set, the branch above has already returned FALSE with the same
  // code, or with 0 if none is set.
  if (failCode.value_or(0) != 0) {
    *error = static_cast<DWORD>(*failCode);
    hostTrace("[SimCam] Camera_Init reports error %u as the device is told to", *error);
    return TRUE;
  }

  std::unique_lock lock(m_mutex);
  // The program's callbacks run on the driver thread. Going on from there would make that thread
  // wait for its own end in stopThreadLocked.
  if (m_thread.joinable() && std::this_thread::get_id() == m_threadId) {
    hostTrace("[SimCam] Camera_Init from a driver callback refused");
    *error = kErrorInvalidParameter;
    return FALSE;
  }
  // Opening again starts over with the named camera; a recording still running gets its end.
  if (m_session) {
    // end() takes the same non-recursive mutex, so it has to be free during the call. It also
    // waits for the driver thread, which needs the mutex to finish its frame and the recording.
    lock.unlock();
    end();
    lock.lock();
  }
  m_session.reset();
  // A new serial marks work begun for the old session as stale: run() and the maker compare it
  // before they store results or draw.
  ++m_sessionSerial;
  stopThreadLocked(lock);

  const bool second = cameraId == CAMERA_ID_SECOND;
  m_cameraId = cameraId;
  m_fps =
      static_cast<int>(hostSettingNumber(second ? "fps2" : "fps").value_or(second ? kSecondFps : kMainFps));
  m_settings = PictureSettings{};
  m_settings.mainsHz = static_cast<int>(hostSettingNumber("mains-hz").value_or(50));
  m_backlight = 0;
  m_flash = CAMERA_FLASH_OFF;
  m_frameCount = 0;
  m_focusPending = false;
  m_record.reset();
  const std::string sourceName = hostSetting(second ? "source2" : "source").value_or("");
  m_source = openFrameSource(sourceName, static_cast<int>(cameraId), frameInterval());
  m_sourceStart = hostTick();
  hostTrace("[SimCam] camera %u: %s at %d frames per second", cameraId, m_source->describe().c_str(), m_fps);
  m_initialised = true;
  // The thread starts while this function still holds the mutex, and run() begins by taking it. So
  // m_threadId is set before the first callback can happen, which the checks for calls from the
  // driver thread depend on.
  m_thread = std::thread([this] { run(); });
  m_threadId = m_thread.get_id();
  return TRUE;
}

// Closes the camera in a fixed order: end the session, stop both threads, then free what they
// used. The buffers may go only after the joins, since frames are produced without the mutex.
// Closing a camera that is not open succeeds and changes nothing.
BOOL CameraDevice::deinit() {
  std::unique_lock lock(m_mutex);
  hostTrace("[SimCam] Camera_Deinit()");
  if (m_thread.joinable() && std::this_thread::get_id() == m_threadId) {
    hostTrace("[SimCam] Camera_Deinit from a driver callback refused");
    return FALSE;
  }
  if (!m_initialised) {
    return TRUE;
  }
  if (m_session) {
    lock.unlock();
    end();
    lock.lock();
  }
  m_session.reset();
  ++m_sessionSerial;
  stopThreadLocked(lock);
  m_initialised = false;
  m_record.reset();
  m_recording.reset();
  m_lastFrame.release();
  m_recordPicture.release();
  m_focusPending = false;
  m_flash = CAMERA_FLASH_OFF;
  m_source.reset();
  // The driver thread is gone: everything the sessions held is given back.
  for (size_t i = 0; i < std::size(m_stillFrames); ++i) {
    m_stillFrames[i].release();
    m_stillDelivered[i] = false;
  }
  m_shot.release();
  m_seriesShot.release();
  for (PixelBuffer& frame : m_seriesFrames) {
    frame.release();
  }
  m_sensorFrame.release();
  m_adjusted.release();
  m_turned.release();
  m_rgb = {};
  m_previewKept = false;
  // encodeJpeg takes m_encodeMutex first and m_mutex inside it. Taking them here in the opposite
  // nesting could deadlock, so m_mutex is given up before the encode lock is taken.
  lock.unlock();
  {
    std::lock_guard encodeLock(m_encodeMutex);
    m_jpeg = {};
  }
  hostSetOverlayArea(0, 0, 0, 0);
  return TRUE;
}

// Checks the whole request and builds the session in a local variable, so a refusal leaves the
// device's state as it was. After the last check it waits until the device is idle, then publishes
// the session and wakes the driver thread.
BOOL CameraDevice::begin(const CameraBeginParams* p) {
  ensureHost();
  std::unique_lock lock(m_mutex);
  if (!m_initialised) {
    hostTrace("[SimCam] Camera_Begin: the camera is not open");
    return FALSE;
  }
  if (p == nullptr) {
    hostTrace("[SimCam] Camera_Begin: no parameters");
    return FALSE;
  }
  hostTrace(
      "[SimCam] Camera_Begin(kind %u, source %ux%u, crop %d,%d-%d,%d, draws %u, screen %d,%d-%d,%d, encode "
      "%u %d,%d-%d,%d)",
      p->bySessionKind, p->nSourceWidth, p->nSourceHeight, p->nCropLeft, p->nCropTop, p->nCropRight,
      p->nCropBottom, p->bDriverDraws, p->nScreenLeft, p->nScreenTop, p->nScreenRight, p->nScreenBottom,
      p->byEncodeKind, p->nEncodeLeft, p->nEncodeTop, p->nEncodeRight, p->nEncodeBottom);
  // Besides the self-wait further down, where the callback's own frame keeps m_inFrame true, this
  // turns away a program that tries to chain sessions from inside a callback.
  if (std::this_thread::get_id() == m_threadId) {
    hostTrace("[SimCam] Camera_Begin from a driver callback refused");
    return FALSE;
  }
  if (m_session) {
    hostTrace("[SimCam] Camera_Begin: a session is running");
    return FALSE;
  }
  if (hostSettingNumber("begin-fails").value_or(0) != 0) {
    hostTrace("[SimCam] Camera_Begin fails as the device is told to");
    return FALSE;
  }

  Session s;
  s.params = *p;
  const bool preview =
      p->bySessionKind == CAMERA_SESSION_PREVIEW_LIGHT || p->bySessionKind == CAMERA_SESSION_PREVIEW;
  const bool still =
      p->bySessionKind == CAMERA_SESSION_STILL_FLASH || p->bySessionKind == CAMERA_SESSION_STILL;
  const bool record =
      p->bySessionKind == CAMERA_SESSION_RECORD_LIGHT || p->bySessionKind == CAMERA_SESSION_RECORD;
  if (!preview && !still && !record) {
    hostTrace("[SimCam] Camera_Begin: unknown session kind");
    return FALSE;
  }
  if (p->nSourceWidth < 2 || p->nSourceHeight < 2 || p->nSourceWidth > kMaxSide ||
      p->nSourceHeight > kMaxSide) {
    hostTrace("[SimCam] Camera_Begin: bad source size");
    return FALSE;
  }
  const auto srcW = static_cast<LONG>(p->nSourceWidth);
  const auto srcH = static_cast<LONG>(p->nSourceHeight);
  // The edges are inclusive, so the largest valid right edge is the width minus one: 639 for a 640
  // wide source.
  if (p->nCropLeft < 0 || p->nCropTop < 0 || p->nCropRight < p->nCropLeft || p->nCropBottom < p->nCropTop ||
      p->nCropRight >= srcW || p->nCropBottom >= srcH) {
    hostTrace("[SimCam] Camera_Begin: crop window outside the source");
    return FALSE;
  }
  // The view is stored as fractions of the source, independent of the size a frame is rendered at.
  // A crop from 80 to 559 in a 640 wide source gives left 80 / 640 = 0.125 and width 480 / 640 =
  // 0.75.
  s.view.left = static_cast<double>(p->nCropLeft) / srcW;
  s.view.top = static_cast<double>(p->nCropTop) / srcH;
  s.view.width = static_cast<double>(p->nCropRight - p->nCropLeft + 1) / srcW;
  s.view.height = static_cast<double>(p->nCropBottom - p->nCropTop + 1) / srcH;

  if (preview) {
    if (p->byEncodeKind != CAMERA_ENCODE_PREVIEW) {
      hostTrace("[SimCam] Camera_Begin: a preview encodes nothing");
      return FALSE;
    }
    s.drawPreview = p->bDriverDraws != 0;
  } else if (record) {
    if (p->byEncodeKind != CAMERA_ENCODE_RECORD || p->pfnFrameCallback == nullptr) {
      hostTrace("[SimCam] Camera_Begin: a recording needs encode kind 3 and a callback");
      return FALSE;
    }
    if (!m_record) {
      hostTrace("[SimCam] Camera_Begin: a recording needs Camera_SetRecordParams first");
      return FALSE;
    }
    // Inclusive edges again: a 320x240 record needs the rectangle 0,0-319,239. The size itself was
    // fixed earlier by Camera_SetRecordParams, and this only confirms it.
    if (p->nEncodeLeft != 0 || p->nEncodeTop != 0 || p->nEncodeRight != m_record->width - 1 ||
        p->nEncodeBottom != m_record->height - 1) {
      hostTrace("[SimCam] Camera_Begin: the encode rectangle is not the record's %dx%d", m_record->width,
                m_record->height);
      return FALSE;
    }
    s.drawPreview = p->bDriverDraws != 0;
    s.record = reinterpret_cast<CAMERA_RECORD_CALLBACK>(p->pfnFrameCallback);
    s.recordRate = m_record->frameRate;
  } else {
    if (p->byEncodeKind != CAMERA_ENCODE_STILL || p->pfnFrameCallback == nullptr) {
      hostTrace("[SimCam] Camera_Begin: a still session needs encode kind 2 and a callback");
      return FALSE;
    }
    const LONG w = p->nEncodeRight - p->nEncodeLeft + 1;
    const LONG h = p->nEncodeBottom - p->nEncodeTop + 1;
    // Odd sides are refused because the frame is 4:2:0: one chroma pair covers two by two pixels,
    // and the later size w * h * 3 / 2 and the strides of w / 2 come out exact only for even
    // sides.
    if (p->nEncodeLeft != 0 || p->nEncodeTop != 0 || w < 2 || h < 2 || w > kMaxSide || h > kMaxSide ||
        (w & 1) || (h & 1)) {
      hostTrace("[SimCam] Camera_Begin: bad encode rectangle");
      return FALSE;
    }
    s.frameWidth = w;
    s.frameHeight = h;
  }
  if (still && p->bDriverDraws != 0) {
    // A burst or sports session: the live picture goes on, and each frame is handed out too.
    s.drawPreview = true;
    // The one callback pointer of the parameters has a different signature per session kind, so it
    // is stored in exactly one of record, series and capture. The rest of the driver tells the
    // kinds apart by which of them is not null.
    s.series = reinterpret_cast<CAMERA_SPORTS_CALLBACK>(p->pfnFrameCallback);
    s.seriesStop = hostSettingNumber("series-stop").value_or(-1);
    if (s.seriesStop >= 0) {
      hostTrace("[SimCam] series session delivers at most %ld frames as the device is told to", s.seriesStop);
    }
  } else if (still) {
    s.capture = reinterpret_cast<CAMERA_CAPTURE_CALLBACK>(p->pfnFrameCallback);
    const std::string fault = hostSetting("still-fault").value_or("none");
    StillFault kind = StillFault::kNone;
    if (fault == "no-second") {
      kind = StillFault::kNoSecond;
    } else if (fault == "late") {
      kind = StillFault::kLate;
    } else if (fault == "third") {
      kind = StillFault::kThird;
    } else if (!fault.empty() && fault != "none") {
      hostTrace("[SimCam] setting still-fault: \"%s\" is not a fault, ignored", fault.c_str());
    }
    // A normal or late shot has two callbacks, no-second has one and third has three. The late
    // fault keeps the count and only delays the second callback through lateMs.
    s.shotsPlanned = kind == StillFault::kNoSecond ? 1 : kind == StillFault::kThird ? 3 : 2;
    if (kind == StillFault::kLate) {
      s.lateMs = static_cast<uint32_t>(std::max<long>(0, hostSettingNumber("still-late-ms").value_or(kDefaultLateMs)));
    }
    if (kind != StillFault::kNone) {
      hostTrace("[SimCam] still shot with the fault %s", fault.c_str());
    }
  }
  if (s.drawPreview) {
    const LONG w = p->nScreenRight - p->nScreenLeft + 1;
    const LONG h = p->nScreenBottom - p->nScreenTop + 1;
    if (w < 2 || h < 2 || w > kMaxSide || h > kMaxSide) {
      hostTrace("[SimCam] Camera_Begin: bad screen rectangle");
      return FALSE;
    }
    s.screenWidth = w;
    s.screenHeight = h;
  }
  std::unique_ptr<RecordSession> recording;
  if (record) {
    const RecordFaults faults = readRecordFaults();
    if (faults.beginFails) {
      hostTrace("[SimCam] Camera_Begin: the recording fails to start as the device is told to");
      return FALSE;
    }
    // Opened before the wait for idleness and before m_record is consumed. If it fails, the record
    // stays in place and Camera_Begin can be called again without setting it anew.
    recording = RecordSession::open(*m_record, s.record, faults);
    if (!recording) {
      hostTrace("[SimCam] Camera_Begin: the recording cannot start");
      return FALSE;
    }
    // One record, one recording: the next needs its own path.
    m_record.reset();
  }

  // The previous still frames stay valid up to here; wait until no frame is being delivered and
  // no encode reads them.
  m_idle.wait(lock, [this] { return !m_inFrame && !m_makerBusy && m_encoders == 0 && !m_recording; });
  // From here on encodeJpeg refuses the pointers of the previous shot. That has to happen before
  // the memory is released or written again.
  for (size_t i = 0; i < std::size(m_stillFrames); ++i) {
    m_stillDelivered[i] = false;
    // A still session writes its frames whole, so their memory is reused as it is; a preview
    // needs no capture-size memory.
    if (!still) {
      m_stillFrames[i].release();
    }
  }
  m_stillWidth = s.frameWidth;
  m_stillHeight = s.frameHeight;
  // The light is on for the three light session kinds, and for the others when Camera_FlashLight
  // switched it on before the session began.
  m_settings.light = p->bySessionKind == CAMERA_SESSION_PREVIEW_LIGHT ||
                     p->bySessionKind == CAMERA_SESSION_STILL_FLASH ||
                     p->bySessionKind == CAMERA_SESSION_RECORD_LIGHT || m_flash == CAMERA_FLASH_ON;
  // The first frame is due at once. For a recording the same tick is the origin of the slot grid
  // in scheduleNext, so it must not move while the session runs.
  s.nextFrameTick = hostTick();
  s.recordStart = s.nextFrameTick;
  m_recording = std::move(recording);
  m_lastFrameWarned = false;
  m_session = s;
  ++m_sessionSerial;
  m_wake.notify_all();
  return TRUE;
}

// Dropping the session stops new frames; the wait then covers the frame, series job or recording
// trailer still in progress. After it returns on another thread than the driver's, no callback of
// the ended session is running. Ending without a session succeeds.
BOOL CameraDevice::end() {
  std::unique_lock lock(m_mutex);
  hostTrace("[SimCam] Camera_End()");
  if (!m_session) {
    return TRUE;
  }
  m_session.reset();
  ++m_sessionSerial;
  m_wake.notify_all();
  // No live picture is drawn any more: nothing is left to show.
  showSettings(m_settingsChanged.load(std::memory_order_acquire));
  // A recording's trailer goes out on the driver thread before this returns; called from a
  // callback, it goes out once that callback has returned.
  if (std::this_thread::get_id() != m_threadId) {
    // On the driver thread this wait could never be satisfied, because m_inFrame stays true until
    // the callback that called here has returned.
    m_idle.wait(lock, [this] { return !m_inFrame && !m_makerBusy && !m_recording; });
  }
  return TRUE;
}

BOOL CameraDevice::getProperty(DWORD id, DWORD* value) {
  std::lock_guard lock(m_mutex);
  if (!m_initialised || value == nullptr) {
    hostTrace("[SimCam] Camera_GetProperty(%u): %s", id,
              m_initialised ? "no value" : "the camera is not open");
    return FALSE;
  }
  const PictureSettings& s = m_settings;
  switch (id) {
    case CAMERA_PROPERTY_FLICKER:
      *value = static_cast<DWORD>(s.flicker);
      break;
    case CAMERA_PROPERTY_WHITE_BALANCE:
      *value = static_cast<DWORD>(s.whiteBalance);
      break;
    case CAMERA_PROPERTY_CONTRAST:
      *value = static_cast<DWORD>(s.contrast);
      break;
    case CAMERA_PROPERTY_BRIGHTNESS:
      *value = static_cast<DWORD>(s.brightness);
      break;
    case CAMERA_PROPERTY_SATURATION:
      *value = static_cast<DWORD>(s.saturation);
      break;
    case CAMERA_PROPERTY_HUE:
      *value = static_cast<DWORD>(s.hue);
      break;
    case CAMERA_PROPERTY_GAMMA:
      *value = static_cast<DWORD>(s.gamma);
      break;
    case CAMERA_PROPERTY_SHARPNESS:
      *value = static_cast<DWORD>(s.sharpness);
      break;
    case CAMERA_PROPERTY_EFFECT:
      *value = static_cast<DWORD>(s.effect);
      break;
    case CAMERA_PROPERTY_FRAME_COUNT:
      *value = m_frameCount;
      // Reading clears the count, so each value covers the frames since the previous read. A
      // program that asks once a second gets the frame rate.
      m_frameCount = 0;
      break;
    case CAMERA_PROPERTY_METERING:
      *value = static_cast<DWORD>(s.metering);
      break;
    case CAMERA_PROPERTY_BACKLIGHT:
      *value = m_backlight;
      break;
    // Reads as started only while a result is outstanding; once the event is due or the search is
    // cancelled, it reads as stopped.
    case CAMERA_PROPERTY_AUTO_FOCUS:
      *value = m_focusPending ? CAMERA_FOCUS_START : CAMERA_FOCUS_STOP;
      break;
    case CAMERA_PROPERTY_MIRROR:
      *value = s.mirror ? CAMERA_IMAGE_MIRROR_LEFTRIGHT : CAMERA_IMAGE_MIRROR_NORMAL;
      break;
    default:
      hostTrace("[SimCam] Camera_GetProperty(%u): unknown property", id);
      return FALSE;
  }
  return TRUE;
}

// The value is range-checked and stored under the mutex, and frames take a copy of the settings
// under the same mutex, so a change shows from the next frame that is started. A refused value
// leaves the old one in place.
BOOL CameraDevice::setProperty(DWORD id, const DWORD* value) {
  if (value == nullptr) {
    hostTrace("[SimCam] Camera_SetProperty(%u): no value", id);
    return FALSE;
  }
  const DWORD v = *value;
  const bool refuse = refused(id);
  std::lock_guard lock(m_mutex);
  if (!m_initialised) {
    hostTrace("[SimCam] Camera_SetProperty(%u, %u): the camera is not open", id, v);
    return FALSE;
  }
  if (refuse) {
    hostTrace("[SimCam] Camera_SetProperty(%u, %u) refused as the device is told to", id, v);
    return FALSE;
  }
  PictureSettings& s = m_settings;
  bool ok = true;
  switch (id) {
    case CAMERA_PROPERTY_FLICKER:
      // The comma expression assigns and then yields true whatever was stored. Without it a valid
      // value of 0, such as contrast 0, would make the whole expression false and be reported as
      // refused.
      ok = oneOf(v, {1, 2, 4}) && (s.flicker = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_WHITE_BALANCE:
      ok = oneOf(v, {1, 2, 4, 8}) && (s.whiteBalance = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_CONTRAST:
      ok = validLevel(v, 4) && (s.contrast = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_BRIGHTNESS:
      ok = validLevel(v, 8) && (s.brightness = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_SATURATION:
      ok = validLevel(v, 4) && (s.saturation = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_HUE:
      ok = validLevel(v, 4) && (s.hue = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_GAMMA:
      ok = validLevel(v, 4) && (s.gamma = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_SHARPNESS:
      ok = validLevel(v, 4) && (s.sharpness = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_EFFECT:
      if (oneOf(v, {1, 2, 4, 8, 16, 128})) {
        s.effect = static_cast<int>(v);
      } else if (oneOf(v, {241, 242, 244})) {
        // Switching a special effect off: 241, 242, 244 end the effects 2, 4, 8.
        if (s.effect == static_cast<int>((v & 0x0F) << 1)) {
          // 241 is 0xF1: its low four bits are 1, and shifted left they give effect 2; likewise
          // 242 gives 4 and 244 gives 8. An off code for an effect that is not the current one
          // changes nothing but still succeeds.
          s.effect = 1;
        }
      } else {
        ok = false;
      }
      break;
    case CAMERA_PROPERTY_METERING:
      ok = oneOf(v, {1, 2}) && (s.metering = static_cast<int>(v), true);
      break;
    case CAMERA_PROPERTY_BACKLIGHT:
      ok = oneOf(v, {0, 1}) && (m_backlight = v, true);
      break;
    case CAMERA_PROPERTY_AUTO_FOCUS:
      if (v == CAMERA_FOCUS_START) {
        const std::string outcome = hostSetting("focus").value_or("lock");
        m_focusOutcome = outcome == "fail"   ? FocusOutcome::kFail
                         : outcome == "none" ? FocusOutcome::kNone
                                             : FocusOutcome::kLock;
        // Starting again while a search is pending replaces its outcome and moves its deadline, so
        // one event at most follows. The wake makes the driver thread recompute how long it may
        // sleep.
        m_focusDeadline =
            hostTick() + static_cast<uint32_t>(hostSettingNumber("focus-ms").value_or(kDefaultFocusMs));
        m_focusPending = true;
        m_wake.notify_all();
      } else if (v == CAMERA_FOCUS_STOP || v == CAMERA_FOCUS_RELEASE) {
        // Cancels silently: the deadline is no longer looked at and no focus event is set.
        m_focusPending = false;
      } else {
        ok = false;
      }
      break;
    case CAMERA_PROPERTY_MIRROR:
      ok = oneOf(v, {CAMERA_IMAGE_MIRROR_NORMAL, CAMERA_IMAGE_MIRROR_LEFTRIGHT}) &&
           (s.mirror = v == CAMERA_IMAGE_MIRROR_LEFTRIGHT, true);
      break;
    default:
      ok = false;
      break;
  }
  if (!ok) {
    hostTrace("[SimCam] Camera_SetProperty(%u, %u): not a valid property or value", id, v);
  } else if (id != CAMERA_PROPERTY_AUTO_FOCUS && m_session && m_session->drawPreview) {
    // Counts changes that a live picture still has to show. It is raised under the mutex together
    // with the settings, so a frame that copies both knows exactly which changes it contains and
    // reports that count to showSettings. Focus is left out because it does not alter the picture
    // settings.
    m_settingsChanged.fetch_add(1, std::memory_order_acq_rel);
  }
  return ok ? TRUE : FALSE;
}

BOOL CameraDevice::flashLight(DWORD mode) {
  std::lock_guard lock(m_mutex);
  if (mode != CAMERA_FLASH_ON && mode != CAMERA_FLASH_OFF) {
    hostTrace("[SimCam] Camera_FlashLight(%u): not a valid mode", mode);
    return FALSE;
  }
  // Remembered even without a session, for begin to apply later. In a session of a light kind the
  // light stays on when the mode is switched off, since the kind alone is enough.
  m_flash = mode;
  if (m_session) {
    m_settings.light = mode == CAMERA_FLASH_ON ||
                       m_session->params.bySessionKind == CAMERA_SESSION_PREVIEW_LIGHT ||
                       m_session->params.bySessionKind == CAMERA_SESSION_STILL_FLASH ||
                       m_session->params.bySessionKind == CAMERA_SESSION_RECORD_LIGHT;
  }
  return TRUE;
}

// Builds the whole description in a local and swaps it in under the lock, so an encode copies
// either the old or the new one and never a mixture. A refused GPS position drops only the
// position; the call still succeeds.
BOOL CameraDevice::setExifInfo(const ExifInfoParams* params) {
  if (params == nullptr || params->cbSize != sizeof(ExifInfoParams)) {
    hostTrace("[SimCam] Camera_JPEG_EXIF_INFO: missing record or wrong size");
    return FALSE;
  }
  StillExifInfo info;
  info.flashFired = params->bFlashFired != 0;
  info.largePicture = params->bLargePicture != 0;
  info.owner = ownerName(params->szOwner);
  readExifConfiguration(info);
  // The position is only valid during the call: what later encodes need is copied now.
  ExifGpsPosition gps{};
  // Only the head of the record is read; a record the reader refuses (its size word, its valid
  // fields, its coordinates) leaves the GPS directory out.
  if (params->pGpsPosition != nullptr) {
    if (ExifGpsFromPositionRecord(params->pGpsPosition, EXIF_GPS_RECORD_PREFIX, &gps))
      info.gps = gps;
    else
      hostTrace("[SimCam] Camera_JPEG_EXIF_INFO: GPS position refused");
  }
  std::lock_guard lock(m_mutex);
  m_exif = std::move(info);
  return TRUE;
}

BOOL CameraDevice::setRecordParams(CameraRecordParams* p) {
  ensureHost();
  if (p == nullptr) {
    hostTrace("[SimCam] Camera_SetRecordParams: no record");
    return FALSE;
  }
  p->pLastFrame = nullptr;
  std::optional<RecordSettings> settings = checkRecordParams(*p);
  if (!settings) {
    return FALSE;
  }
  std::lock_guard lock(m_mutex);
  if (!m_initialised) {
    hostTrace("[SimCam] Camera_SetRecordParams: the camera is not open");
    return FALSE;
  }
  // Both conditions are needed: after end() from a callback the session is already gone while
  // m_recording lives on until its trailer is written, and m_lastFrame must not be replaced before
  // that.
  if ((m_session && m_session->record != nullptr) || m_recording) {
    hostTrace("[SimCam] Camera_SetRecordParams: a recording is running");
    return FALSE;
  }
  // The program is done with the last recording's frame once it configures the next one.
  m_lastFrame.release();
  if (settings->lastFrameBytes != 0) {
    m_lastFrame.resize(settings->lastFrameBytes);
    // Black (full-range luma 0, neutral chroma) until a frame is recorded.
    const size_t luma = settings->lastFrameBytes / 3 * 2;
    // In 4:2:0 two thirds of the bytes are luma and one third chroma: a 320x240 frame of 115200
    // bytes splits into 76800 and 38400.
    std::memset(m_lastFrame.data(), 0, luma);
    std::memset(m_lastFrame.data() + luma, 128, settings->lastFrameBytes - luma);
    // The memory stays the device's own. The pointer handed to the program is valid until the next
    // accepted Camera_SetRecordParams or until the camera is closed.
    p->pLastFrame = m_lastFrame.data();
  }
  m_record = std::move(settings);
  return TRUE;
}

// Clears the outputs before the remaining checks, so a failure leaves a null pointer and a size of
// 0. The frame is checked under m_mutex, but the encode runs without it, and the driver thread can
// go on meanwhile.
BOOL CameraDevice::encodeJpeg(EncodeJpegParams* p) {
  if (p == nullptr || p->cbSize != sizeof(EncodeJpegParams) || p->pnOutputSize == nullptr) {
    hostTrace("[SimCam] Camera_EncodeJPEG: missing record, wrong size or no output count");
    return FALSE;
  }
  p->pOutput = nullptr;
  *p->pnOutputSize = 0;
  const std::optional<Turn> turn = turnFromFlags(p->dwFlags);
  if (!turn) {
    hostTrace("[SimCam] Camera_EncodeJPEG: flags 0x%x not supported", p->dwFlags);
    return FALSE;
  }
  StillEncodeRequest request;
  StillExifInfo exif;
  {
    std::lock_guard lock(m_mutex);
    // Only a frame this driver handed out, with the size it has, is read: any other pointer
    // could not be checked against its extent.
    bool ours = false;
    for (size_t i = 0; i < std::size(m_stillFrames); ++i) {
      ours = ours || (m_stillDelivered[i] && m_stillFrames[i].data() == p->pSource);
    }
    if (!ours || p->nSourceWidth != static_cast<DWORD>(m_stillWidth) ||
        p->nSourceHeight != static_cast<DWORD>(m_stillHeight)) {
      hostTrace("[SimCam] Camera_EncodeJPEG: the source is not a %dx%d frame of the last shot", m_stillWidth,
                m_stillHeight);
      return FALSE;
    }
    // Counts this encode as a reader of the still frames. begin waits for the count to reach 0
    // before it releases them or changes their size, which is why m_stillWidth and m_stillHeight
    // can be read below without the lock.
    ++m_encoders;
    exif = m_exif;
  }
  request.frame = p->pSource;
  request.frameWidth = m_stillWidth;
  request.frameHeight = m_stillHeight;
  // Limits the unsigned value before the conversion to int: 0xFFFFFFFF would otherwise become -1.
  // It turns into 4097 instead, still recognisable as larger than the permitted side.
  request.pictureWidth = static_cast<int>(std::min<DWORD>(p->nPictureWidth, kMaxSide + 1));
  request.pictureHeight = static_cast<int>(std::min<DWORD>(p->nPictureHeight, kMaxSide + 1));
  request.turn = *turn;
  // The quality letter's code is the quality ('A' 65, 'K' 75, 'U' 85, 'Z' 90).
  request.quality = p->chQuality;

  bool ok = false;
  {
    std::lock_guard encodeLock(m_encodeMutex);
    ok = encodeStill(request, exif, m_jpeg);
    {
      std::lock_guard lock(m_mutex);
      // Changed under m_mutex so that begin, which tests the count under the same mutex, cannot
      // miss the change between its test and its sleep.
      --m_encoders;
    }
    m_idle.notify_all();
    if (ok) {
      // The output points into m_jpeg, which the next encode overwrites and deinit frees. The
      // program has to use or copy the picture before either.
      p->pOutput = m_jpeg.data();
      *p->pnOutputSize = static_cast<DWORD>(m_jpeg.size());
      hostTrace("[SimCam] Camera_EncodeJPEG: %dx%d, quality %d, %zu bytes", request.pictureWidth,
                request.pictureHeight, request.quality, m_jpeg.size());
    }
  }
  return ok ? TRUE : FALSE;
}

// Called by run() with the lock held, and returns with it held. The recording is moved out first,
// so the slow writing of the trailer happens without the mutex.
void CameraDevice::finishRecording(std::unique_lock<std::mutex>& lock) {
  std::unique_ptr<RecordSession> recording = std::move(m_recording);
  // m_recording is empty from here on, so this flag is what keeps end() and begin() waiting until
  // the trailer is written.
  m_inFrame = true;
  lock.unlock();
  recording->finish();
  recording.reset();
  lock.lock();
  m_inFrame = false;
  m_idle.notify_all();
}

// Computes each due time from the start of the recording instead of adding a rounded interval, so
// errors do not add up: at 15 frames per second the slots 1, 2 and 3 fall at 66, 133 and 200 ms.
// The product is 64 bits wide because slot * 1000 leaves 32 bits after slot 4294967.
void CameraDevice::scheduleNext(Session& s) {
  const auto slotTick = [&s](uint32_t slot) {
    return s.recordStart + static_cast<uint32_t>(static_cast<uint64_t>(slot) * 1000 / s.recordRate);
  };
  const uint32_t now = hostTick();
  uint32_t next = s.recordSlot + 1;
  // Example at 15 frames per second: slot 0 is finished 150 ms after the start, when slot 1 at 66
  // ms is already past. 150 * 15 / 1000 is 2, plus one gives slot 3, due at 200 ms; slots 1 and 2
  // stay empty.
  if (reached(now, slotTick(next))) {
    // A slow frame loses the slots it overran; the stamps stay on the record's grid.
    next = static_cast<uint32_t>(static_cast<uint64_t>(now - s.recordStart) * s.recordRate / 1000) + 1;
  }
  s.recordSlot = next;
  s.nextFrameTick = slotTick(next);
}

// The driver thread's loop. It handles one thing per turn, in this order: an ended session's
// recording, a due focus result, a due frame, else sleep. The mutex is released for slow work and
// for callbacks, so after each the loop starts over and looks at the state afresh.
void CameraDevice::run() {
  std::unique_lock lock(m_mutex);
  while (!m_quit) {
    if (m_recording && !m_session) {
      finishRecording(lock);
      continue;
    }
    const uint32_t now = hostTick();
    if (m_focusPending && reached(now, m_focusDeadline)) {
      // Cleared before the lock is released. A focus search started while the event is being set
      // then keeps its own pending flag instead of losing it here.
      m_focusPending = false;
      const FocusOutcome outcome = m_focusOutcome;
      lock.unlock();
      if (outcome == FocusOutcome::kLock) {
        hostSetEvent(u"EVT_AF_LOCK");
      } else if (outcome == FocusOutcome::kFail) {
        hostSetEvent(u"EVT_AF_FAILED");
      }
      lock.lock();
      continue;
    }
    // A still session wants no more frames once its planned callbacks are done, but it stays open
    // until Camera_End. The other kinds have no capture callback and want frames for as long as
    // they run.
    const bool frameWanted =
        m_session && (m_session->capture == nullptr || m_session->shotsDelivered < m_session->shotsPlanned);
    if (frameWanted && reached(now, m_session->nextFrameTick)) {
      // The frame is made from a copy because the program may end the session from inside the
      // callback, which empties m_session while produceFrame is still using its data.
      Session session = *m_session;
      const uint64_t serial = m_sessionSerial;
      m_inFrame = true;
      lock.unlock();
      produceFrame(session, now);
      lock.lock();
      m_inFrame = false;
      m_idle.notify_all();
      // Results go back only if the same session is still running. After an end, or a reopened
      // camera, the counters of the copy belong to nothing and are dropped.
      if (serial == m_sessionSerial && m_session) {
        m_session->shotsDelivered = session.shotsDelivered;
        m_session->framesDrawn = session.framesDrawn;
        m_session->seriesDelivered = session.seriesDelivered;
        if (m_session->record != nullptr) {
          scheduleNext(*m_session);
        } else if (m_session->series != nullptr) {
          // The hand-over set the moment of the frame made ahead; one the callback overran is
          // handed over as soon as it returns.
          m_session->nextFrameTick = session.nextFrameTick;
        } else if (m_session->capture != nullptr) {
          // The next callback of a shot follows the return of the one before (the program's
          // acknowledgement), at once unless the device is told to be late.
          m_session->nextFrameTick = hostTick() + (m_session->shotsDelivered == 1 ? m_session->lateMs : 0);
        } else {
          // A slow frame drops the ones it overran rather than hurrying to catch up.
          const uint32_t next = m_session->nextFrameTick + frameInterval();
          // At 30 frames per second a frame due at 1000 is followed by one at 1033. If it is
          // already 1040 by then, the next is due at 1073, a full interval from now.
          m_session->nextFrameTick = reached(hostTick(), next) ? hostTick() + frameInterval() : next;
        }
      }
      continue;
    }
    // Sleep to the next deadline, in host time.
    std::optional<uint32_t> deadline;
    if (frameWanted) {
      deadline = m_session->nextFrameTick;
    }
    // Picks the earlier of the two deadlines: the focus deadline replaces the frame's when the
    // frame is due at the same time or later.
    if (m_focusPending && (!deadline || reached(*deadline, m_focusDeadline))) {
      deadline = m_focusDeadline;
    }
    if (!deadline) {
      // With nothing due, only a notification ends the sleep. Code that creates work or ends the
      // loop must therefore notify m_wake, as begin, end, setProperty and stopThreadLocked do.
      m_wake.wait(lock);
      continue;
    }
    // In microseconds: on a fast clock a frame interval is well under a host millisecond.
    const double hostMs = static_cast<int32_t>(*deadline - now) / hostClockSpeed();
    // Device milliseconds are divided by the clock speed: 33 ms at ten times the speed is a wait
    // of 3300 microseconds. The added microsecond makes up for the fraction cut off, so the thread
    // does not wake just before the deadline.
    const auto wait = std::min<std::chrono::microseconds>(
        kMaxHostWait, std::chrono::microseconds(static_cast<int64_t>(hostMs * 1000) + 1));
    m_wake.wait_for(lock, wait);
  }
}

// Raises the shown count to the given change and never lowers it, even when end() and a frame
// report at the same time. On success the exchange leaves the old value in shown, so only the
// caller that really moved the count goes on to tell the host.
void CameraDevice::showSettings(uint64_t change) {
  uint64_t shown = m_settingsShown.load(std::memory_order_acquire);
  while (shown < change && !m_settingsShown.compare_exchange_weak(shown, change, std::memory_order_acq_rel)) {
  }
  if (shown < change && pictureIsCurrent()) hostIdleChanged();
}

// Makes one frame, without the mutex held, and updates the counters in the caller's copy of the
// session. Series sessions take their own path, since their frames are made ahead on another
// thread and counted there.
void CameraDevice::produceFrame(Session& session, uint32_t now) {
  if (session.series != nullptr) {
    // A still session that ended before its last callback leaves its picture behind.
    m_shot.release();
    handOverSeriesFrame(session, now);
    return;
  }
  PictureSettings settings;
  uint64_t settingsChange = 0;
  {
    std::lock_guard lock(m_mutex);
    // Settings and change count are copied under one lock. Taken separately, the count could
    // include a change that this picture does not have.
    settings = m_settings;
    settingsChange = m_settingsChanged.load(std::memory_order_acquire);
    ++m_frameCount;
    m_frameSerial = m_sessionSerial;
  }
  if (session.capture == nullptr && !m_shot.empty()) {
    // A still session that ended before its last callback leaves its picture behind.
    m_shot.release();
  }
  // Time since the source was opened, not since the session began, so the scene carries on from a
  // preview into the still shot or recording after it. Unsigned subtraction keeps it right across
  // a tick wrap.
  const uint32_t sourceTime = now - m_sourceStart;
  if (session.capture != nullptr) {
    deliverStill(session, settings, sourceTime);
  } else if (session.record != nullptr) {
    // Draws the preview too.
    recordFrame(session, settings, sourceTime);
  } else if (session.drawPreview) {
    drawPreview(session, settings, sourceTime);
  }
  if (session.drawPreview) {
    showSettings(settingsChange);
    // The first live picture and a count now and then, for start-up and CPU-per-frame measurements.
    ++session.framesDrawn;
    if (session.framesDrawn == 1) {
      hostTrace("[SimCam] first preview frame drawn");
    } else if (session.framesDrawn % kPreviewFramesTraced == 0) {
      hostTrace("[SimCam] %u preview frames drawn", session.framesDrawn);
    }
  }
}

// Renders in sensor orientation, adjusts, turns and converts to RGB565 in the overlay, redoing
// only the moved areas where it can. The driver thread calls it for previews and recordings, the
// maker for series. Its buffers are shared, so the two must not draw at once; begin waits for an
// idle maker for that reason.
void CameraDevice::drawPreview(const Session& session, const PictureSettings& settings, uint32_t sourceTime) {
  // The sensor lies on its side: its frame is the screen rectangle turned a quarter.
  const int sensorW = session.screenHeight;
  const int sensorH = session.screenWidth;
  // The earlier buffers can be built upon only if the last picture reached the overlay whole and
  // belongs to the same session; another session may have another view or screen position.
  bool kept = m_previewKept && m_previewSerial == m_frameSerial;
  // Cleared up front, so a return halfway, with no overlay or nothing visible, makes the next
  // frame a full one. The overlay would otherwise miss the areas that changed in this frame.
  m_previewKept = false;
  // The comparison rounds odd sides up to even: 175 is compared as 176. Compared unrounded, an odd
  // rectangle would never match the even-sized buffer and would be resized and fully redrawn with
  // each frame.
  if (m_sensorFrame.width() != ((sensorW + 1) & ~1) || m_sensorFrame.height() != ((sensorH + 1) & ~1)) {
    m_sensorFrame.resize(sensorW, sensorH);
    kept = false;
  }
  // Only what moved is adjusted, turned and converted while the picture settings and the
  // exposure stay as they were; anything else makes the whole frame again.
  m_changed.clear();
  bool onlyChanged = false;
  if (kept) {
    onlyChanged = m_source->renderChanged(sourceTime, session.view, m_sensorFrame, m_changed);
  } else {
    m_source->render(sourceTime, session.view, m_sensorFrame);
  }
  // The adjustment has the last word: it may answer that the whole frame was redone although the
  // source reported only areas, and then the turn and the conversion below must be whole too.
  onlyChanged = m_adjust.applyChanged(m_sensorFrame, m_adjusted, settings, sourceTime,
                                      onlyChanged ? &m_changed : nullptr);
  const int fw = m_adjusted.width();
  const int fh = m_adjusted.height();
  if (m_turned.width() != fh || m_turned.height() != fw) {
    // A resized buffer no longer holds the previous turned picture, so turning only the changed
    // areas would leave the rest undefined.
    m_turned.resize(fh, fw);
    onlyChanged = false;
  }
  m_turnedAreas.clear();
  if (onlyChanged) {
    turnAreas(m_adjusted, m_turned, m_changed, m_turnedAreas);
  } else {
    libyuv::I420Rotate(m_adjusted.y(), fw, m_adjusted.u(), fw / 2, m_adjusted.v(), fw / 2, m_turned.y(), fh,
                       m_turned.u(), fh / 2, m_turned.v(), fh / 2, fw, fh, libyuv::kRotate90);
  }
  const int tw = m_turned.width();
  const int th = m_turned.height();

  RECT shown = {0, 0, 0, 0};
  {
    OverlayLock overlay;
    if (!overlay.isValid()) {
      return;
    }
    const SimFrameBuffer& fb = overlay.buffer();
    // Clips the screen rectangle to the overlay. A rectangle starting at -20 is shown from 0, and
    // one wholly outside ends in the empty test below.
    shown.left = std::max<LONG>(session.params.nScreenLeft, 0);
    shown.top = std::max<LONG>(session.params.nScreenTop, 0);
    shown.right = std::min<LONG>(session.params.nScreenLeft + session.screenWidth, fb.width);
    shown.bottom = std::min<LONG>(session.params.nScreenTop + session.screenHeight, fb.height);
    if (shown.left >= shown.right || shown.top >= shown.bottom) {
      return;
    }
    auto* origin = reinterpret_cast<uint8_t*>(fb.pixels) + static_cast<size_t>(shown.top) * fb.strideBytes +
                   static_cast<size_t>(shown.left) * 2;
    // The turned picture has even sides, so a rectangle with an odd side fails this test even when
    // it is wholly visible, and goes through the clipped copy below.
    if (shown.left == session.params.nScreenLeft && shown.top == session.params.nScreenTop &&
        shown.right - shown.left == tw && shown.bottom - shown.top == th) {
      // The whole picture is shown: converted straight into the overlay.
      if (onlyChanged && m_keptOverlay == fb.pixels && m_keptStride == fb.strideBytes) {
        // Enough only while the overlay memory still holds the previous picture. A different
        // buffer address or stride means other memory, which gets the whole picture.
        convertAreas(m_turned, m_turnedAreas, origin, fb.strideBytes);
      } else {
        libyuv::J420ToRGB565(m_turned.y(), tw, m_turned.u(), tw / 2, m_turned.v(), tw / 2, origin,
                             fb.strideBytes, tw, th);
      }
      m_previewKept = true;
      m_previewSerial = m_frameSerial;
      m_keptOverlay = fb.pixels;
      m_keptStride = fb.strideBytes;
    } else {
      // A clipped picture is converted whole into m_rgb and its visible rows are copied. With a
      // screen top of -20, the overlay's row 0 takes row 20 of the picture. m_previewKept stays
      // false on this path, so the next frame is made in full.
      m_rgb.resize(static_cast<size_t>(tw) * th);
      libyuv::J420ToRGB565(m_turned.y(), tw, m_turned.u(), tw / 2, m_turned.v(), tw / 2,
                           reinterpret_cast<uint8_t*>(m_rgb.data()), tw * 2, tw, th);
      for (LONG y = shown.top; y < shown.bottom; ++y) {
        const uint16_t* src = m_rgb.data() + static_cast<size_t>(y - session.params.nScreenTop) * tw +
                              (shown.left - session.params.nScreenLeft);
        std::memcpy(origin + static_cast<size_t>(y - shown.top) * fb.strideBytes, src,
                    static_cast<size_t>(shown.right - shown.left) * 2);
      }
    }
    overlay.markChanged();
  }
  hostSetOverlayArea(shown.left, shown.top, shown.right, shown.bottom);
}

// Runs on the driver thread without the mutex. m_recording stays valid throughout, because while
// this thread runs only its own finishRecording takes it away.
void CameraDevice::recordFrame(Session& session, const PictureSettings& settings, uint32_t sourceTime) {
  // The preview goes on while recording; the recorded frame is the preview's adjusted picture at
  // the record's size, so the scene's cache for the preview serves both.
  const YuvImage* picture = &m_adjusted;
  // drawPreview fills m_adjusted before it looks at the overlay, so the frame is recorded even
  // when the preview cannot be shown. The recorded picture is the one before the turn, in sensor
  // orientation.
  if (session.drawPreview) {
    drawPreview(session, settings, sourceTime);
  } else {
    if (m_recordPicture.width() != m_recording->width() || m_recordPicture.height() != m_recording->height()) {
      m_recordPicture.resize(m_recording->width(), m_recording->height());
    }
    m_source->render(sourceTime, session.view, m_recordPicture);
    m_adjust.apply(m_recordPicture, settings, sourceTime);
    picture = &m_recordPicture;
  }
  if (!m_lastFrame.empty()) {
    // The equal size keeps the copy inside both buffers. It starts at the luma plane and runs on
    // through the chroma, which relies on the picture's planes lying one after another in memory.
    // Each recorded frame overwrites the one before.
    if (m_lastFrame.size() == picture->bytes()) {
      std::memcpy(m_lastFrame.data(), picture->y(), picture->bytes());
    } else if (!m_lastFrameWarned) {
      m_lastFrameWarned = true;
      hostTrace("[SimCam] recording: the last frame of %zu bytes is not a %dx%d frame, left black",
                m_lastFrame.size(), picture->width(), picture->height());
    }
  }
  m_recording->addFrame(*picture, session.recordSlot);
}

// One call makes one callback of the shot; run() calls again until shotsPlanned is reached. The
// picture kept in m_shot is converted anew for each callback into that callback's own buffer.
void CameraDevice::deliverStill(Session& session, const PictureSettings& settings, uint32_t sourceTime) {
  const int w = session.frameWidth;
  const int h = session.frameHeight;
  // Every callback of a shot shows the moment of the shot: the picture is taken once, with the
  // first callback, however long the program takes to acknowledge it.
  if (session.shotsDelivered == 0) {
    if (m_shot.width() != w || m_shot.height() != h) {
      m_shot.resize(w, h);
    }
    m_source->render(sourceTime, session.view, m_shot);
    m_adjust.apply(m_shot, settings, sourceTime);
  }
  // One buffer per callback, so no callback's frame is overwritten by a later one.
  const int index = std::min(session.shotsDelivered, static_cast<int>(std::size(m_stillFrames)) - 1);
  // The index stops at the last buffer, so callbacks beyond the number of buffers would share it
  // instead of reaching past the array.
  PixelBuffer& frame = m_stillFrames[index];
  const size_t lumaBytes = static_cast<size_t>(w) * h;
  {
    // Encodes read these frames under the same lock.
    std::lock_guard lock(m_mutex);
    frame.resize(lumaBytes * 3 / 2);
  }
  // The driver's format is a full luma plane followed by interleaved V and U at half resolution.
  // At 640x480 that is 307200 bytes of luma and 153600 of chroma, whose rows are also w bytes
  // long.
  libyuv::I420ToNV21(m_shot.y(), w, m_shot.u(), w / 2, m_shot.v(), w / 2, frame.data(), w,
                     frame.data() + lumaBytes, w, w, h);
  {
    std::lock_guard lock(m_mutex);
    // Marked before the callback, so the program can already pass the pointer to Camera_EncodeJPEG
    // from inside it.
    m_stillDelivered[index] = true;
  }
  ++session.shotsDelivered;
  // Length: the whole frame; second length: its interleaved chroma plane.
  session.capture(frame.data(), static_cast<DWORD>(frame.size()), static_cast<DWORD>(lumaBytes / 2));
  if (session.shotsDelivered >= session.shotsPlanned) {
    m_shot.release();
  }
}

// Orders one series frame from the maker for the given tick, starting that thread on first use.
// The caller holds the lock and has waited for the maker to be idle; the lock parameter stands for
// that precondition. The job carries copies of the session and settings, so later changes do not
// affect it.
void CameraDevice::queueSeriesFrame(std::unique_lock<std::mutex>& lock, const Session& session, uint32_t tick) {
  (void)lock;
  if (!m_maker.joinable()) {
    m_maker = std::thread([this] { runMaker(); });
  }
  SeriesJob job;
  job.session = session;
  job.serial = m_sessionSerial;
  job.settings = m_settings;
  job.settingsChange = m_settingsChanged.load(std::memory_order_acquire);
  job.tick = tick;
  // Alternates between two buffers: if the finished frame lies in buffer 0, the new one goes to 1.
  // The frame being handed to the program is thus not overwritten while the next is made.
  job.buffer = m_seriesMade ? 1 - m_seriesMade->buffer : 0;
  m_seriesMade.reset();
  m_seriesJob = std::move(job);
  // Set here and not by the maker itself; a wait for an idle maker could otherwise pass before the
  // maker has even woken up.
  m_makerBusy = true;
  m_makerWake.notify_all();
}

// The maker's loop: take a job under the lock, draw the preview and make the capture-size frame
// without it, then post the job as finished. This lets the next frame take shape while the program
// is busy in its callback.
void CameraDevice::runMaker() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_makerWake.wait(lock, [this] { return m_makerQuit || m_seriesJob; });
    if (m_makerQuit) {
      break;
    }
    SeriesJob job = std::move(*m_seriesJob);
    m_seriesJob.reset();
    // A session that ended meanwhile draws nothing more.
    const bool current = job.serial == m_sessionSerial;
    lock.unlock();
    if (current) {
      // The preview's kept picture belongs to this session.
      m_frameSerial = job.serial;
      // The job's tick is the moment the frame is due, usually still ahead, so the scene is
      // rendered as it will be when the frame is handed over.
      const uint32_t sourceTime = job.tick - m_sourceStart;
      drawPreview(job.session, job.settings, sourceTime);
      const int w = job.session.frameWidth;
      const int h = job.session.frameHeight;
      if (m_seriesShot.width() != w || m_seriesShot.height() != h) {
        m_seriesShot.resize(w, h);
      }
      m_source->render(sourceTime, job.session.view, m_seriesShot);
      m_adjust.apply(m_seriesShot, job.settings, sourceTime);
      // The driver's own format, as for a still shot: a Y plane, then the chroma pairs, V first.
      PixelBuffer& frame = m_seriesFrames[job.buffer];
      const size_t lumaBytes = static_cast<size_t>(w) * h;
      frame.resize(lumaBytes * 3 / 2);
      libyuv::I420ToNV21(m_seriesShot.y(), w, m_seriesShot.u(), w / 2, m_seriesShot.v(), w / 2, frame.data(), w,
                         frame.data() + lumaBytes, w, w, h);
    }
    lock.lock();
    // A stale job is posted as well, with its old serial and no new frame. Waiting threads are
    // released by it, and the serial check in handOverSeriesFrame keeps it from being delivered.
    m_seriesMade = std::move(job);
    m_makerBusy = false;
    m_made.notify_all();
    m_idle.notify_all();
  }
}

// Waits for the frame made ahead, orders the next one and only then calls the program, so making
// and consuming overlap. The first frame has no predecessor and is ordered and waited for on the
// spot.
void CameraDevice::handOverSeriesFrame(Session& session, uint32_t now) {
  std::unique_lock lock(m_mutex);
  const uint64_t serial = m_sessionSerial;
  const auto madeForThisSession = [&] { return m_seriesMade && m_seriesMade->serial == serial; };
  m_made.wait(lock, [this] { return !m_makerBusy; });
  if (!madeForThisSession()) {
    // The session's first frame: nothing was made ahead.
    queueSeriesFrame(lock, session, now);
    m_made.wait(lock, [this] { return !m_makerBusy; });
  }
  // Still nothing for this session means that it ended during the wait. No callback is made then.
  if (!madeForThisSession()) {
    return;
  }
  // Copied because queueSeriesFrame clears m_seriesMade, while the buffer number and the change
  // count are needed afterwards.
  const SeriesJob made = *m_seriesMade;
  ++m_frameCount;
  // The next frame is due an interval after this one; a frame that overran it is not caught up.
  const uint32_t tick = hostTick();
  uint32_t next = made.tick + frameInterval();
  if (reached(tick, next)) {
    next = tick + frameInterval();
  }
  if (serial == m_sessionSerial && m_session) {
    // Ordered before the callback, for the tick at which it will be handed over. The same tick
    // goes into the session copy, from which run() takes the next deadline.
    queueSeriesFrame(lock, session, next);
  }
  lock.unlock();
  session.nextFrameTick = next;

  showSettings(made.settingsChange);
  ++session.framesDrawn;
  if (session.framesDrawn == 1) {
    hostTrace("[SimCam] first preview frame drawn");
  } else if (session.framesDrawn % kPreviewFramesTraced == 0) {
    hostTrace("[SimCam] %u preview frames drawn", session.framesDrawn);
  }
  // With a stop of 3, three frames are delivered. The fourth is traced and the count raised to 4,
  // so later frames pass in silence while the live picture goes on. A negative stop sets no limit.
  if (session.seriesStop >= 0 && session.seriesDelivered >= static_cast<uint32_t>(session.seriesStop)) {
    if (session.seriesDelivered == static_cast<uint32_t>(session.seriesStop)) {
      hostTrace("[SimCam] series frame %u not delivered as the device is told to", session.seriesDelivered + 1);
      ++session.seriesDelivered;
    }
    return;
  }
  ++session.seriesDelivered;
  PixelBuffer& frame = m_seriesFrames[made.buffer];
  // Called without the mutex, so the program may end the session from here. The buffer stays
  // untouched during the callback and is free for reuse once the next hand-over orders a frame.
  session.series(frame.data(), static_cast<DWORD>(frame.size()));
}

}  // namespace simcam

// A recording of the simulated camera: the checked record of Camera_SetRecordParams, the fault
// switches of a recording, and the session that turns the sensor's frames into what the program's
// record callback takes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/simcam/record_encoder.h"
#include "drivers/simcam/yuv_image.h"
#include "platform/camera_driver.h"

namespace simcam {

enum class Container { kAvi, kMp4, k3gp, k3g2 };

const char* containerName(Container container);

// What Camera_SetRecordParams was given, checked and copied (the record itself is the program's).
class SoundInput;

struct RecordSettings {
  Container container = Container::kAvi;
  int width = 0;  // frames as the record callback gets them, sensor orientation
  int height = 0;
  uint32_t bitRate = 0;  // bits per second of the video (containers)
  int frameRate = 0;
  bool sound = false;
  DWORD limitKind = 0;  // CAMERA_RECORD_LIMIT_SIZE or CAMERA_RECORD_LIMIT_TIME
  DWORD limitValue = 0;
  std::u16string path;
  CAMERA_RECORD_LIMIT_CALLBACK limitCallback = nullptr;
  size_t lastFrameBytes = 0;  // planar 4:2:0 of the preview rectangle turned; 0: none wanted
};

// The record as settings, or nullopt with a trace naming what makes no sense.
std::optional<RecordSettings> checkRecordParams(const CameraRecordParams& params);

// The fault switches of a recording (the driver's settings), read when it begins.
struct RecordFaults {
  bool beginFails = false;
  uint32_t dropEvery = 0;                  // every Nth frame is lost; 0 none
  std::optional<uint64_t> diskFullBytes;   // the storage holds no more than this
};
RecordFaults readRecordFaults();

// Sound frames of the record: 16-bit mono PCM.
inline constexpr int kRecordSoundRate = 8000;

class RecordSession {
 public:
  // The encoder of the record's container; null, with a trace, when it cannot be made. Called on
  // the caller of Camera_Begin; the session is used on the driver thread from then on.
  static std::unique_ptr<RecordSession> open(const RecordSettings& settings, CAMERA_RECORD_CALLBACK callback,
                                             const RecordFaults& faults);
  ~RecordSession();
  RecordSession(const RecordSession&) = delete;
  RecordSession& operator=(const RecordSession&) = delete;

  // One sensor frame (any size: it is scaled to the record's) for the given slot, with the sound
  // recorded since the last one. The frame is dropped when the fault says so, and nothing is
  // encoded once the size limit was reached: the limit callback then has been called, once.
  void addFrame(const YuvImage& picture, uint32_t slot);
  // Ends the recording: what the encoder still holds and the trailer go to the program.
  void finish();

  int width() const { return m_settings.width; }
  int height() const { return m_settings.height; }

 private:
  RecordSession(const RecordSettings& settings, CAMERA_RECORD_CALLBACK callback, const RecordFaults& faults);
  bool limitReached();

  RecordSettings m_settings;
  RecordSink m_sink;
  RecordFaults m_faults;
  std::unique_ptr<SoundInput> m_sound;  // containers with sound only: AVI's sound is the program's
  std::vector<int16_t> m_samples;
  std::unique_ptr<RecordEncoder> m_encoder;
  YuvImage m_frame;  // at the record's size
  bool m_stopped = false;  // the limit was reached or the encoder failed
  bool m_finished = false;
  uint32_t m_framesEncoded = 0;
  uint32_t m_framesDropped = 0;
};

}  // namespace simcam

// What a recording makes of its frames, by container: one JPEG per frame (AVI) or container bytes
// (MP4, 3GP, 3G2), handed to the program through its record callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/simcam/yuv_image.h"
#include "platform/camera_driver.h"

namespace simcam {

// The program's record callback. The third argument is the frame's time stamp in ms from the
// first frame for JPEG frames, and the file position of the bytes for container data. The bytes
// stay valid while the callback runs.
class RecordSink {
 public:
  explicit RecordSink(CAMERA_RECORD_CALLBACK callback) : m_callback(callback) {}
  void deliver(const uint8_t* data, size_t length, uint32_t word) {
    ++m_calls;
    m_callback(const_cast<LPBYTE>(data), static_cast<DWORD>(length), word);
  }
  uint64_t calls() const { return m_calls; }

 private:
  CAMERA_RECORD_CALLBACK m_callback;
  uint64_t m_calls = 0;
};

// One implementation per container family. Used on the driver thread only (opened on the caller
// of Camera_Begin, before the thread sees it).
class RecordEncoder {
 public:
  virtual ~RecordEncoder() = default;
  // One picture at the record's size; slot counts frame intervals at the record's rate from the
  // first frame (a dropped frame leaves its slot out). False when the encoder failed for good.
  [[nodiscard]] virtual bool addFrame(const YuvImage& picture, uint32_t slot) = 0;
  // 16-bit mono samples at the record's sound rate; ignored by an encoder without sound.
  virtual void addSound(const int16_t* samples, size_t count) {
    (void)samples;
    (void)count;
  }
  // The file's size once what was handed over so far is finished (trailer or index included).
  virtual uint64_t projectedBytes() const = 0;
  // What one more frame (and the sound beside it) adds at most, judged by the frames so far.
  virtual uint64_t nextFrameBytes() const = 0;
  // Hands over what is still held and the container's trailer; nothing follows.
  virtual void finish() = 0;
};

}  // namespace simcam

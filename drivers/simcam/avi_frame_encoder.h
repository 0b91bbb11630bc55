// The AVI recording's frames: each one a JPEG of its own with its time stamp, for the program's
// own AVI writer.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/simcam/record_encoder.h"
#include "drivers/simcam/record_session.h"

namespace simcam {

class AviFrameEncoder final : public RecordEncoder {
 public:
  AviFrameEncoder(const RecordSettings& settings, RecordSink& sink);

  bool addFrame(const YuvImage& picture, uint32_t slot) override;
  uint64_t projectedBytes() const override;
  uint64_t nextFrameBytes() const override;
  void finish() override {}

  int quality() const { return m_quality; }

 private:
  RecordSink& m_sink;
  int m_frameRate;
  size_t m_budget;  // the largest JPEG handed over
  int m_quality;
  std::vector<uint8_t> m_jpeg;
  uint64_t m_chunkBytes = 0;  // what the program's writer stores for the frames so far
  uint32_t m_frames = 0;
  size_t m_largest = 0;
};

}  // namespace simcam

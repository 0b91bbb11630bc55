// JPEG frames for the program's AVI writer, held under the size its frame slots take.
#include "drivers/simcam/avi_frame_encoder.h"

#include <algorithm>

#include "drivers/simcam/host_link.h"
#include "drivers/simcam/still_encoder.h"

namespace simcam {
namespace {

constexpr int kStartQuality = 75;
constexpr int kLowestQuality = 10;
constexpr int kQualityStep = 10;
constexpr int kQualityRise = 5;
// The writer's frame slot holds width x height / 2 bytes and refuses a longer frame; a third
// leaves room for a busier frame before the quality has come down.
constexpr size_t kBudgetDivisor = 3;
// Per frame the writer adds a chunk header (8) and an index entry (16), per file its headers.
constexpr uint64_t kChunkOverhead = 8 + 16;
constexpr uint64_t kHeaderBytes = 2048;

}  // namespace

AviFrameEncoder::AviFrameEncoder(const RecordSettings& settings, RecordSink& sink)
    : m_sink(sink),
      m_frameRate(settings.frameRate),
      m_budget(static_cast<size_t>(settings.width) * settings.height / kBudgetDivisor),
      m_quality(kStartQuality) {}

bool AviFrameEncoder::addFrame(const YuvImage& picture, uint32_t slot) {
  // A frame over the budget is made again at a lower quality; the quality climbs back while the
  // frames stay well under it.
  for (;;) {
    if (!encodeFrame(picture, m_quality, m_jpeg)) {
      return false;
    }
    if (m_jpeg.size() <= m_budget || m_quality <= kLowestQuality) {
      break;
    }
    m_quality = std::max(kLowestQuality, m_quality - kQualityStep);
  }
  if (m_jpeg.size() > m_budget) {
    hostTrace("[SimCam] recording: a %zu-byte frame does not fit %zu bytes even at quality %d, dropped",
              m_jpeg.size(), m_budget, m_quality);
    return true;
  }
  if (m_jpeg.size() < m_budget / 2 && m_quality < kStartQuality) {
    m_quality = std::min(kStartQuality, m_quality + kQualityRise);
  }
  const uint32_t stamp = static_cast<uint32_t>(static_cast<uint64_t>(slot) * 1000 / m_frameRate);
  m_sink.deliver(m_jpeg.data(), m_jpeg.size(), stamp);
  m_chunkBytes += (m_jpeg.size() + 1) / 2 * 2 + kChunkOverhead;
  m_largest = std::max(m_largest, m_jpeg.size());
  ++m_frames;
  return true;
}

uint64_t AviFrameEncoder::projectedBytes() const {
  return kHeaderBytes + m_chunkBytes;
}

uint64_t AviFrameEncoder::nextFrameBytes() const {
  return (m_frames == 0 ? m_budget : m_largest) + kChunkOverhead;
}

}  // namespace simcam

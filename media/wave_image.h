// ParseWaveImage: the format and samples of a RIFF WAVE image, found by its chunks.
#pragma once

#include <cstdint>
#include <span>

#include "platform/mmsystem.h"

// Why an image is refused.
enum class WaveImageFault {
  kNone,
  kNotRiff,        // shorter than a RIFF header, or not "RIFF" ... "WAVE"
  kBrokenChunk,    // a chunk reaches past the end of the image
  kNoFormat,       // no "fmt " chunk before the data, or one shorter than 16 bytes
  kNotPcm,         // a format the output does not play (not 8/16-bit PCM, 1-2 channels)
  kNoData,         // no "data" chunk, or one without a whole sample frame
};

struct WaveImage {
  WAVEFORMATEX format{};
  // Whole sample frames only; a view into the parsed image.
  std::span<const uint8_t> samples;
};

// Walks the chunks from byte 12 (each padded to an even size), skipping those it does not know,
// so files with "LIST", "fact" or other chunks before or after the data play; the first "fmt "
// and the first "data" after it count. The RIFF size is not trusted: the image's own size bounds
// every chunk. Any thread.
[[nodiscard]] WaveImageFault ParseWaveImage(std::span<const uint8_t> image, WaveImage& out);
// For traces.
[[nodiscard]] const char16_t* WaveImageFaultText(WaveImageFault fault);

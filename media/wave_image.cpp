// ParseWaveImage: the chunk walk of a RIFF WAVE image.
#include "media/wave_image.h"

#include "base/byte_cursor.h"

namespace {

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kRiff = FourCc('R', 'I', 'F', 'F');
constexpr uint32_t kWave = FourCc('W', 'A', 'V', 'E');
constexpr uint32_t kFmt = FourCc('f', 'm', 't', ' ');
constexpr uint32_t kData = FourCc('d', 'a', 't', 'a');
constexpr size_t kPcmFormatBytes = 16;

bool PlayablePcm(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 1000 &&
         f.nSamplesPerSec <= 192000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

}  // namespace

WaveImageFault ParseWaveImage(std::span<const uint8_t> image, WaveImage& out) {
  out = WaveImage{};
  ByteReader header(image);
  const uint32_t riff = header.u32();
  header.skip(4);
  const uint32_t wave = header.u32();
  if (!header.ok() || riff != kRiff || wave != kWave) return WaveImageFault::kNotRiff;

  bool bFormat = false;
  ByteReader chunks(image.subspan(12));
  while (chunks.remaining() >= 8) {
    const uint32_t id = chunks.u32();
    const uint32_t size = chunks.u32();
    const std::span<const uint8_t> body = chunks.bytes(size);
    if (!chunks.ok()) return WaveImageFault::kBrokenChunk;
    if (size % 2 && chunks.remaining() > 0) chunks.skip(1);
    if (id == kFmt && !bFormat) {
      if (size < kPcmFormatBytes) return WaveImageFault::kNoFormat;
      ByteReader fmt(body);
      out.format.wFormatTag = fmt.u16();
      out.format.nChannels = fmt.u16();
      out.format.nSamplesPerSec = fmt.u32();
      out.format.nAvgBytesPerSec = fmt.u32();
      out.format.nBlockAlign = fmt.u16();
      out.format.wBitsPerSample = fmt.u16();
      if (!PlayablePcm(out.format)) return WaveImageFault::kNotPcm;
      bFormat = true;
    } else if (id == kData) {
      if (!bFormat) return WaveImageFault::kNoFormat;
      const size_t whole = body.size() - body.size() % out.format.nBlockAlign;
      if (whole == 0) return WaveImageFault::kNoData;
      out.samples = body.first(whole);
      return WaveImageFault::kNone;
    }
  }
  return bFormat ? WaveImageFault::kNoData : WaveImageFault::kNoFormat;
}

const char16_t* WaveImageFaultText(WaveImageFault fault) {
  switch (fault) {
    case WaveImageFault::kNone:
      return u"a playable wave image";
    case WaveImageFault::kNotRiff:
      return u"not a RIFF WAVE image";
    case WaveImageFault::kBrokenChunk:
      return u"a chunk reaches past the end";
    case WaveImageFault::kNoFormat:
      return u"no PCM format before the data";
    case WaveImageFault::kNotPcm:
      return u"a format the output does not play";
    case WaveImageFault::kNoData:
      return u"no whole sample frame";
  }
  return u"";
}

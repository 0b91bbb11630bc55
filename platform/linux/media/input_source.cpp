// The synthetic input sources (tone, silence), the looped WAVE file, and the input setting's text.
#include "platform/linux/media/input_source.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <vector>

namespace platform {
namespace {

// A file beyond this is refused rather than held in memory whole.
constexpr uint64_t kMaxFileBytes = 64ull << 20;

// The whole text must be digits: from_chars takes no blank or sign here, stops early at "440x" so
// that the end test refuses it, and reports a value beyond 32 bits as an error. On failure value
// may already hold the digits read.
bool parseNumber(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

class ToneSource final : public InputSource {
 public:
  ToneSource(const WAVEFORMATEX& format, uint32_t hz, uint32_t level)
      : m_rate(format.nSamplesPerSec), m_channels(format.nChannels), m_hz(hz), m_level(level) {}

  void read(std::span<int16_t> out) override {
    // Level 100 peaks at 32767 and level 50 at 16383.5, so the rounded sample fits 16 bits at
    // either sign.
    const double amplitude = 32767.0 * m_level / 100.0;
    for (size_t i = 0; i + m_channels <= out.size(); i += m_channels) {
      // The phase from an exact integer remainder, so the tone does not drift over long recordings.
      const uint64_t step = (m_frame * m_hz) % m_rate;
      // At 8000 samples per second and 1000 Hz, frame 9 gives step 9000 % 8000 = 1000, an eighth
      // of a turn; at level 50 the sample is 11585.
      const auto v = static_cast<int16_t>(
          std::lround(amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(step) / m_rate)));
      for (size_t c = 0; c < m_channels; ++c) out[i + c] = v;
      ++m_frame;
    }
  }

  std::string describe() const override {
    return "tone " + std::to_string(m_hz) + " Hz level " + std::to_string(m_level) + "%";
  }

 private:
  const uint64_t m_rate;
  const size_t m_channels;
  const uint64_t m_hz;
  const uint32_t m_level;
  // Kept across reads, so the next buffer continues the wave where the last one ended, without a
  // jump in phase.
  uint64_t m_frame = 0;
};

class SilenceSource final : public InputSource {
 public:
  void read(std::span<int16_t> out) override { std::fill(out.begin(), out.end(), int16_t{0}); }
  std::string describe() const override { return "silence"; }
};

// Assembles a little-endian number byte by byte, so neither the alignment of p nor the host's byte
// order matters: 44 AC gives 0xAC44, 44100. bytes may be at most 4, the width of the result.
uint32_t le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The file's samples as 16-bit frames of the input's channel count at the file's own rate; the
// input's rate is reached by interpolating between neighbouring frames, the last leading back to
// the first since the file loops.
class FileSource final : public InputSource {
 public:
  FileSource(std::string path, std::vector<int16_t> frames, uint32_t fileRate, const WAVEFORMATEX& format)
      : m_path(std::move(path)),
        m_frames(std::move(frames)),
        m_fileRate(fileRate),
        m_rate(format.nSamplesPerSec),
        m_channels(format.nChannels) {}

  void read(std::span<int16_t> out) override {
    // Must not be zero, as the positions below are taken modulo count; makeFileSource refuses a
    // file without samples.
    const uint64_t count = m_frames.size() / m_channels;
    for (size_t i = 0; i + m_channels <= out.size(); i += m_channels) {
      // Position m_out * fileRate / rate in file frames, kept exact as whole frames and a remainder.
      const uint64_t scaled = m_out * m_fileRate;
      // For an 8000 Hz file on a 16000 Hz input, output frame 3 gives scaled 24000: index 1 and
      // rest 8000, halfway between file frames 1 and 2.
      const uint64_t index = (scaled / m_rate) % count;
      const uint64_t rest = scaled % m_rate;
      const uint64_t next = (index + 1) % count;
      for (size_t c = 0; c < m_channels; ++c) {
        // 64-bit values keep the difference times rest from overflowing. As rest is below m_rate,
        // the result stays between a and b and fits 16 bits again.
        const int64_t a = m_frames[index * m_channels + c];
        const int64_t b = m_frames[next * m_channels + c];
        out[i + c] = static_cast<int16_t>(a + (b - a) * static_cast<int64_t>(rest) / static_cast<int64_t>(m_rate));
      }
      ++m_out;
      // Keep the counter small: a whole number of loops in both rates is the same position.
      if (m_out % m_rate == 0 && (m_out / m_rate * m_fileRate) % count == 0) m_out = 0;
    }
  }

  std::string describe() const override { return "file " + m_path; }

 private:
  const std::string m_path;
  const std::vector<int16_t> m_frames;
  const uint64_t m_fileRate;
  const uint64_t m_rate;
  const size_t m_channels;
  // Output frames since the last common loop point. With 12000 file frames at 8000 Hz and an input
  // at 16000 Hz it returns to 0 after 48000 frames, when the file has played exactly twice.
  uint64_t m_out = 0;
};

}  // namespace

// Words are matched exactly, with no trimming or case folding. The tone forms start from the
// defaults in InputConfig, so a part left out keeps its default.
std::optional<InputConfig> parseInputConfig(std::string_view text) {
  InputConfig config;
  if (text == "silence") {
    config.kind = InputKind::kSilence;
    return config;
  }
  if (text == "none") {
    config.kind = InputKind::kNone;
    return config;
  }
  if (text == "mic") {
    config.kind = InputKind::kMic;
    return config;
  }
  if (text.starts_with("file:")) {
    // A bare "file:" names nothing and is refused. Whether the path exists is found out only when
    // the source is made.
    if (text.size() == 5) return std::nullopt;
    config.kind = InputKind::kFile;
    config.path = std::string(text.substr(5));
    return config;
  }
  if (text == "tone") return config;
  if (!text.starts_with("tone:")) return std::nullopt;
  text.remove_prefix(5);
  // "440:30" splits into 440 and 30. Without a colon, substr takes the whole rest and the level
  // stays 50; "440:" and "440:30:1" fail because parseNumber refuses "" and "30:1".
  const size_t colon = text.find(':');
  if (!parseNumber(text.substr(0, colon), config.toneHz)) return std::nullopt;
  if (colon != std::string_view::npos && !parseNumber(text.substr(colon + 1), config.toneLevel)) return std::nullopt;
  // Level 0 is accepted and gives a silent tone. The frequency is held against the fixed limit
  // only, since the input's rate is not known here.
  if (config.toneHz < 1 || config.toneHz > kMaxToneHz || config.toneLevel > 100) return std::nullopt;
  return config;
}

std::string inputConfigText(const InputConfig& config) {
  switch (config.kind) {
    case InputKind::kSilence:
      return "silence";
    case InputKind::kNone:
      return "none";
    case InputKind::kMic:
      return "mic";
    case InputKind::kFile:
      return "file:" + config.path;
    case InputKind::kTone:
      break;
  }
  // Both numbers are written even when they are the defaults, so "tone" comes back as
  // "tone:1000:50", which parses to the same settings.
  return "tone:" + std::to_string(config.toneHz) + ":" + std::to_string(config.toneLevel);
}

std::unique_ptr<InputSource> makeToneSource(const WAVEFORMATEX& format, uint32_t hz, uint32_t levelPercent) {
  return std::make_unique<ToneSource>(format, hz, levelPercent);
}

std::unique_ptr<InputSource> makeSilenceSource(const WAVEFORMATEX&) {
  return std::make_unique<SilenceSource>();
}

// Reads the file whole, finds its format and samples, and converts them to the input's channel
// count once; the rate is left to FileSource::read. Each reason is a phrase that openSource puts
// behind the path in its warning.
std::unique_ptr<InputSource> makeFileSource(const WAVEFORMATEX& format, const std::string& hostPath,
                                            std::string* reason) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    *reason = "cannot be opened";
    return nullptr;
  }
  in.seekg(0, std::ios::end);
  // A failed tellg gives -1, which becomes a huge unsigned number, so the limit below refuses it
  // before any memory is taken.
  const auto size = static_cast<uint64_t>(in.tellg());
  if (size > kMaxFileBytes) {
    *reason = "is larger than 64 MiB";
    return nullptr;
  }
  in.seekg(0);
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // The length test must precede the comparisons, which read up to byte 12.
  if (!in || size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    *reason = "is not a RIFF WAVE file";
    return nullptr;
  }
  // Walk the chunks (each padded to an even size); the first "fmt " and the first "data" after it count.
  uint32_t tag = 0, channels = 0, rate = 0, bits = 0;
  bool haveFormat = false;
  const uint8_t* data = nullptr;
  uint64_t dataBytes = 0;
  // Positions are 64-bit, so adding a 32-bit chunk length cannot wrap round and pass the bounds
  // test.
  for (uint64_t at = 12; at + 8 <= size;) {
    const uint64_t length = le(&bytes[at + 4], 4);
    if (at + 8 + length > size) break;
    const uint8_t* body = &bytes[at + 8];
    // 16 bytes cover the last field read, bits at offset 14. The block size stored in the chunk is
    // skipped and computed from channels and bits instead.
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && !haveFormat && length >= 16) {
      tag = le(body, 2);
      channels = le(body + 2, 2);
      rate = le(body + 4, 4);
      bits = le(body + 14, 2);
      haveFormat = true;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && haveFormat) {
      data = body;
      dataBytes = length;
      break;
    }
    // A chunk of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + length + length % 2;
  }
  if (!haveFormat || tag != WAVE_FORMAT_PCM || (bits != 8 && bits != 16) || channels < 1 || channels > 2 ||
      rate < 1000 || rate > 192000) {
    *reason = "is not 8- or 16-bit PCM of 1 or 2 channels at 1000 to 192000 samples per second";
    return nullptr;
  }
  const uint64_t block = channels * bits / 8;
  // The division drops an incomplete last frame: 10 bytes of 4-byte frames count as 2.
  const uint64_t count = data ? dataBytes / block : 0;
  if (count == 0) {
    *reason = "holds no samples";
    return nullptr;
  }
  // The conversion below relies on 1 or 2 output channels: a mono file is doubled into two, a
  // stereo file is mixed into one.
  const size_t outChannels = format.nChannels;
  std::vector<int16_t> frames(count * outChannels);
  auto sample = [&](uint64_t frame, uint32_t channel) -> int32_t {
    const uint8_t* p = data + frame * block + channel * (bits / 8);
    // 8-bit samples are unsigned around 128, so 0, 128 and 255 become -32768, 0 and 32512. For 16
    // bits the cast restores the sign that le does not carry.
    return bits == 8 ? (static_cast<int32_t>(p[0]) - 128) * 256 : static_cast<int16_t>(le(p, 2));
  };
  for (uint64_t f = 0; f < count; ++f) {
    if (channels == outChannels) {
      for (uint32_t c = 0; c < channels; ++c) frames[f * outChannels + c] = static_cast<int16_t>(sample(f, c));
    } else if (channels == 1) {
      frames[f * 2] = frames[f * 2 + 1] = static_cast<int16_t>(sample(f, 0));
    } else {
      // The sum is formed in 32 bits, so 30000 and 20000 average to 25000 without overflowing.
      frames[f] = static_cast<int16_t>((sample(f, 0) + sample(f, 1)) / 2);
    }
  }
  return std::make_unique<FileSource>(hostPath, std::move(frames), rate, format);
}

}  // namespace platform

// Wave images built chunk by chunk for the sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wave_test {

// Writes the low byte first, as RIFF fields need: 0x1234 in 2 bytes becomes 34 12. Bits above the
// requested width are dropped.
inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The id must be four characters; this is not checked. The size field leaves out the pad byte, so
// a 3-byte body says 3 but takes 12 bytes with its header.
inline void Chunk(std::vector<uint8_t>& out, const std::string& id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id.begin(), id.end());
  PutLe(out, static_cast<uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2) out.push_back(0);
}

// The body is 16 bytes plus any zeroed extra ones.
inline std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
  std::vector<uint8_t> f;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  PutLe(f, tag, 2);
  PutLe(f, channels, 2);
  PutLe(f, rate, 4);
  PutLe(f, rate * align, 4);
  PutLe(f, align, 2);
  PutLe(f, bits, 2);
  f.resize(f.size() + extra, 0);
  return f;
}

// Distinct 16-bit samples, so a shifted or repeated run is visible.
inline std::vector<uint8_t> Ramp(size_t bytes, uint8_t seed = 1) {
  std::vector<uint8_t> s(bytes);
  // The i * 7 part repeats every 256 bytes; adding i / 256 makes byte 256 differ from byte 0.
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<uint8_t>(seed + i * 7 + i / 256);
  return s;
}

// "RIFF" size "WAVE" and the chunks.
inline std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // Counts "WAVE" and the chunks, not the first 8 bytes.
  PutLe(out, static_cast<uint32_t>(chunks.size() + 4), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

// Mono, with the samples at offset 44.
inline std::vector<uint8_t> Pcm16(const std::vector<uint8_t>& samples, uint32_t rate = 16000) {
  std::vector<uint8_t> chunks;
  Chunk(chunks, "fmt ", Fmt(1, 1, rate, 16));
  Chunk(chunks, "data", samples);
  return Riff(chunks);
}

}  // namespace wave_test

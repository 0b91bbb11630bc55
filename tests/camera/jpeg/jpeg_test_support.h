// Test frames, a small reader of the EXIF segment written from its layout, and outside tools.
#pragma once

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace jpeg_test {

// A deterministic textured picture (gradients, rings and fine noise), so that the quality setting
// visibly changes the stream size.
inline uint8_t Texture(int x, int y, int channel, uint32_t noise = 25) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               static_cast<uint32_t>(channel) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const double rings = 50.0 * std::sin(std::hypot(x - 80.0, y - 60.0) / 3.0);
  const double v =
      40.0 + (x * 3 + y * 2 + channel * 50) % 160 + rings + static_cast<double>(noise ? h % noise : 0);
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Planar YUV 4:2:0 (Y, U, V); noise 0 gives a smooth picture, such as a scaled-down photo.
inline std::vector<uint8_t> PlanarFrame(int w, int h, uint32_t noise = 25) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[static_cast<size_t>(y) * w + x] = Texture(x, y, 0, noise);
  uint8_t* u = f.data() + static_cast<size_t>(w) * h;
  uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      u[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(96 + Texture(x, y, 1, noise) / 4);
      v[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(96 + Texture(x, y, 2, noise) / 4);
    }
  return f;
}

// A flat planar YUV 4:2:0 picture of one colour.
inline std::vector<uint8_t> FlatPlanar(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2, y);
  std::fill(f.begin() + static_cast<long>(w) * h, f.begin() + static_cast<long>(w) * h * 5 / 4, u);
  std::fill(f.begin() + static_cast<long>(w) * h * 5 / 4, f.end(), v);
  return f;
}

// RGB 8-8-8, red first.
inline std::vector<uint8_t> RgbFrame(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < f.size(); i += 3) {
    f[i] = r;
    f[i + 1] = g;
    f[i + 2] = b;
  }
  return f;
}

// Packed 4:2:2 as the library takes it: each pair of pixels V, Y1, U, Y0.
inline std::vector<uint8_t> PackedFrame(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 2);
  for (size_t i = 0; i < f.size(); i += 4) {
    f[i] = v;
    f[i + 1] = y;
    f[i + 2] = u;
    f[i + 3] = y;
  }
  return f;
}

struct Rgb {
  double r, g, b;
};

// Full-range BT.601, the camera's YUV.
inline Rgb YuvToRgb(double y, double u, double v) {
  auto clamp = [](double x) { return std::clamp(x, 0.0, 255.0); };
  return {clamp(y + 1.402 * (v - 128)), clamp(y - 0.344136 * (u - 128) - 0.714136 * (v - 128)),
          clamp(y + 1.772 * (u - 128))};
}

struct Decoded {
  bool ok = false;
  int width = 0;
  int height = 0;
  int subsamp = -1;
  std::vector<uint8_t> rgb;  // red first
};

// Decodes with libjpeg-turbo (a reader independent of the encoder wrapper).
inline Decoded Decode(std::span<const uint8_t> jpeg) {
  Decoded d;
  tjhandle tj = tjInitDecompress();
  int colorspace = 0;
  if (tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &d.width, &d.height,
                          &d.subsamp, &colorspace) == 0) {
    d.rgb.resize(static_cast<size_t>(d.width) * d.height * 3);
    d.ok = tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), d.rgb.data(), d.width, 0,
                         d.height, TJPF_RGB, 0) == 0;
  }
  tjDestroy(tj);
  return d;
}

// Mean of one channel of the decoded picture.
inline double MeanChannel(const Decoded& d, int channel) {
  double sum = 0;
  for (size_t i = static_cast<size_t>(channel); i < d.rgb.size(); i += 3) sum += d.rgb[i];
  return d.rgb.empty() ? 0 : sum / (d.rgb.size() / 3.0);
}

// ---------------------------------------------------------------------------------------------
// Reader of an APP1 EXIF segment, written from the TIFF layout and sharing nothing with the writer.

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t field = 0;  // the value or offset field as a little-endian word
  size_t at = 0;       // TIFF offset of the entry
};

struct TiffDir {
  size_t offset = 0;
  std::vector<TiffEntry> entries;
  uint32_t next = 0;

  const TiffEntry* find(uint16_t tag) const {
    for (const TiffEntry& e : entries)
      if (e.tag == tag) return &e;
    return nullptr;
  }
};

class ExifReader {
 public:
  // segment starts at the 0xFF 0xE1 marker.
  explicit ExifReader(std::span<const uint8_t> segment) {
    if (segment.size() < 18 || segment[0] != 0xFF || segment[1] != 0xE1) return;
    m_length = (static_cast<size_t>(segment[2]) << 8) | segment[3];
    if (m_length + 2 > segment.size()) return;
    static const uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0, 0x49, 0x49, 0x2A, 0x00, 0x08, 0, 0, 0};
    if (!std::equal(std::begin(kHeader), std::end(kHeader), segment.begin() + 4)) return;
    m_tiff = segment.subspan(10, m_length - 8);
    m_ok = true;
  }

  bool ok() const { return m_ok; }
  size_t segmentBytes() const { return m_length + 2; }
  std::span<const uint8_t> tiff() const { return m_tiff; }

  uint16_t u16(size_t at) const {
    return at + 2 <= m_tiff.size() ? static_cast<uint16_t>(m_tiff[at] | m_tiff[at + 1] << 8) : 0;
  }
  uint32_t u32(size_t at) const {
    return at + 4 <= m_tiff.size()
               ? static_cast<uint32_t>(m_tiff[at] | m_tiff[at + 1] << 8 | m_tiff[at + 2] << 16 |
                                       static_cast<uint32_t>(m_tiff[at + 3]) << 24)
               : 0;
  }

  std::optional<TiffDir> dir(size_t offset) const {
    if (offset == 0 || offset + 2 > m_tiff.size()) return std::nullopt;
    TiffDir d;
    d.offset = offset;
    const size_t n = u16(offset);
    if (offset + 2 + 12 * n + 4 > m_tiff.size()) return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
      const size_t at = offset + 2 + 12 * i;
      d.entries.push_back({u16(at), u16(at + 2), u32(at + 4), u32(at + 8), at});
    }
    d.next = u32(offset + 2 + 12 * n);
    return d;
  }
  std::optional<TiffDir> ifd0() const { return dir(8); }
  // The directory a pointer entry (0x8769, 0x8825, 0xA005) of parent names.
  std::optional<TiffDir> sub(const TiffDir& parent, uint16_t tag) const {
    const TiffEntry* e = parent.find(tag);
    return e ? dir(e->field) : std::nullopt;
  }

  static size_t typeSize(uint16_t type) {
    switch (type) {
      case 3:
        return 2;
      case 4:
        return 4;
      case 5:
        return 8;
      default:
        return 1;
    }
  }
  // The value bytes of an entry (inline or at its offset); empty when they lie outside the segment.
  std::vector<uint8_t> value(const TiffEntry& e) const {
    const size_t n = typeSize(e.type) * e.count;
    const size_t from = n <= 4 ? e.at + 8 : e.field;
    if (from + n > m_tiff.size()) return {};
    return std::vector<uint8_t>(m_tiff.begin() + static_cast<long>(from),
                                m_tiff.begin() + static_cast<long>(from + n));
  }
  std::string text(const TiffEntry& e) const {
    const auto v = value(e);
    return std::string(v.begin(), v.end());
  }
  std::vector<uint32_t> rationalNumerators(const TiffEntry& e) const {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < e.count; ++i) {
      EXPECT_EQ(u32(e.field + 8 * i + 4), 1u) << "denominator of rational " << i << " of tag " << e.tag;
      out.push_back(u32(e.field + 8 * i));
    }
    return out;
  }

 private:
  bool m_ok = false;
  size_t m_length = 0;
  std::span<const uint8_t> m_tiff;
};

// Every directory's tags ascend and every offset (directories and values) is even and non-zero.
inline void ExpectWellFormed(const ExifReader& r, const TiffDir& d, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(d.offset % 2, 0u);
  for (size_t i = 1; i < d.entries.size(); ++i) EXPECT_LT(d.entries[i - 1].tag, d.entries[i].tag);
  for (const TiffEntry& e : d.entries) {
    if (ExifReader::typeSize(e.type) * e.count > 4) {
      EXPECT_NE(e.field, 0u) << "tag " << e.tag;
      EXPECT_EQ(e.field % 2, 0u) << "tag " << e.tag;
      EXPECT_FALSE(r.value(e).empty()) << "tag " << e.tag << " points outside the segment";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Outside programs.

inline std::optional<std::filesystem::path> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    std::error_code ec;
    if (!dir.empty() && std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace jpeg_test

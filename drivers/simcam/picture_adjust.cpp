// Pixel work of the picture properties: one luma table, one chroma transform, two neighbourhood passes.
#include "drivers/simcam/picture_adjust.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace simcam {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kContrast[5] = {0.55, 0.78, 1.0, 1.25, 1.5};
constexpr double kGamma[5] = {1.6, 1.25, 1.0, 0.8, 0.62};
constexpr double kSaturation[5] = {0.25, 0.62, 1.0, 1.35, 1.7};
constexpr int kBrightnessStep = 18;
constexpr int kLightBoost = 24;
constexpr double kExposureTarget = 118.0;
// The tiles whose luma values are tracked, so that a new exposure redoes only where it shows.
constexpr int kTileWidth = 32;
constexpr int kTileHeight = 16;

int level(int value, int max) {
  return std::clamp(value, 0, max);
}

uint8_t clampByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

uint64_t sumBytes(const uint8_t* bytes, size_t count) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__x86_64__)
  // Sixteen at a time: the sum of absolute differences from zero is the sum of the bytes.
  __m128i sums = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, _mm_setzero_si128()));
  }
  sum = static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < count; ++i) sum += bytes[i];
  return sum;
}

// Mean luma of the metering area: the centre ninth (1) or the whole picture (2).
double meterLuma(const YuvImage& image, int metering) {
  int x0 = 0;
  int y0 = 0;
  int x1 = image.width();
  int y1 = image.height();
  if (metering != 2) {
    x0 = image.width() / 3;
    x1 = image.width() * 2 / 3;
    y0 = image.height() / 3;
    y1 = image.height() * 2 / 3;
  }
  uint64_t sum = 0;
  for (int y = y0; y < y1; ++y) {
    sum += sumBytes(image.y() + static_cast<size_t>(y) * image.width() + x0, static_cast<size_t>(x1 - x0));
  }
  const uint64_t count = static_cast<uint64_t>(std::max(1, x1 - x0)) * std::max(1, y1 - y0);
  return static_cast<double>(sum) / static_cast<double>(count);
}

// Every byte through the table, eight at a time from a local copy of it: the stores cannot then
// alias the table, so the loop keeps it in place instead of reloading it.
void mapBytesPortable(const uint8_t* from, uint8_t* to, size_t count, const uint8_t* tableIn) {
  std::array<uint8_t, 256> table;
  std::memcpy(table.data(), tableIn, table.size());
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, from + i, 8);
    uint64_t mapped = 0;
    for (int k = 0; k < 8; ++k) {
      mapped |= static_cast<uint64_t>(table[(word >> (8 * k)) & 0xFF]) << (8 * k);
    }
    std::memcpy(to + i, &mapped, 8);
  }
  for (; i < count; ++i) {
    to[i] = table[from[i]];
  }
}

#if defined(__x86_64__)
// Thirty-two bytes at a time: the table as sixteen rows of sixteen, each row looked up by the low
// half of every byte and kept where the high half names that row.
__attribute__((target("avx2"))) void mapBytesAvx2(const uint8_t* from, uint8_t* to, size_t count,
                                                  const uint8_t* table) {
  __m256i rows[16];
  for (int k = 0; k < 16; ++k) {
    rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  }
  const __m256i lowHalf = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i low = _mm256_and_si256(bytes, lowHalf);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowHalf);
    __m256i mapped = _mm256_setzero_si256();
    for (int k = 0; k < 16; ++k) {
      const __m256i inRow = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(k)));
      mapped = _mm256_blendv_epi8(mapped, _mm256_shuffle_epi8(rows[k], low), inRow);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), mapped);
  }
  mapBytesPortable(from + i, to + i, count - i, table);
}
#endif

}  // namespace

void mapLuma(const uint8_t* from, uint8_t* to, size_t count, const std::array<uint8_t, 256>& table) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    mapBytesAvx2(from, to, count, table.data());
    return;
  }
#endif
  mapBytesPortable(from, to, count, table.data());
}

namespace {

// From may be to (in place).
void mapBytes(const uint8_t* from, uint8_t* to, size_t count, const std::array<uint8_t, 256>& table) {
  mapLuma(from, to, count, table);
}

void mapBytes(uint8_t* bytes, size_t count, const std::array<uint8_t, 256>& table) {
  mapLuma(bytes, bytes, count, table);
}

// An area inside a w x h picture, out to even edges.
PixelRect clampedArea(const PixelRect& r, int w, int h) {
  return PixelRect{std::max(0, r.x0) & ~1, std::max(0, r.y0) & ~1, std::min(w, (r.x1 + 1) & ~1),
                   std::min(h, (r.y1 + 1) & ~1)};
}

size_t tileCount(int w, int h) {
  return static_cast<size_t>((w + kTileWidth - 1) / kTileWidth) * static_cast<size_t>((h + kTileHeight - 1) / kTileHeight);
}

// Whether the flicker choice leaves the lighting's mains frequency unmatched.
bool bands(const PictureSettings& s) {
  if (s.flicker == 2) {
    return s.mainsHz != 50;
  }
  if (s.flicker == 4) {
    return s.mainsHz != 60;
  }
  return false;
}

// Chroma shift of a white-balance preset or tint effect, in (U, V).
std::array<int, 2> tint(const PictureSettings& s) {
  std::array<int, 2> t{0, 0};
  switch (s.whiteBalance) {
    case 2:
      t = {-6, 6};
      break;  // daylight: a little warmer
    case 4:
      t = {26, -18};
      break;  // incandescent preset under daylight turns the picture blue
    case 8:
      t = {10, 12};
      break;  // fluorescent preset: magenta cast
    default:
      break;
  }
  if (s.effect == 16) {
    t[0] += 22;
    t[1] -= 14;
  } else if (s.effect == 128) {
    t[0] -= 16;
    t[1] += 14;
  }
  return t;
}

}  // namespace

void PictureAdjust::apply(YuvImage& image, const PictureSettings& s, uint32_t timeMs) {
  const int w = image.width();
  const int h = image.height();
  if (w < 2 || h < 2) {
    return;
  }
  const double gain = std::clamp(kExposureTarget / std::max(1.0, meterLuma(image, s.metering)), 0.6, 1.8);
  applyLuma(image, s, gain, timeMs);
  applySharpness(image, level(s.sharpness, 4));
  applyChroma(image, s);
  if (s.mirror) {
    const size_t chroma = static_cast<size_t>(image.chromaWidth()) * image.chromaHeight();
    m_scratch.resize(image.bytes());
    uint8_t* ty = m_scratch.data();
    uint8_t* tu = ty + static_cast<size_t>(w) * h;
    uint8_t* tv = tu + chroma;
    libyuv::I420Mirror(image.y(), w, image.u(), image.chromaWidth(), image.v(), image.chromaWidth(), ty, w, tu,
                       image.chromaWidth(), tv, image.chromaWidth(), w, h);
    std::copy(m_scratch.begin(), m_scratch.begin() + static_cast<std::ptrdiff_t>(image.bytes()), image.y());
  }
}

bool PictureAdjust::applyChanged(const YuvImage& raw, YuvImage& out, const PictureSettings& s, uint32_t timeMs,
                                 std::vector<PixelRect>* changed) {
  if (out.width() != raw.width() || out.height() != raw.height()) out.resize(raw.width(), raw.height());
  const int w = raw.width();
  const int h = raw.height();
  const double gain = std::clamp(kExposureTarget / std::max(1.0, meterLuma(raw, s.metering)), 0.6, 1.8);
  makeLumaTable(lumaKey(s, gain));
  const bool chroma = makeChromaTable(s);
  const bool local = w >= 2 && h >= 2 && level(s.sharpness, 4) == 2 && !s.mirror && !bands(s);
  const Adjusted now{out.y(), w, h, m_luma, chroma, chroma ? m_chromaKey : ChromaKey{}, local};
  const Adjusted last = m_adjusted;
  m_adjusted = now;
  const int cw = raw.chromaWidth();
  const size_t areas = changed != nullptr ? changed->size() : 0;
  if (changed != nullptr && local && last.local && last.pixels == now.pixels && last.width == w &&
      last.height == h && last.chroma == chroma && (!chroma || last.chromaKey == now.chromaKey) &&
      (last.luma == m_luma || remapMovedValues(raw, out, last.luma, *changed))) {
    for (size_t i = 0; i < areas; ++i) {
      const PixelRect a = clampedArea((*changed)[i], w, h);
      if (a.empty()) continue;
      for (int y = a.y0; y < a.y1; ++y) {
        const size_t at = static_cast<size_t>(y) * w + a.x0;
        mapBytes(raw.y() + at, out.y() + at, static_cast<size_t>(a.x1 - a.x0), m_luma);
      }
      for (int cy = a.y0 / 2; cy < a.y1 / 2; ++cy) {
        const size_t at = static_cast<size_t>(cy) * cw + a.x0 / 2;
        std::memcpy(out.u() + at, raw.u() + at, static_cast<size_t>(a.x1 - a.x0) / 2);
        std::memcpy(out.v() + at, raw.v() + at, static_cast<size_t>(a.x1 - a.x0) / 2);
      }
      if (chroma) mapChroma(out, a);
      if (m_tileValuesValid) addTileValues(raw, a);
    }
    return true;
  }
  // The tile values follow raw, not out: known changes keep them, a raw made whole loses them.
  if (changed != nullptr && m_tileValuesValid && m_tileValues.size() == tileCount(w, h)) {
    for (size_t i = 0; i < areas; ++i) addTileValues(raw, clampedArea((*changed)[i], w, h));
  } else {
    m_tileValuesValid = false;
  }
  if (local) {
    // A whole frame of per-pixel work: luma through the table on its way from raw to out.
    mapBytes(raw.y(), out.y(), static_cast<size_t>(w) * h, m_luma);
    const size_t chromaBytes = static_cast<size_t>(cw) * raw.chromaHeight();
    std::memcpy(out.u(), raw.u(), chromaBytes);
    std::memcpy(out.v(), raw.v(), chromaBytes);
    if (chroma) mapChroma(out, PixelRect{0, 0, w, h});
    return false;
  }
  // Otherwise the raw picture adjusted in place as any other (the gain comes out the same).
  std::memcpy(out.y(), raw.y(), raw.bytes());
  apply(out, s, timeMs);
  return false;
}

bool PictureAdjust::remapMovedValues(const YuvImage& raw, YuvImage& out, const std::array<uint8_t, 256>& before,
                                     std::vector<PixelRect>& changed) {
  ValueSet moved;
  for (size_t v = 0; v < 256; ++v) {
    if (before[v] != m_luma[v]) moved.bits[v >> 6] |= uint64_t{1} << (v & 63);
  }
  if (!m_tileValuesValid) findTileValues(raw);
  const int w = raw.width();
  const int h = raw.height();
  const int down = (h + kTileHeight - 1) / kTileHeight;
  size_t count = 0;
  for (const ValueSet& tile : m_tileValues) count += tile.meets(moved) ? 1 : 0;
  // Past half the picture in tiles, one whole pass is cheaper.
  if (count * 2 > m_tileValues.size()) return false;
  for (int ty = 0; ty < down; ++ty) {
    const int y0 = ty * kTileHeight;
    const int y1 = std::min(h, y0 + kTileHeight);
    for (int tx = 0; tx < m_tilesAcross;) {
      if (!m_tileValues[static_cast<size_t>(ty * m_tilesAcross + tx)].meets(moved)) {
        ++tx;
        continue;
      }
      // A run of neighbouring tiles is one area.
      const int first = tx;
      while (tx < m_tilesAcross && m_tileValues[static_cast<size_t>(ty * m_tilesAcross + tx)].meets(moved)) ++tx;
      const int x0 = first * kTileWidth;
      const int x1 = std::min(w, tx * kTileWidth);
      for (int y = y0; y < y1; ++y) {
        const size_t at = static_cast<size_t>(y) * w + x0;
        mapBytes(raw.y() + at, out.y() + at, static_cast<size_t>(x1 - x0), m_luma);
      }
      changed.push_back(PixelRect{x0, y0, x1, y1});
    }
  }
  return true;
}

void PictureAdjust::findTileValues(const YuvImage& raw) {
  const int w = raw.width();
  const int h = raw.height();
  m_tilesAcross = (w + kTileWidth - 1) / kTileWidth;
  const int down = (h + kTileHeight - 1) / kTileHeight;
  m_tileValues.assign(static_cast<size_t>(m_tilesAcross) * down, ValueSet{});
  for (int ty = 0; ty < down; ++ty) {
    for (int tx = 0; tx < m_tilesAcross; ++tx) {
      // A flag per value first: one store per pixel, no chain through the set's words.
      std::array<uint8_t, 256> seen{};
      const int x0 = tx * kTileWidth;
      const int x1 = std::min(w, x0 + kTileWidth);
      for (int y = ty * kTileHeight; y < std::min(h, (ty + 1) * kTileHeight); ++y) {
        const uint8_t* row = raw.y() + static_cast<size_t>(y) * w;
        for (int x = x0; x < x1; ++x) seen[row[x]] = 1;
      }
      ValueSet& set = m_tileValues[static_cast<size_t>(ty * m_tilesAcross + tx)];
      for (size_t v = 0; v < 256; ++v) set.bits[v >> 6] |= static_cast<uint64_t>(seen[v]) << (v & 63);
    }
  }
  m_tileValuesValid = true;
}

void PictureAdjust::addTileValues(const YuvImage& raw, const PixelRect& area) {
  const int w = raw.width();
  for (int y = area.y0; y < area.y1; ++y) {
    const uint8_t* row = raw.y() + static_cast<size_t>(y) * w;
    ValueSet* tiles = m_tileValues.data() + static_cast<size_t>(y / kTileHeight) * m_tilesAcross;
    for (int x = area.x0; x < area.x1; ++x) {
      const uint8_t v = row[x];
      tiles[x / kTileWidth].bits[v >> 6] |= uint64_t{1} << (v & 63);
    }
  }
}

// Exposure by the metering area, then brightness, contrast and gamma, in one table that is
// computed again only when one of them changes.
PictureAdjust::LumaKey PictureAdjust::lumaKey(const PictureSettings& s, double gain) const {
  return LumaKey{gain, level(s.brightness, 8), level(s.contrast, 4), level(s.gamma, 4), s.light, s.effect == 8};
}

void PictureAdjust::makeLumaTable(const LumaKey& key) {
  if (!m_lumaValid || !(key == m_lumaKey)) {
    const double contrast = kContrast[key.contrast];
    const double gamma = kGamma[key.gamma];
    const int offset = (key.brightness - 4) * kBrightnessStep + (key.light ? kLightBoost : 0);
    for (int y = 0; y < 256; ++y) {
      double v = std::clamp((y * key.gain - 128.0) * contrast + 128.0 + offset, 0.0, 255.0);
      if (gamma != 1.0) {
        v = 255.0 * std::pow(v / 255.0, gamma);
      }
      if (key.negative) {
        v = 255.0 - v;
      }
      m_luma[static_cast<size_t>(y)] = clampByte(v);
    }
    m_lumaKey = key;
    m_lumaValid = true;
  }
}

void PictureAdjust::applyLuma(YuvImage& image, const PictureSettings& s, double gain, uint32_t timeMs) {
  makeLumaTable(lumaKey(s, gain));
  const int w = image.width();
  const int h = image.height();
  const bool banding = bands(s);
  std::array<uint8_t, 256> banded{};
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.y() + static_cast<size_t>(y) * w;
    const std::array<uint8_t, 256>* table = &m_luma;
    if (banding) {
      // Mismatched flicker shows as dark bands rolling down the picture.
      const double band = 1.0 - 0.2 * (0.5 + 0.5 * std::sin(2 * kPi * (4.0 * y / h + timeMs / 2000.0)));
      for (size_t i = 0; i < banded.size(); ++i) banded[i] = clampByte(m_luma[i] * band);
      table = &banded;
    }
    mapBytes(row, static_cast<size_t>(w), *table);
  }
}

// A 3 x 3 box blur, blended towards it (0, 1) or away from it (3, 4). The change of a pixel
// depends only on 9 x centre - sum of the nine, so it comes from a table of that difference.
void PictureAdjust::applySharpness(YuvImage& image, int sharpness) {
  if (sharpness == 2) {
    return;
  }
  constexpr int kSpan = 9 * 255;
  if (m_sharpenLevel != sharpness) {
    const double amount = (sharpness - 2) * 0.6;  // -1.2 .. 1.2
    m_sharpen.resize(2 * kSpan + 1);
    for (int d = -kSpan; d <= kSpan; ++d) {
      const double delta = amount < 0 ? -d / 9.0 * std::min(1.0, -amount) : d / 9.0 * amount;
      m_sharpen[static_cast<size_t>(d + kSpan)] = static_cast<int16_t>(std::lround(delta));
    }
    m_sharpenLevel = sharpness;
  }
  const int w = image.width();
  const int h = image.height();
  m_scratch.assign(image.y(), image.y() + static_cast<size_t>(w) * h);
  // Sums of three across, per row, with the edge pixel repeated.
  m_rowSums.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* r = m_scratch.data() + static_cast<size_t>(y) * w;
    uint16_t* out = m_rowSums.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      out[x] = static_cast<uint16_t>(r[std::max(0, x - 1)] + r[x] + r[std::min(w - 1, x + 1)]);
    }
  }
  const int16_t* table = m_sharpen.data() + kSpan;
  for (int y = 0; y < h; ++y) {
    const uint16_t* above = m_rowSums.data() + static_cast<size_t>(std::max(0, y - 1)) * w;
    const uint16_t* here = m_rowSums.data() + static_cast<size_t>(y) * w;
    const uint16_t* below = m_rowSums.data() + static_cast<size_t>(std::min(h - 1, y + 1)) * w;
    const uint8_t* centre = m_scratch.data() + static_cast<size_t>(y) * w;
    uint8_t* row = image.y() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const int c = centre[x];
      const int d = 9 * c - (above[x] + here[x] + below[x]);
      row[x] = static_cast<uint8_t>(std::clamp(c + table[d], 0, 255));
    }
  }
}

// Hue turn and saturation, white balance and tints, then the colour effects: one table over
// every (U, V) pair, computed again when one of them changes; nothing to do at the defaults.
void PictureAdjust::applyChroma(YuvImage& image, const PictureSettings& s) {
  if (makeChromaTable(s)) mapChroma(image, PixelRect{0, 0, image.width(), image.height()});
}

void PictureAdjust::mapChroma(YuvImage& image, const PixelRect& area) const {
  const int cw = image.chromaWidth();
  for (int cy = area.y0 / 2; cy < area.y1 / 2; ++cy) {
    uint8_t* u = image.u() + static_cast<size_t>(cy) * cw;
    uint8_t* v = image.v() + static_cast<size_t>(cy) * cw;
    for (int cx = area.x0 / 2; cx < area.x1 / 2; ++cx) {
      const uint16_t uv = m_chroma[static_cast<size_t>(u[cx]) << 8 | v[cx]];
      u[cx] = static_cast<uint8_t>(uv >> 8);
      v[cx] = static_cast<uint8_t>(uv & 0xFF);
    }
  }
}

bool PictureAdjust::makeChromaTable(const PictureSettings& s) {
  const ChromaKey key{level(s.hue, 4), level(s.saturation, 4), s.whiteBalance, s.effect};
  const auto shift = tint(s);
  const bool effectOnChroma = s.effect == 2 || s.effect == 4 || s.effect == 8;
  if (key.hue == 2 && key.saturation == 2 && shift[0] == 0 && shift[1] == 0 && !effectOnChroma) {
    return false;
  }
  if (!m_chromaValid || !(key == m_chromaKey)) {
    const double angle = (key.hue - 2) * 20.0 * kPi / 180.0;
    const double sat = kSaturation[key.saturation];
    const double cosA = std::cos(angle) * sat;
    const double sinA = std::sin(angle) * sat;
    m_chroma.resize(256 * 256);
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        const double du = u - 128.0;
        const double dv = v - 128.0;
        double nu = du * cosA - dv * sinA + shift[0];
        double nv = du * sinA + dv * cosA + shift[1];
        switch (s.effect) {
          case 2:
            nu = 0;
            nv = 0;
            break;  // monochrome
          case 4:
            nu = -22;
            nv = 18;
            break;  // sepia
          case 8:
            nu = -nu;
            nv = -nv;
            break;  // negative
          default:
            break;
        }
        m_chroma[static_cast<size_t>(u) << 8 | static_cast<size_t>(v)] =
            static_cast<uint16_t>(clampByte(128.0 + nu) << 8 | clampByte(128.0 + nv));
      }
    }
    m_chromaKey = key;
    m_chromaValid = true;
  }
  return true;
}

}  // namespace simcam

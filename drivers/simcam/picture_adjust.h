// The picture properties of the driver, applied to every frame the sensor gives.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "drivers/simcam/yuv_image.h"

namespace simcam {

// Driver values as the program sends them (property ids in platform/camera_driver.h).
struct PictureSettings {
  int brightness = 4;  // 0..8
  int contrast = 2;    // 0..4
  int saturation = 2;
  int hue = 2;
  int gamma = 2;
  int sharpness = 2;
  int whiteBalance = 1;  // 1 auto, 2 daylight, 4 incandescent, 8 fluorescent
  int effect = 1;        // 1 none, 2 mono, 4 sepia, 8 negative, 16 cool, 128 cloudy
  int flicker = 1;       // 1 automatic, 2 50 Hz, 4 60 Hz
  int metering = 1;      // 1 centre, 2 average
  bool mirror = false;   // left and right exchanged
  bool light = false;    // the flash light or video light is on
  int mainsHz = 50;      // the simulated lighting's mains frequency
};

// count bytes of from through the table into to (from may be to).
void mapLuma(const uint8_t* from, uint8_t* to, size_t count, const std::array<uint8_t, 256>& table);

// Applies exposure (by the metering area), brightness, contrast, gamma, flicker banding,
// sharpness, hue, saturation, white balance, effect and mirror, in place. timeMs moves the banding.
// The tables are kept between frames and computed again only when their settings change; one
// instance per thread.
class PictureAdjust {
 public:
  void apply(YuvImage& image, const PictureSettings& settings, uint32_t timeMs);
  // The same from raw into out (made raw's size). With changed (the areas where raw differs from
  // the raw picture of the last call), and when out holds that call's result made with the same
  // chroma table and nothing that reaches across pixels or moves with time (sharpness, mirror,
  // banding), only those areas are adjusted: returns true then. A new luma table (the exposure
  // moved) then also adjusts the tiles that hold a value whose entry moved, and adds them to
  // changed.
  bool applyChanged(const YuvImage& raw, YuvImage& out, const PictureSettings& settings, uint32_t timeMs,
                    std::vector<PixelRect>* changed);

 private:
  struct LumaKey {
    double gain;
    int brightness;
    int contrast;
    int gamma;
    bool light;
    bool negative;
    bool operator==(const LumaKey&) const = default;
  };
  struct ChromaKey {
    int hue;
    int saturation;
    int whiteBalance;
    int effect;
    bool operator==(const ChromaKey&) const = default;
  };

  LumaKey lumaKey(const PictureSettings& s, double gain) const;
  void makeLumaTable(const LumaKey& key);
  // The chroma table for the settings, made when they changed; false when they leave chroma alone.
  bool makeChromaTable(const PictureSettings& s);
  // Adjusts the luma of the tiles of out that hold a value whose entry differs between before and
  // the current table, and lists them; false (nothing done) when that is most of the picture.
  bool remapMovedValues(const YuvImage& raw, YuvImage& out, const std::array<uint8_t, 256>& before,
                        std::vector<PixelRect>& changed);
  void findTileValues(const YuvImage& raw);
  void addTileValues(const YuvImage& raw, const PixelRect& area);
  void mapChroma(YuvImage& image, const PixelRect& area) const;  // area in luma pixels, even edges
  void applyLuma(YuvImage& image, const PictureSettings& s, double gain, uint32_t timeMs);
  void applySharpness(YuvImage& image, int sharpness);
  void applyChroma(YuvImage& image, const PictureSettings& s);

  std::array<uint8_t, 256> m_luma{};
  LumaKey m_lumaKey{};
  bool m_lumaValid = false;
  std::vector<uint16_t> m_chroma;  // (U << 8 | V) -> (U' << 8 | V')
  ChromaKey m_chromaKey{};
  bool m_chromaValid = false;
  std::vector<int16_t> m_sharpen;  // change by 9 x centre - sum of the 3 x 3, offset by 9 x 255
  int m_sharpenLevel = 2;
  // What applyChanged last wrote into its out, for deciding whether only the changed areas move.
  struct Adjusted {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::array<uint8_t, 256> luma{};  // the table, not its key: a new exposure may give the same
    bool chroma = false;
    ChromaKey chromaKey{};
    bool local = false;  // every pixel depended on its own raw value only
  };
  Adjusted m_adjusted;
  // The luma values raw holds, tile by tile (a superset once areas were added), while out follows
  // raw by areas; found again at the first table change after a whole frame.
  struct ValueSet {
    std::array<uint64_t, 4> bits{};
    bool meets(const ValueSet& o) const {
      return ((bits[0] & o.bits[0]) | (bits[1] & o.bits[1]) | (bits[2] & o.bits[2]) | (bits[3] & o.bits[3])) != 0;
    }
  };
  std::vector<ValueSet> m_tileValues;
  int m_tilesAcross = 0;
  bool m_tileValuesValid = false;
  std::vector<uint16_t> m_rowSums;
  std::vector<uint8_t> m_scratch;
};

}  // namespace simcam

// Fonts of the device: face selection from a LOGFONTW, sizes, metrics and one-bit glyphs from FreeType.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace platform {

// A rendered glyph: a one-bit mask (most significant bit first) placed relative to the pen on the
// baseline; left and top as FreeType gives them (top is the distance above the baseline).
struct Glyph {
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int pitch = 0;
  std::vector<uint8_t> bits;
};

struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int underlinePosition = 0;  // pixels below the baseline of the underline's top row
  int underlineThickness = 1;
  int strikeoutPosition = 0;  // pixels above the baseline
  bool fixedPitch = false;
};

class FontEngineFace;

// One face at one size. Shared by every font object asking for the same; safe to use from any
// thread (the FreeType calls are serialised inside).
class FontInstance {
 public:
  FontInstance(std::shared_ptr<FontEngineFace> face, std::shared_ptr<FontInstance> fallback, int emHeight,
               int emWidth, int aveCharWidth);
  ~FontInstance();
  FontInstance(const FontInstance&) = delete;
  FontInstance& operator=(const FontInstance&) = delete;

  bool isValid() const { return m_valid; }
  const FontMetrics& metrics() const { return m_metrics; }
  // The glyph of a code point; a code point the face lacks takes the fallback face's glyph or the
  // face's empty-box glyph. The reference stays valid as long as the instance.
  const Glyph& glyph(char32_t codePoint);
  const std::string& fileName() const;

 private:
  const Glyph& loadLocked(char32_t codePoint);
  bool hasGlyphLocked(char32_t codePoint);

  std::shared_ptr<FontEngineFace> m_face;
  std::shared_ptr<FontInstance> m_fallback;
  void* m_size = nullptr;  // FT_Size
  bool m_valid = false;
  FontMetrics m_metrics;
  struct Cache;
  std::unique_ptr<Cache> m_cache;
};

// The face and size a LOGFONTW selects. A weight or slant whose face file is missing takes the
// nearest face there is (the upright one, then the regular one). Fails (null, with *error set)
// when not even the regular face can be found or the size is unreasonable.
std::shared_ptr<FontInstance> openFont(const LOGFONTW& logFont, std::string* error);
// The same, searching the given folders instead of fontSearchFolders().
std::shared_ptr<FontInstance> openFont(const LOGFONTW& logFont, const std::vector<std::string>& folders,
                                       std::string* error);

// The folders searched for font files, first match wins: CAMERA_RESOURCES/fonts, the resource
// pack next to the program, then the host's DejaVu folders.
std::vector<std::string> fontSearchFolders();

// Height in pixels of lfHeight 0 (the device's default size).
inline constexpr int kDefaultFontEm = 12;
inline constexpr int kMaxFontPixels = 1024;

}  // namespace platform

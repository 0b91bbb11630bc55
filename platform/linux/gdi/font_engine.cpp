// FreeType behind the device's fonts: faces loaded once, one FT_Size per instance, one-bit glyphs.
#include "platform/linux/gdi/font_engine.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/linux/kernel/environment.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Every FreeType call goes through this lock: the library, faces and sizes are shared. Recursive
// because an instance (and its fallback) may be built or released while it is held.
std::recursive_mutex& freeTypeMutex() {
  // Never deleted, so an instance destroyed while the process exits still finds a live mutex.
  static auto* mutex = new std::recursive_mutex();
  return *mutex;
}

FT_Library freeTypeLibrary() {
  // Tried once per process: a failed start leaves null for good, and loadFaceLocked reports it on
  // each request that needs a face not yet chosen.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return static_cast<FT_Library>(nullptr);
    return lib;
  }();
  return library;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string executableFolder() {
  char buffer[4096];
  // readlink adds no terminating zero, so the returned length bounds the string.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

enum class Family { kSans, kMono };

// The defaulted comparison orders keys member by member, which the maps of chosen faces and of
// instances need.
struct FaceKey {
  Family family;
  bool bold;
  bool italic;
  auto operator<=>(const FaceKey&) const = default;
};

std::string faceFileName(const FaceKey& key) {
  std::string name = key.family == Family::kMono ? "DejaVuSansMono" : "DejaVuSans";
  if (key.bold && key.italic) return name + "-BoldOblique.ttf";
  if (key.bold) return name + "-Bold.ttf";
  if (key.italic) return name + "-Oblique.ttf";
  return name + ".ttf";
}

// Stops at max as well as at a zero, since a face name may fill its array without a terminator.
// Folding only A to Z is enough for the ASCII words openFont looks for.
std::u16string lowerAscii(const WCHAR* text, size_t max) {
  std::u16string out;
  for (size_t i = 0; i < max && text[i]; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Instances of the same file share one FT_Face, and with it the face's active size and glyph slot.
// Code that sets a size or loads a glyph must hold the lock and activate its own FT_Size first.
class FontEngineFace {
 public:
  FontEngineFace(FT_Face face, std::string file) : m_face(face), m_file(std::move(file)) {}
  FT_Face face() const { return m_face; }
  const std::string& file() const { return m_file; }

 private:
  FT_Face m_face;  // kept for the life of the process
  std::string m_file;
};

// Entries are never erased, and an unordered_map does not move its elements when it grows. That is
// what lets glyph() return a reference that outlives the lock.
struct FontInstance::Cache {
  std::unordered_map<char32_t, Glyph> glyphs;
};

namespace {

// The faces to try for a request, nearest first: the one asked for, then its upright, then the
// regular face, as a font mapper does when a family lacks a style.
std::vector<FaceKey> faceCandidates(const FaceKey& key) {
  // Bold italic tries bold oblique, bold, then regular; plain italic tries oblique, then regular.
  // The family never changes here, so a monospaced request is not answered with a sans face.
  std::vector<FaceKey> keys{key};
  if (key.italic) keys.push_back(FaceKey{key.family, key.bold, false});
  if (key.bold) keys.push_back(FaceKey{key.family, false, false});
  return keys;
}

// A face file, loaded on first use and never unloaded (instances of any thread may hold it).
std::shared_ptr<FontEngineFace> loadFileLocked(FT_Library library, const std::string& path) {
  // Only successes are stored, so a path that failed is tried again at the next request that
  // reaches it.
  static auto* files = new std::map<std::string, std::shared_ptr<FontEngineFace>>();
  if (auto it = files->find(path); it != files->end()) return it->second;
  if (!fileExists(path)) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) return nullptr;
  // Sizes are free and metrics are scaled from em units, so a face with only fixed bitmaps is of
  // no use.
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  auto loaded = std::make_shared<FontEngineFace>(face, path);
  (*files)[path] = loaded;
  return loaded;
}

// The nearest face to key in the folders: each candidate is looked for in every folder before the
// next candidate, so an exact face anywhere wins over a fallback. Remembered per request.
std::shared_ptr<FontEngineFace> loadFaceLocked(const FaceKey& key, const std::vector<std::string>& folders,
                                               std::string* error) {
  using Request = std::pair<FaceKey, std::vector<std::string>>;
  // The folders belong to the key because another list may lead to another file. A stored fallback
  // stays chosen even if the exact face file appears later; a failed search is not stored.
  static auto* chosen = new std::map<Request, std::shared_ptr<FontEngineFace>>();
  Request request{key, folders};
  if (auto it = chosen->find(request); it != chosen->end()) return it->second;
  FT_Library library = freeTypeLibrary();
  if (!library) {
    *error = "FreeType cannot start";
    return nullptr;
  }
  for (const FaceKey& candidate : faceCandidates(key)) {
    const std::string name = faceFileName(candidate);
    for (const std::string& folder : folders) {
      if (auto face = loadFileLocked(library, folder + "/" + name)) {
        (*chosen)[std::move(request)] = face;
        return face;
      }
    }
  }
  *error = "no font file " + faceFileName(key) + " nor a nearer face";
  return nullptr;
}

// Rounds to the nearest whole number for a >= 0 and b > 0, halves upward: 7 and 2 give (7 + 1) / 2
// = 4. The 64-bit operands leave room for products of pixels and font units.
int roundDiv(int64_t a, int64_t b) {
  return static_cast<int>((a + b / 2) / b);
}

}  // namespace

std::vector<std::string> fontSearchFolders() {
  std::vector<std::string> folders;
  if (const auto resources = environmentValue(EnvVar::kResources)) folders.push_back(*resources + "/fonts");
  // Without the empty test an unknown program folder would turn into "/resources/fonts" at the
  // root.
  if (const std::string exe = executableFolder(); !exe.empty()) folders.push_back(exe + "/resources/fonts");
  folders.push_back("/usr/share/fonts/truetype/dejavu");
  folders.push_back("/usr/share/fonts/dejavu");
  folders.push_back("/usr/share/fonts/TTF");
  return folders;
}

FontInstance::FontInstance(std::shared_ptr<FontEngineFace> face, std::shared_ptr<FontInstance> fallback,
                           int emHeight, int emWidth, int aveCharWidth)
    : m_face(std::move(face)), m_fallback(std::move(fallback)), m_cache(std::make_unique<Cache>()) {
  // A failing step returns early and leaves m_valid false, which openFont checks. m_size is stored
  // before the pixel size is set, so the destructor frees it in that case too.
  std::lock_guard lock(freeTypeMutex());
  FT_Face ft = m_face->face();
  FT_Size size = nullptr;
  if (FT_New_Size(ft, &size) != 0) return;
  m_size = size;
  // FT_Set_Pixel_Sizes changes the face's active size; without this call it would resize another
  // instance.
  FT_Activate_Size(size);
  if (FT_Set_Pixel_Sizes(ft, static_cast<FT_UInt>(emWidth), static_cast<FT_UInt>(emHeight)) != 0) return;
  const FT_Size_Metrics& sm = ft->size->metrics;
  FontMetrics& m = m_metrics;
  // FreeType gives these in 1/64 pixel. Adding 63 before the shift rounds up so no ink row is cut:
  // 710 becomes 773 >> 6 = 12. The descender is negative below the baseline, hence the sign
  // change.
  m.ascent = static_cast<int>((sm.ascender + 63) >> 6);
  m.descent = static_cast<int>((-sm.descender + 63) >> 6);
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - emHeight);
  // Line spacing is rounded to nearest but the height is a sum of rounded-up parts, so the
  // difference can fall below zero and is clamped.
  m.externalLeading = std::max(0, static_cast<int>((sm.height + 32) >> 6) - m.height);
  m.maxCharWidth = static_cast<int>((sm.max_advance + 63) >> 6);
  const int upem = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // A width the caller asked for is reported as is. Otherwise the font's average is scaled: 1000
  // units at em width 12 and 2048 units per em give 6 pixels.
  if (aveCharWidth > 0) {
    m.aveCharWidth = aveCharWidth;
  } else if (os2 && os2->xAvgCharWidth > 0) {
    m.aveCharWidth = std::max(1, roundDiv(int64_t{os2->xAvgCharWidth} * emWidth, upem));
  } else {
    m.aveCharWidth = std::max(1, emWidth / 2);
  }
  // FreeType counts upward, so a line below the baseline is negative there and is negated here.
  // The minimum of 1 keeps small sizes from losing the underline or putting it on the baseline.
  m.underlinePosition = std::max(1, roundDiv(-int64_t{ft->underline_position} * emHeight, upem));
  m.underlineThickness = std::max(1, roundDiv(int64_t{ft->underline_thickness} * emHeight, upem));
  m.strikeoutPosition = os2 && os2->yStrikeoutPosition > 0
                            ? roundDiv(int64_t{os2->yStrikeoutPosition} * emHeight, upem)
                            : std::max(1, m.ascent / 3);
  m.fixedPitch = FT_IS_FIXED_WIDTH(ft);
  m_valid = true;
}

FontInstance::~FontInstance() {
  // Guards the release of this size on the shared face. The fallback is released after this body
  // and takes the lock itself.
  std::lock_guard lock(freeTypeMutex());
  if (m_size) FT_Done_Size(static_cast<FT_Size>(m_size));
}

const std::string& FontInstance::fileName() const {
  return m_face->file();
}

bool FontInstance::hasGlyphLocked(char32_t codePoint) {
  // Index 0 is FreeType's answer for a character the face does not have.
  return FT_Get_Char_Index(m_face->face(), codePoint) != 0;
}

const Glyph& FontInstance::glyph(char32_t codePoint) {
  std::lock_guard lock(freeTypeMutex());
  return loadLocked(codePoint);
}

const Glyph& FontInstance::loadLocked(char32_t codePoint) {
  auto it = m_cache->glyphs.find(codePoint);
  if (it != m_cache->glyphs.end()) return it->second;
  // The fallback serves only when this face lacks the code point and the fallback has it. If both
  // lack it, the code below draws this face's own glyph 0.
  if (m_fallback && m_valid && !hasGlyphLocked(codePoint) && m_fallback->m_valid &&
      m_fallback->hasGlyphLocked(codePoint)) {
    // The copy goes into this instance's cache, so the next request for the code point ends at the
    // first lookup.
    Glyph copy = m_fallback->loadLocked(codePoint);
    return m_cache->glyphs.emplace(codePoint, std::move(copy)).first->second;
  }
  // If loading or rendering fails, this empty glyph with advance 0 is cached as well, and the code
  // point is not tried again.
  Glyph g;
  if (m_valid) {
    FT_Face ft = m_face->face();
    // Another instance may have activated its size on the shared face since the last call.
    FT_Activate_Size(static_cast<FT_Size>(m_size));
    const FT_UInt index = FT_Get_Char_Index(ft, codePoint);
    // One-bit hinting and rendering: every pixel is either ink or nothing.
    if (FT_Load_Glyph(ft, index, FT_LOAD_TARGET_MONO) == 0 &&
        (ft->glyph->format == FT_GLYPH_FORMAT_BITMAP ||
         FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) == 0)) {
      const FT_GlyphSlot slot = ft->glyph;
      // Taken before the bitmap test, because a space has no pixels but still moves the pen.
      // Adding 32 rounds the 1/64 pixels to nearest.
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      const FT_Bitmap& bm = slot->bitmap;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.width > 0 && bm.rows > 0) {
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        // Rows are packed to whole bytes, so 9 pixels take (9 + 7) / 8 = 2. FreeType's rows may be
        // padded further, hence the copy row by row.
        g.pitch = (g.width + 7) / 8;
        g.bits.resize(static_cast<size_t>(g.pitch) * static_cast<size_t>(g.height));
        // A negative pitch means the bottom row comes first in memory. With 3 rows and pitch -2,
        // row 0 is read from offset 4, so the stored mask always starts at the top.
        const int sourcePitch = bm.pitch;
        for (int y = 0; y < g.height; ++y) {
          const unsigned char* src =
              sourcePitch >= 0 ? bm.buffer + y * sourcePitch : bm.buffer + (g.height - 1 - y) * -sourcePitch;
          std::copy(src, src + g.pitch, g.bits.begin() + static_cast<ptrdiff_t>(y) * g.pitch);
        }
      }
    }
  }
  return m_cache->glyphs.emplace(codePoint, std::move(g)).first->second;
}

std::shared_ptr<FontInstance> openFont(const LOGFONTW& logFont, std::string* error) {
  return openFont(logFont, fontSearchFolders(), error);
}

std::shared_ptr<FontInstance> openFont(const LOGFONTW& logFont, const std::vector<std::string>& folders,
                                       std::string* error) {
  const std::u16string face = lowerAscii(logFont.lfFaceName, LF_FACESIZE);
  // Either the pitch bits or a part of the name is enough: "Courier New" selects the monospaced
  // family. Other names fall to sans, so an unknown name still gets a font.
  const bool mono =
      (logFont.lfPitchAndFamily & 0x03) == FIXED_PITCH || face.find(u"mono") != std::u16string::npos ||
      face.find(u"courier") != std::u16string::npos || face.find(u"console") != std::u16string::npos ||
      face.find(u"fixed") != std::u16string::npos;
  const FaceKey key{mono ? Family::kMono : Family::kSans, logFont.lfWeight >= FW_SEMIBOLD,
                    logFont.lfItalic != 0};
  // Widened first so that negating or taking the absolute value cannot overflow. The range check
  // must precede the narrowing to int below.
  const int64_t height = logFont.lfHeight;
  const int64_t width = logFont.lfWidth;
  if (height < -kMaxFontPixels || height > kMaxFontPixels || width < -kMaxFontPixels ||
      width > kMaxFontPixels) {
    *error = "font size out of range";
    return nullptr;
  }

  // Held until the new instance is stored, so two threads with the same request cannot both build
  // it. The constructors below lock again, which the recursive mutex allows.
  std::lock_guard lock(freeTypeMutex());
  std::shared_ptr<FontEngineFace> engineFace = loadFaceLocked(key, folders, error);
  if (!engineFace) return nullptr;
  FT_Face ft = engineFace->face();
  const int upem = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
  int em = kDefaultFontEm;
  if (height < 0) {
    // A negative height names the em itself: -16 gives 16. Height 0 keeps the default.
    em = static_cast<int>(-height);
  } else if (height > 0) {
    // A positive height is the cell (ascent + descent); the face's own line extent gives the em.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    int64_t cellUnits = ft->ascender - ft->descender;
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0)
      cellUnits = int64_t{os2->usWinAscent} + os2->usWinDescent;
    if (cellUnits <= 0) cellUnits = upem;
    // For a cell of 15 pixels, 2048 units per em and 2384 cell units, 30720 / 2384 rounds to an em
    // of 13.
    em = std::max(1, roundDiv(height * upem, cellUnits));
  }
  int emWidth = em;
  int aveCharWidth = 0;
  if (width != 0) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const int64_t avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    aveCharWidth = static_cast<int>(std::abs(width));
    // Finds the em width at which the average character gets the requested width: 6 pixels with an
    // average of 1038 units of 2048 give 12. The sign of the width is ignored.
    emWidth = std::clamp(roundDiv(std::abs(width) * upem, avgUnits), 1, 4 * kMaxFontPixels);
  }

  // Instances are shared by request and size: the OSD creates many fonts of a few sizes. The face
  // is part of the key because other folders may give the same request another face (faces are
  // never unloaded, so their address names them).
  using InstanceKey = std::tuple<const FontEngineFace*, FaceKey, int, int, int>;
  // Weak pointers let a font die with its last user. The expired entry stays in the map and is
  // filled again by the next equal request.
  static auto* instances = new std::map<InstanceKey, std::weak_ptr<FontInstance>>();
  const InstanceKey instanceKey{engineFace.get(), key, em, emWidth, aveCharWidth};
  if (auto existing = (*instances)[instanceKey].lock()) return existing;

  // The monospaced face lacks some symbols; the sans face of the same size stands in for them.
  std::shared_ptr<FontInstance> fallback;
  if (key.family == Family::kMono) {
    std::string ignored;
    const FaceKey sansKey{Family::kSans, key.bold, key.italic};
    if (auto sans = loadFaceLocked(sansKey, folders, &ignored)) {
      // Built without a fallback of its own, so a lookup goes at most one step further. A missing
      // or invalid sans face is no error; the monospaced font then works alone.
      fallback = std::make_shared<FontInstance>(sans, nullptr, em, emWidth, aveCharWidth);
      if (!fallback->isValid()) fallback.reset();
    }
  }
  auto instance = std::make_shared<FontInstance>(engineFace, fallback, em, emWidth, aveCharWidth);
  if (!instance->isValid()) {
    *error = "FreeType cannot set the size";
    return nullptr;
  }
  (*instances)[instanceKey] = instance;
  return instance;
}

}  // namespace platform

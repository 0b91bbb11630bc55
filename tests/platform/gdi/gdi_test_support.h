// Shared pieces of the graphics tests: a scratch device for the trace log, and DIB sections in DCs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/device.h"

// Failures trace into the device's log: keep that log in a scratch device, never the user's.
class GdiTestEnvironment : public testing::Environment {
 public:
  // GoogleTest runs this before the first test, so the log folder is in place before any failure
  // is traced. Two random numbers in the name keep simultaneous runs apart.
  void SetUp() override {
    std::random_device rd;
    m_root = std::filesystem::temp_directory_path() /
             ("camera-gdi-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_root);
    platform::setDeviceFolder(m_root);
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed clean-up there instead of throwing out of
    // the teardown.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

 private:
  std::filesystem::path m_root;
};

// Registration happens while globals are initialised, before main runs. Being inline, the variable
// exists once per program even when several test files include this header. GoogleTest owns and
// deletes the environment.
inline testing::Environment* const g_gdiTestEnvironment =
    testing::AddGlobalTestEnvironment(new GdiTestEnvironment);

// A BITMAPINFO in a buffer of exactly the size the call may read: a read beyond it is an overrun.
inline std::vector<uint8_t> MakeBitmapInfo(int bits, int width, int height, DWORD compression = BI_RGB,
                                           std::vector<DWORD> masks = {}, std::vector<RGBQUAD> colours = {}) {
  // A 565 header takes 40 + 12 = 52 bytes, an 8-bit one with a full table 40 + 1024 = 1064.
  std::vector<uint8_t> buffer(sizeof(BITMAPINFOHEADER) + masks.size() * sizeof(DWORD) +
                              colours.size() * sizeof(RGBQUAD));
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biCompression = compression;
  header.biClrUsed = static_cast<DWORD>(colours.size());
  std::memcpy(buffer.data(), &header, sizeof header);
  size_t offset = sizeof header;
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  // The masks go before the colours, as the format requires.
  if (!masks.empty()) std::memcpy(buffer.data() + offset, masks.data(), masks.size() * sizeof(DWORD));
  offset += masks.size() * sizeof(DWORD);
  if (!colours.empty()) std::memcpy(buffer.data() + offset, colours.data(), colours.size() * sizeof(RGBQUAD));
  return buffer;
}

// The result points into the vector and is valid only while that vector lives and is not resized.
inline const BITMAPINFO* AsInfo(const std::vector<uint8_t>& buffer) {
  return reinterpret_cast<const BITMAPINFO*>(buffer.data());
}

// k555 and k565 are both 16 bits deep and differ only in their channel masks.
enum class Depth { k8, k555, k565, k24, k32 };

inline const char* DepthName(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return "8";
    case Depth::k555:
      return "555";
    case Depth::k565:
      return "565";
    case Depth::k24:
      return "24";
    case Depth::k32:
      return "32";
  }
  return "?";
}

inline int DepthBits(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return 8;
    case Depth::k555:
    case Depth::k565:
      return 16;
    case Depth::k24:
      return 24;
    case Depth::k32:
      return 32;
  }
  return 0;
}

// 256 entries: the 8 pure colours first, then a grey ramp.
inline std::vector<RGBQUAD> TestColourTable() {
  std::vector<RGBQUAD> table(256);
  for (int i = 0; i < 256; ++i) {
    const BYTE v = static_cast<BYTE>(i);
    table[static_cast<size_t>(i)] = RGBQUAD{v, v, v, 0};
  }
  // Overwrites the start of the ramp. Bit 0 of the index switches red, bit 1 green and bit 2 blue:
  // 1 is red, 6 is cyan, 7 is white. RGBQUAD stores blue first, hence the reversed tests.
  for (int i = 0; i < 8; ++i) {
    table[static_cast<size_t>(i)] =
        RGBQUAD{static_cast<BYTE>(i & 4 ? 255 : 0), static_cast<BYTE>(i & 2 ? 255 : 0),
                static_cast<BYTE>(i & 1 ? 255 : 0), 0};
  }
  return table;
}

// A DIB section selected into its own memory DC; freed with the object.
class Dib {
 public:
  Dib(Depth depth, int width, int height, bool topDown = true, std::vector<RGBQUAD> colours = {})
      : m_width(width), m_height(height), m_topDown(topDown), m_bits(DepthBits(depth)) {
    std::vector<DWORD> masks;
    DWORD compression = BI_RGB;
    // Plain BI_RGB at 16 bits means 555, so only 565 has to spell out its masks.
    if (depth == Depth::k565) {
      masks = {0xF800, 0x07E0, 0x001F};
      compression = BI_BITFIELDS;
    }
    if (depth == Depth::k8 && colours.empty()) colours = TestColourTable();
    const auto info = MakeBitmapInfo(m_bits, width, topDown ? -height : height, compression, masks, colours);
    m_bitmap = CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, reinterpret_cast<void**>(&m_pixels),
                                nullptr, 0);
    m_dc = CreateCompatibleDC(nullptr);
    // If either creation failed, m_previous stays null and ok() returns false; callers check that
    // before touching the pixels.
    if (m_bitmap && m_dc) m_previous = SelectObject(m_dc, m_bitmap);
  }
  // The original bitmap goes back first because ours cannot be deleted while selected.
  ~Dib() {
    if (m_dc) {
      if (m_previous) SelectObject(m_dc, m_previous);
      DeleteDC(m_dc);
    }
    if (m_bitmap) DeleteObject(m_bitmap);
  }
  // A copy would delete the same handles a second time.
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  bool ok() const { return m_bitmap && m_dc && m_pixels && m_previous; }
  HDC dc() const { return m_dc; }
  HBITMAP bitmap() const { return m_bitmap; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  int stride() const { return (m_width * m_bits + 31) / 32 * 4; }
  // Both factors are widened before multiplying, so a large picture does not overflow int.
  size_t bytes() const { return static_cast<size_t>(stride()) * static_cast<size_t>(m_height); }
  uint8_t* memory() const { return m_pixels; }
  // Row y counted from the top of the picture.
  uint8_t* row(int y) const {
    // In a bottom-up section of 3 rows, picture row 0 is memory row 2.
    return m_pixels + static_cast<size_t>(m_topDown ? y : m_height - 1 - y) * stride();
  }
  // Puts the pixel together low byte first. 24-bit and 32-bit pixels share the last branch, so the
  // fourth byte of a 32-bit pixel is left out.
  uint32_t raw(int x, int y) const {
    const uint8_t* p = row(y) + x * (m_bits / 8);
    switch (m_bits) {
      case 8:
        return p[0];
      case 16:
        return static_cast<uint32_t>(p[0] | (p[1] << 8));
      default:
        return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    }
  }
  // Writes the row padding as well as the pixels.
  void fillBytes(uint8_t value) const { std::memset(m_pixels, value, bytes()); }
  void fill(COLORREF colour) const {
    const RECT all{0, 0, m_width, m_height};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
  }
  // A copy, so later drawing does not change it. It includes the padding, and comparing two
  // snapshots compares that too.
  std::vector<uint8_t> snapshot() const { return std::vector<uint8_t>(m_pixels, m_pixels + bytes()); }

 private:
  int m_width;
  int m_height;
  bool m_topDown;
  int m_bits;
  HBITMAP m_bitmap = nullptr;
  HDC m_dc = nullptr;
  HGDIOBJ m_previous = nullptr;
  // Belongs to the bitmap and becomes invalid when that is deleted.
  uint8_t* m_pixels = nullptr;
};

// A font selected into a DC for the length of a scope.
class ScopedFont {
 public:
  ScopedFont(HDC dc, const char16_t* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0) : m_dc(dc) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // Stops one short of the array size; the zeroed structure supplies the terminator for a long
    // name.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    m_font = CreateFontIndirectW(&lf);
    if (m_font) m_previous = SelectObject(dc, m_font);
  }
  // Puts back whatever font was selected before, so nested fonts must end in reverse order, as
  // block scopes do. The DC has to outlive this object.
  ~ScopedFont() {
    if (m_previous) SelectObject(m_dc, m_previous);
    if (m_font) DeleteObject(m_font);
  }
  ScopedFont(const ScopedFont&) = delete;
  ScopedFont& operator=(const ScopedFont&) = delete;
  bool ok() const { return m_font && m_previous; }
  HFONT font() const { return m_font; }

 private:
  HDC m_dc;
  HFONT m_font = nullptr;
  HGDIOBJ m_previous = nullptr;
};

// DIB sections: layouts of every depth, drawing kept inside the bits, refused formats, lifetime.
#include <gtest/gtest.h>

#include "gdi_test_support.h"

namespace {

// Creates DIB sections through the GDI calls and checks them from two sides: what the handle
// reports about itself, and what drawing leaves in the memory it hands out. A parameterised test
// runs the shared checks over a list of formats; the others take stored values, refusals,
// palettes, lifetime, colour tables and compatible bitmaps one at a time. Tests that manage
// handles themselves select the bitmap into a memory DC, draw, put the old object back, and then
// delete the DC and the bitmap. That order matters because a selected bitmap refuses deletion.
struct LayoutCase {
  const char* name;
  int bits;
  DWORD compression;
  // Stored right after the header, so it is filled only in the BI_BITFIELDS cases.
  std::vector<DWORD> masks;
  bool topDown;
  int width;  // odd widths leave row padding
  WORD expectBits;
  // Compared only at 16 and 32 bits; the 8-bit and 24-bit cases leave it zero.
  DWORD expectMasks[3];
};

class DibLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Checks the reported description first, then writes a known pattern over the bits so that later
// drawing shows exactly which bytes it touched. The steps build on each other: the corner test
// needs the pattern intact, and the padding test needs the fill to come after it.
TEST_P(DibLayoutTest, BitsRowsAndDescriptionFollowTheHeader) {
  const LayoutCase& c = GetParam();
  const int height = 5;
  std::vector<RGBQUAD> colours;
  if (c.bits == 8) colours = TestColourTable();
  const auto info =
      MakeBitmapInfo(c.bits, c.width, c.topDown ? -height : height, c.compression, c.masks, colours);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);

  // Rows are rounded up to whole 32-bit words. Seven 8-bit pixels are 56 bits: (56 + 31) / 32 is 2
  // words, so 8 bytes with 1 of padding. Five 24-bit pixels are 120 bits, which gives 16 bytes for
  // 15 used.
  const int stride = (c.width * c.bits + 31) / 32 * 4;
  DIBSECTION ds{};
  // The returned size tells which structure was filled: the full DIBSECTION here, the shorter
  // BITMAP when the same handle is asked again below.
  ASSERT_EQ(GetObjectW(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, c.width);
  EXPECT_EQ(ds.dsBm.bmHeight, height);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, stride);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, c.expectBits);
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  // The sign survives in the header, while bmHeight above is the plain row count in both
  // directions.
  EXPECT_EQ(ds.dsBmih.biHeight, c.topDown ? -height : height);
  // MakeBitmapInfo leaves this field zero, so the value has to be worked out by the call.
  EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(stride * height));
  // The BI_RGB cases pass no masks and still expect the default ones back.
  if (c.bits == 16 || c.bits == 32) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ds.dsBitfields[i], c.expectMasks[i]) << "mask " << i;
  }
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidthBytes, stride);

  // The pattern covers exactly the bytes the section has: a wrong size is an overrun here.
  auto* memory = static_cast<uint8_t*>(bits);
  std::memset(memory, 0xA5, static_cast<size_t>(stride * height));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ASSERT_NE(old, nullptr);

  // White at the picture's top-left corner: row 0 is first in memory only when top-down.
  EXPECT_NE(SetPixel(dc, 0, 0, RGB(255, 255, 255)), CLR_INVALID);
  // In a bottom-up section of 5 rows with an 8-byte stride, the picture's top row starts at byte
  // 32.
  const uint8_t* topRow = c.topDown ? memory : memory + (height - 1) * stride;
  const uint8_t* bottomRow = c.topDown ? memory + (height - 1) * stride : memory;
  EXPECT_NE(topRow[0], 0xA5);
  // The untouched far row shows that the pixel was not written upside down.
  EXPECT_EQ(bottomRow[0], 0xA5);

  // A fill far beyond every edge paints every pixel and leaves the row padding alone.
  const RECT huge{-100, -100, c.width + 100, height + 100};
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  ASSERT_TRUE(FillRect(dc, &huge, brush));
  const int pixelBytes = c.bits / 8;
  // Here y counts rows in memory while GetPixel counts from the top. As all rows are visited and
  // expected to be alike, the direction makes no difference.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = memory + y * stride;
    for (int x = 0; x < c.width; ++x) {
      EXPECT_EQ(GetPixel(dc, x, y), RGB(0, 0, 255)) << x << "," << y;
    }
    // For three 16-bit pixels this checks bytes 6 and 7 of the row. At 32 bits there is no padding
    // and the loop does not run.
    for (int b = c.width * pixelBytes; b < stride; ++b) EXPECT_EQ(row[b], 0xA5) << "padding byte " << b;
  }
  // Coordinates just outside are refused in both directions; x equal to the width is already
  // outside.
  EXPECT_EQ(GetPixel(dc, c.width, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(dc, 0, height, RGB(1, 2, 3)), CLR_INVALID);

  // Colours every depth holds exactly come back unchanged.
  for (COLORREF colour : {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}) {
    // The last pixel is used because a wrong stride or pixel size shows up most at the far corner.
    SetPixel(dc, c.width - 1, height - 1, colour);
    EXPECT_EQ(GetPixel(dc, c.width - 1, height - 1), colour) << std::hex << colour;
  }

  DeleteObject(brush);
  // The bitmap must leave the DC first, or the checked deletion at the end would fail.
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bitmap));
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores. Widths vary the padding: one 16-bit pixel leaves 2 of 4 bytes unused, two 24-bit
// pixels leave 2 of 8.
INSTANTIATE_TEST_SUITE_P(
    Depths, DibLayoutTest,
    testing::Values(
        LayoutCase{"8_bottom_up", 8, BI_RGB, {}, false, 7, 8, {}},
        LayoutCase{"8_top_down", 8, BI_RGB, {}, true, 5, 8, {}},
        LayoutCase{"555_rgb", 16, BI_RGB, {}, false, 3, 16, {0x7C00, 0x3E0, 0x1F}},
        LayoutCase{"555_fields", 16, BI_BITFIELDS, {0x7C00, 0x3E0, 0x1F}, true, 3, 16, {0x7C00, 0x3E0, 0x1F}},
        LayoutCase{
            "565_bottom_up", 16, BI_BITFIELDS, {0xF800, 0x7E0, 0x1F}, false, 5, 16, {0xF800, 0x7E0, 0x1F}},
        LayoutCase{
            "565_top_down", 16, BI_BITFIELDS, {0xF800, 0x7E0, 0x1F}, true, 1, 16, {0xF800, 0x7E0, 0x1F}},
        LayoutCase{"24_bottom_up", 24, BI_RGB, {}, false, 5, 24, {}},
        LayoutCase{"24_top_down", 24, BI_RGB, {}, true, 2, 24, {}},
        LayoutCase{"32_rgb", 32, BI_RGB, {}, true, 3, 32, {0xFF0000, 0xFF00, 0xFF}},
        LayoutCase{
            "32_fields", 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, false, 3, 32, {0xFF0000, 0xFF00, 0xFF}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(DibSection, StoredPixelValuesFollowTheFormat) {
  struct Row {
    Depth depth;
    COLORREF colour;
    uint32_t raw;
  };
  // Green 8 separates the two 16-bit layouts. With 5 bits it becomes 8 >> 3 = 1, stored at bit 5
  // as 0x20; with 6 bits it becomes 8 >> 2 = 2, stored as 0x40.
  const Row rows[] = {
      {Depth::k555, RGB(255, 0, 0), 0x7C00},         {Depth::k555, RGB(0, 8, 0), 0x0020},
      {Depth::k565, RGB(255, 0, 0), 0xF800},         {Depth::k565, RGB(0, 8, 0), 0x0040},
      {Depth::k565, RGB(0, 0, 255), 0x001F},         {Depth::k24, RGB(0x12, 0x34, 0x56), 0x123456},
      {Depth::k32, RGB(0x12, 0x34, 0x56), 0x123456},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << DepthName(row.depth) << " colour " << std::hex << row.colour);
    // Pixel (1, 1) of a 2 by 2 picture needs both the row and the column offset to be right.
    Dib dib(row.depth, 2, 2);
    ASSERT_TRUE(dib.ok());
    SetPixel(dib.dc(), 1, 1, row.colour);
    EXPECT_EQ(dib.raw(1, 1), row.raw);
  }
  // The fourth byte of a 32-bit pixel stays zero.
  Dib dib(Depth::k32, 1, 1);
  // Starting from 0xFF means the zero must have been written by SetPixel, not left over. The byte
  // is read from memory directly because raw() drops it.
  dib.fillBytes(0xFF);
  SetPixel(dib.dc(), 0, 0, RGB(1, 2, 3));
  EXPECT_EQ(dib.memory()[3], 0);
}

TEST(DibSection, RefusesWhatTheDeviceDoesNotHave) {
  struct Row {
    const char* name;
    std::vector<uint8_t> info;
    UINT usage;
    DWORD error;
  };
  // MakeBitmapInfo writes one plane and a full header size, so these two cases patch the finished
  // buffer.
  auto planes = MakeBitmapInfo(16, 4, 4);
  reinterpret_cast<BITMAPINFOHEADER*>(planes.data())->biPlanes = 2;
  auto shortHeader = MakeBitmapInfo(16, 4, 4);
  reinterpret_cast<BITMAPINFOHEADER*>(shortHeader.data())->biSize = 12;
  // The error separates formats the device lacks, malformed requests and sizes that are too big.
  // 16000 by 16000 at 32 bits is 1,024,000,000 bytes and fails for memory; 100000 by 100000 at 24
  // bits would need 30,000,000,000 and counts as a bad parameter.
  const Row rows[] = {
      {"1 bit", MakeBitmapInfo(1, 4, 4, BI_RGB, {}, std::vector<RGBQUAD>(2)), DIB_RGB_COLORS,
       ERROR_NOT_SUPPORTED},
      {"4 bits", MakeBitmapInfo(4, 4, 4, BI_RGB, {}, std::vector<RGBQUAD>(16)), DIB_RGB_COLORS,
       ERROR_NOT_SUPPORTED},
      {"RLE8", MakeBitmapInfo(8, 4, 4, BI_RLE8, {}, std::vector<RGBQUAD>(2)), DIB_RGB_COLORS,
       ERROR_NOT_SUPPORTED},
      {"odd 16-bit masks", MakeBitmapInfo(16, 4, 4, BI_BITFIELDS, {0xF000, 0x0F00, 0x00F0}), DIB_RGB_COLORS,
       ERROR_NOT_SUPPORTED},
      {"24-bit masks", MakeBitmapInfo(24, 4, 4, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}), DIB_RGB_COLORS,
       ERROR_NOT_SUPPORTED},
      {"swapped 32-bit masks", MakeBitmapInfo(32, 4, 4, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}),
       DIB_RGB_COLORS, ERROR_NOT_SUPPORTED},
      {"zero width", MakeBitmapInfo(16, 0, 4), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"zero height", MakeBitmapInfo(16, 4, 0), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"negative width", MakeBitmapInfo(16, -4, 4), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"absurd size", MakeBitmapInfo(24, 100000, 100000), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"too many bytes", MakeBitmapInfo(32, 16000, 16000), DIB_RGB_COLORS, ERROR_NOT_ENOUGH_MEMORY},
      {"two planes", planes, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"core header", shortHeader, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"bad usage", MakeBitmapInfo(16, 4, 4), 7, ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A non-null start value proves that a failing call clears the pointer; the error is reset so
    // that an older one cannot match.
    void* bits = reinterpret_cast<void*>(1);
    SetLastError(0);
    EXPECT_EQ(CreateDIBSection(nullptr, AsInfo(row.info), row.usage, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(GetLastError(), row.error);
  }
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  const auto info = MakeBitmapInfo(16, 4, 4);
  // Any non-null section handle will do to show that file-backed sections are refused, so the
  // address of a local stands in for one.
  int section = 0;
  EXPECT_EQ(CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, nullptr, &section, 0), nullptr);
}

TEST(DibSection, PaletteColoursFromABareHeaderFollowTheSelectedPalette) {
  // The picture decoder passes only the 40-byte header: nothing after it may be read.
  const auto info = MakeBitmapInfo(8, 4, -2);
  // If the helper ever added a colour table, a read past the header would go unnoticed.
  ASSERT_EQ(info.size(), sizeof(BITMAPINFOHEADER));
  uint8_t* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, AsInfo(info), DIB_PAL_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  // The section is top-down and 4 pixels wide, so bits[x] is the pixel at (x, 0).
  bits[0] = 0;
  bits[1] = 1;
  bits[2] = 2;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);

  // With the default palette index 19 is white.
  bits[3] = 19;
  EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 255, 255));

  // LOGPALETTE already contains one entry, so 255 more make room for 256.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x30;  // the decoder's version word, accepted as it is
  lp->palNumEntries = 256;
  // Red rises as blue falls, which makes an index readable from its colour: index 2 is RGB(2, 0,
  // 253).
  for (int i = 0; i < 256; ++i)
    lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i), 0};
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  // The previous palette is kept so that the new one can be taken out of the DC before it is
  // deleted.
  HPALETTE oldPalette = SelectPalette(dc, palette, FALSE);
  EXPECT_NE(oldPalette, nullptr);
  EXPECT_EQ(RealizePalette(dc), 256u);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(2, 0, 253));

  // A palette changed later is what the next drawing sees.
  const PALETTEENTRY green{0, 255, 0, 0};
  // The palette is neither selected nor realized again, so pixel 1 turns green only if colours are
  // looked up at the time of use.
  EXPECT_EQ(SetPaletteEntries(palette, 1, 1, &green), 1u);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));

  RGBQUAD table[4];
  EXPECT_EQ(GetDIBColorTable(dc, 0, 4, table), 4u);
  EXPECT_EQ(table[1].rgbGreen, 255);

  SelectPalette(dc, oldPalette, FALSE);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(palette);
  DeleteObject(bitmap);
}

TEST(DibSection, BitsStayUntilDeletedAndASelectedBitmapCannotBeDeleted) {
  const auto info = MakeBitmapInfo(24, 3, 3);
  uint8_t* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // A second DC exists while the first still holds the bitmap, first to be refused and later to
  // take it over.
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "one bitmap, one DC";
  EXPECT_FALSE(DeleteObject(bitmap));
  // Row 2 is the bottom one of three, so its first pixel lies at the start of memory as the bytes
  // 7, 8, 9.
  SetPixel(dc, 0, 2, RGB(9, 8, 7));
  EXPECT_EQ(bits[0], 7);  // bottom-up: the last row comes first, blue first
  // Getting the bitmap back shows that the refused selection and deletion left it in place.
  EXPECT_EQ(SelectObject(dc, old), reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteDC(dc);
  // Still alive after its DC is gone, and the bits still hold the picture.
  EXPECT_EQ(bits[2], 9);
  HGDIOBJ otherOld = SelectObject(other, bitmap);
  EXPECT_NE(otherOld, nullptr);
  EXPECT_EQ(GetPixel(other, 0, 2), RGB(9, 8, 7));
  SelectObject(other, otherOld);
  DeleteDC(other);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "a handle is never valid twice";
  EXPECT_EQ(GetObjectType(bitmap), 0u);
}

TEST(DibSection, ColourTablesCanBeReadAndWritten) {
  Dib dib(Depth::k8, 4, 1);
  ASSERT_TRUE(dib.ok());
  // RGBQUAD runs blue, green, red, so the first entry has red 3 and blue 1.
  RGBQUAD entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  EXPECT_EQ(SetDIBColorTable(dib.dc(), 254, 3, entries), 2u) << "clipped to the table's 256 entries";
  RGBQUAD back[4] = {};
  // Reading from 253 returns entries 253 to 255, so back[1] and back[2] are the two entries
  // written above.
  EXPECT_EQ(GetDIBColorTable(dib.dc(), 253, 4, back), 3u);
  EXPECT_EQ(back[1].rgbRed, 3);
  EXPECT_EQ(back[2].rgbBlue, 4);
  dib.memory()[0] = 255;
  EXPECT_EQ(GetPixel(dib.dc(), 0, 0), RGB(6, 5, 4));
  // Drawing into an 8-bit DIB takes the nearest entry.
  SetPixel(dib.dc(), 1, 0, RGB(250, 2, 3));
  EXPECT_EQ(dib.memory()[1], 1) << "index 1 is pure red in the test table";
  // A 16-bit DIB has no colour table.
  Dib wide(Depth::k565, 1, 1);
  EXPECT_EQ(SetDIBColorTable(wide.dc(), 0, 1, entries), 0u);
}

TEST(DibSection, CompatibleBitmapsTakeTheDcFormat) {
  Dib dib(Depth::k24, 2, 2);
  HBITMAP compatible = CreateCompatibleBitmap(dib.dc(), 5, 3);
  ASSERT_NE(compatible, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(compatible, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmWidth, 5);
  // Unlike a DIB section, a compatible bitmap gives out no pointer to its pixels.
  EXPECT_EQ(bm.bmBits, nullptr);
  DeleteObject(compatible);
  // A DC from GetDC goes back through ReleaseDC, not DeleteDC. The display is expected to be 16
  // bits deep.
  HDC screen = GetDC(nullptr);
  HBITMAP display = CreateCompatibleBitmap(screen, 240, 320);
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(GetObjectW(display, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 16);
  DeleteObject(display);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, -1, 4), nullptr);
}

}  // namespace

// Preparing a template: the template and preview pictures, rectangles, masks, shots, and the failures.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/image_processing.h"
#include "platform/linux/kernel/device.h"
#include "theme/composition/theme_test_support.h"
#include "theme/theme_composition.h"
#include "theme/theme_defs.h"

namespace theme_test {
namespace {

// Keeps the upper 5, 6 and 5 bits, with red on top. For example 255, 128, 8 becomes 31, 32, 1,
// which packs to 0xFC01. The lower bits are cut off, not rounded.
WORD To565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<WORD>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The RGB bytes of a picture's rectangle, turned into 5-6-5 and scaled the way the preview scales.
std::vector<WORD> ScaledArea(const std::vector<uint8_t>& rgb, int width, const RECT& rc, SIZE sizeOut) {
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  std::vector<WORD> area(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The rows of rgb have no padding, and width is that of the whole picture, not of the
      // rectangle. For the photo area at 8,16 in a picture 176 wide the first pixel is 16 * 176 +
      // 8 = 2824, so its bytes start at 8472.
      const uint8_t* p = &rgb[(static_cast<size_t>(rc.top + y) * width + rc.left + x) * 3];
      area[static_cast<size_t>(y) * w + x] = To565(p[0], p[1], p[2]);
    }
  }
  std::vector<WORD> out(static_cast<size_t>(sizeOut.cx) * sizeOut.cy);
  // The scaler is the platform's own, so a comparison with this result tests the chosen area, the
  // colour reduction and their order rather than the scaling itself. It is EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_EQ(gScaleRGB565Frame(area.data(), out.data(), w, h, sizeOut.cx, sizeOut.cy), 0);
  return out;
}

// The template picture as R, G, B rows (it is stored B, G, R with padded rows).
std::vector<uint8_t> TemplateRgb(CThemeComposition& composition) {
  const CDibImage& dib = composition.TemplatePicture();
  std::vector<uint8_t> rgb(static_cast<size_t>(dib.Width()) * dib.Height() * 3);
  for (LONG y = 0; y < dib.Height(); ++y) {
    for (LONG x = 0; x < dib.Width(); ++x) {
      // Stride() counts bytes and includes the padding, so rows must be stepped by it and not by
      // Width() * 3. Row 0 in memory is taken as the top row.
      const BYTE* p = dib.Pixels() + static_cast<size_t>(y) * dib.Stride() + static_cast<size_t>(x) * 3;
      uint8_t* q = &rgb[(static_cast<size_t>(y) * dib.Width() + x) * 3];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  return rgb;
}

// The preview mask as the sampling rule gives it from the capture mask.
void ExpectSampledMask(CThemeComposition& composition, LONG nFrame, LONG nMaskWidth, LONG nMaskHeight) {
  // nMaskWidth and nMaskHeight are the frame's size in the capture picture; the preview mask's own
  // size comes from this rectangle.
  const RECT& rc = composition.PreviewRects()[static_cast<size_t>(nFrame)];
  const std::vector<BYTE>& capture = composition.CaptureMask(nFrame);
  const std::vector<BYTE>& preview = composition.PreviewMask(nFrame);
  const LONG w = rc.right - rc.left;
  const LONG h = rc.bottom - rc.top;
  // Masks hold one byte per pixel without row padding. The size is asserted first because the
  // loops below index by it.
  ASSERT_EQ(preview.size(), static_cast<size_t>(w * h));
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x) {
      // Each preview pixel takes one capture pixel, with the scaled position truncated and held
      // inside the mask. With scale 2, row 9 reads capture row 18 and column 14 reads capture
      // column 28; nothing is averaged, so the values stay raw indices.
      const LONG sy =
          std::min(static_cast<LONG>(static_cast<float>(y) * composition.ScaleY()), nMaskHeight - 1);
      const LONG sx =
          std::min(static_cast<LONG>(static_cast<float>(x) * composition.ScaleX()), nMaskWidth - 1);
      ASSERT_EQ(preview[static_cast<size_t>(y * w + x)], capture[static_cast<size_t>(sy * nMaskWidth + sx)])
          << "preview mask " << nFrame << " at " << x << "," << y;
    }
  }
}

// Output of an ImageMagick command, empty when it cannot run.
std::vector<uint8_t> CommandBytes(const std::string& command) {
  std::vector<uint8_t> out;
  // The unique_ptr calls pclose on each way out and skips it for a null pipe. popen starts a
  // shell, so a missing program still gives a pipe, just one without output.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<uint8_t, 65536> buffer{};
  size_t n = 0;
  // fread gives 0 at the end and on an error alike. Only the n bytes just read are appended, since
  // the last block is usually shorter than the buffer.
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
  return out;
}

class ThemePrepare : public ThemeTest {};

TEST_F(ThemePrepare, TheBuiltInTemplateMatchesAnIndependentDecoder) {
  const std::string gif = (TempDevice::resourceFolder() / "OSDGIFSRC" / "1221.gif").string();
  // The number in brackets picks a frame, and the single quotes keep the shell from treating the
  // brackets as a pattern. The rgb and gray outputs are bare bytes without a header, so they
  // compare directly with the pictures and masks.
  const std::vector<uint8_t> decoration = CommandBytes("convert '" + gif + "[0]' -depth 8 rgb:- 2>/dev/null");
  const std::vector<uint8_t> window = CommandBytes("convert '" + gif + "[2]' -depth 8 gray:- 2>/dev/null");
  // The exit status is not looked at; the exact sizes, 921600 and 307200 bytes, decide whether the
  // decoder delivered. Otherwise the test is skipped rather than failed.
  if (decoration.size() != 640u * 480 * 3 || window.size() != 640u * 480)
    GTEST_SKIP() << "ImageMagick is missing";

  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.PrepareComposition());
  EXPECT_TRUE(composition.IsCompositionReady());
  // The wait cursor has to be back at 0 after the call, as it must be when preparing fails.
  EXPECT_EQ(m_host.nWaitCursor, 0);
  EXPECT_EQ(composition.TemplateWidth(), 640);
  EXPECT_EQ(composition.TemplateHeight(), 480);
  EXPECT_EQ(composition.FrameCount(), 3);
  // With more than two frames the shots begin at frame 2, behind the decoration (frame 0) and the
  // photo area (frame 1). A template of two frames starts at frame 1 instead.
  EXPECT_EQ(composition.FirstShot(), 2);
  EXPECT_EQ(composition.CurrentShot(), 2);
  EXPECT_EQ(composition.SizeCode(), 64);
  EXPECT_FLOAT_EQ(composition.ScaleX(), 640.0f / 240.0f);
  EXPECT_FLOAT_EQ(composition.ScaleY(), 480.0f / 180.0f);

  EXPECT_EQ(TemplateRgb(composition), decoration);
  // Frames 0 and 1 take no shot here, so they have no mask.
  EXPECT_TRUE(composition.CaptureMask(0).empty());
  EXPECT_TRUE(composition.CaptureMask(1).empty());
  // The mask holds the raw indices (the template's grey ramp shows them as their own grey).
  EXPECT_EQ(composition.CaptureMask(2), window);
  // The window covers the whole photo area, so its preview rectangle is the whole 240x180 preview.
  const RECT& rcPreview = composition.PreviewRects()[2];
  EXPECT_EQ(rcPreview.left, 0);
  EXPECT_EQ(rcPreview.top, 0);
  EXPECT_EQ(rcPreview.right, 240);
  EXPECT_EQ(rcPreview.bottom, 180);
  ExpectSampledMask(composition, 2, 640, 480);
  EXPECT_EQ(composition.PreviewPicture(), ScaledArea(decoration, 640, RECT{0, 0, 640, 480}, SIZE{240, 180}));
}

// A generated template: the photo area away from the corner, windows of odd sizes, palettes on
// every frame so that masks are seen to be raw indices.
class ThemePrepareGenerated : public ThemeTest {
 protected:
  static constexpr int kScreenW = 176;
  static constexpr int kScreenH = 140;
  // The margins are 8 and 16 pixels on the left and top, and 8 and 4 on the right and bottom.
  // Unequal offsets make a mix-up of x and y visible.
  static constexpr RECT kPhoto = {8, 16, 168, 136};  // 160 x 120: size code 4

  void SetUp() override {
    // The base class has to run first; the lines below use the host and the template folder.
    ThemeTest::SetUp();
    m_host.sizePreview = SIZE{80, 60};  // scale 2 both ways
    GifLayout layout = TemplateLayout(kScreenW, kScreenH);
    m_aDecorationTable = RampTable(256, 5);
    layout.frames[0].localTable = m_aDecorationTable;
    layout.frames[0].pixels = NoisePixels(kScreenW, kScreenH, 256, 3);
    // A solid photo area with its own short palette. Its index 9 must not turn up as a mask once
    // real windows follow.
    layout.frames[1] = SolidFrame(kPhoto.left, kPhoto.top, 160, 120, 9, RampTable(16, 1));
    // Lies 10 pixels right of and below the photo area's corner, so at scale 2 its preview
    // rectangle comes out in whole numbers, 5 to 25.
    FrameLayout window = SolidFrame(18, 26, 40, 40, 0, RampTable(256, 2));
    window.pixels = NoisePixels(40, 40, 256, 11);
    layout.frames.push_back(window);
    // Odd sides, so that halving the edges leaves a remainder that has to be cut off. It has no
    // palette of its own, unlike the other frames.
    FrameLayout odd = SolidFrame(100, 60, 31, 21, 0);
    odd.pixels = StripePixels(31, 21, 256);
    layout.frames.push_back(odd);
    // Copied after the last frame is added, because the tests compare the masks with frames 2 and
    // 3 of this copy.
    m_layout = layout;
    writeTemplate("gen.gif", layout);
    // A bare file name; the folder comes from the search or from the host.
    m_host.strFrameFile = u"gen.gif";
  }

  // Looks the indices of frame 0 up in its own palette. The result can be compared with the whole
  // template picture because this frame fills the screen.
  std::vector<uint8_t> ExpectedDecoration() const {
    std::vector<uint8_t> rgb;
    for (uint8_t index : m_layout.frames[0].pixels) {
      rgb.push_back(m_aDecorationTable[index].r);
      rgb.push_back(m_aDecorationTable[index].g);
      rgb.push_back(m_aDecorationTable[index].b);
    }
    return rgb;
  }

  GifLayout m_layout;
  std::vector<Rgb> m_aDecorationTable;
};

TEST_F(ThemePrepareGenerated, BuildsPicturesRectanglesAndMasks) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  // The built-in template is entry 0 and gen.gif is the only file in the folder.
  ASSERT_EQ(composition.SelectedTemplate(), 1);
  ASSERT_TRUE(composition.PrepareComposition());
  EXPECT_EQ(m_host.strTemplateFolder, CWString(u"\\My Documents\\Templates\\"));
  EXPECT_EQ(composition.TemplateWidth(), kScreenW);
  EXPECT_EQ(composition.TemplateHeight(), kScreenH);
  EXPECT_EQ(composition.FrameCount(), 4);
  EXPECT_EQ(composition.PhotoOffset().x, 8);
  EXPECT_EQ(composition.PhotoOffset().y, 16);
  EXPECT_EQ(composition.SizeCode(), 4);
  EXPECT_EQ(composition.FirstShot(), 2);

  const std::vector<uint8_t> decoration = ExpectedDecoration();
  EXPECT_EQ(TemplateRgb(composition), decoration);

  struct RectCase {
    LONG nFrame;
    RECT rcCapture;
    RECT rcPreview;
  };
  // A preview edge is the capture edge less the photo area's offset, divided by the scale of 2.
  // Frame 0 starts left of and above the photo area, so it goes negative: (0 - 8) / 2 = -4 and (0
  // - 16) / 2 = -8. The right edge of frame 3 is (131 - 8) / 2 = 61.5, which becomes 61.
  const RectCase kRects[] = {
      {0, {0, 0, kScreenW, kScreenH}, {-4, -8, 84, 62}},
      {1, {8, 16, 168, 136}, {0, 0, 80, 60}},
      {2, {18, 26, 58, 66}, {5, 5, 25, 25}},
      {3, {100, 60, 131, 81}, {46, 22, 61, 32}},  // (81 - 16) / 2 = 32.5 truncates
  };
  for (const RectCase& c : kRects) {
    SCOPED_TRACE("frame " + std::to_string(c.nFrame));
    const RECT& rcCapture = composition.CaptureRects()[static_cast<size_t>(c.nFrame)];
    const RECT& rcPreview = composition.PreviewRects()[static_cast<size_t>(c.nFrame)];
    // Vectors let one comparison cover all four edges and print them on a failure.
    EXPECT_EQ(std::vector<LONG>({rcCapture.left, rcCapture.top, rcCapture.right, rcCapture.bottom}),
              std::vector<LONG>({c.rcCapture.left, c.rcCapture.top, c.rcCapture.right, c.rcCapture.bottom}));
    EXPECT_EQ(std::vector<LONG>({rcPreview.left, rcPreview.top, rcPreview.right, rcPreview.bottom}),
              std::vector<LONG>({c.rcPreview.left, c.rcPreview.top, c.rcPreview.right, c.rcPreview.bottom}));
  }

  EXPECT_TRUE(composition.CaptureMask(1).empty());
  // The masks equal the pixels as written into the file, so neither a palette nor the window's
  // position has altered them.
  EXPECT_EQ(composition.CaptureMask(2), m_layout.frames[2].pixels);
  EXPECT_EQ(composition.CaptureMask(3), m_layout.frames[3].pixels);
  ExpectSampledMask(composition, 2, 40, 40);
  ExpectSampledMask(composition, 3, 31, 21);

  // The preview shows the photo area from its own top row.
  EXPECT_EQ(composition.PreviewPicture(), ScaledArea(decoration, kScreenW, kPhoto, SIZE{80, 60}));
}

TEST_F(ThemePrepareGenerated, ADecorationSmallerThanTheScreenIsPlacedAtItsOffset) {
  GifLayout layout = TemplateLayout(160, 120);
  // Covers columns 10 to 39 and rows 20 to 59 of a 160x120 screen. The rest of the picture is
  // expected to be 0.
  layout.frames[0] = SolidFrame(10, 20, 30, 40, 77);
  writeTemplate("small.gif", layout);
  m_host.strFrameFile = u"small.gif";
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  ASSERT_TRUE(composition.PrepareComposition());
  const std::vector<uint8_t> rgb = TemplateRgb(composition);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const bool bInside = x >= 10 && x < 40 && y >= 20 && y < 60;
      // Looks at the red byte alone, which is enough to see where the frame was placed.
      ASSERT_EQ(rgb[(static_cast<size_t>(y) * 160 + x) * 3], bInside ? 77 : 0) << x << "," << y;
    }
  }
  // Two frames: one shot, and frame 1 is both the photo area and its mask.
  EXPECT_EQ(composition.FrameCount(), 2);
  EXPECT_EQ(composition.FirstShot(), 1);
  EXPECT_EQ(composition.CaptureMask(1), layout.frames[1].pixels);
}

TEST_F(ThemePrepareGenerated, AFrameFileFromOutsideIsCheckedItself) {
  CThemeComposition composition(m_host);
  // No search has run: the file is found in the template folder.
  m_host.strTemplateFolder = u"\\My Documents\\Templates";
  // Tells the composition that the host's frame file did not come from the template list, so
  // preparing has to check the file itself. The folder above has no closing backslash and must
  // still work.
  composition.SetFrameFileFromOutside();
  ASSERT_TRUE(composition.PrepareComposition());
  EXPECT_EQ(composition.TemplateWidth(), kScreenW);
  EXPECT_EQ(m_host.strFrameFile, CWString(u"gen.gif"));

  // A name that does not pass falls back to the built-in template.
  m_host.strFrameFile = u"missing.gif";
  composition.SetFrameFileFromOutside();
  ASSERT_TRUE(composition.PrepareComposition());
  EXPECT_EQ(composition.TemplateWidth(), 640);
  EXPECT_EQ(m_host.strFrameFile, CThemeComposition::BuiltInName());
  // Falling back from an unusable outside name is silent. The error box is kept for the failures
  // tested further down.
  EXPECT_TRUE(m_host.aErrors.empty());
}

// With no list to look in, the host's name is used as it stands and not replaced by the built-in
// one.
TEST_F(ThemePrepareGenerated, BeforeAnySearchTheFrameFileItselfIsTaken) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.PrepareComposition());
  EXPECT_EQ(composition.TemplateWidth(), kScreenW);
  EXPECT_EQ(m_host.strFrameFile, CWString(u"gen.gif"));
}

// Once a search has run, the list decides: a name that is not in it is replaced by the built-in
// name and preparing still succeeds, without looking for the file.
TEST_F(ThemePrepareGenerated, AFrameFileNotInTheListTakesTheBuiltInTemplate) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  m_host.strFrameFile = u"other.gif";
  ASSERT_TRUE(composition.PrepareComposition());
  EXPECT_EQ(composition.TemplateWidth(), 640);
  EXPECT_EQ(m_host.strFrameFile, CThemeComposition::BuiltInName());
}

TEST_F(ThemePrepareGenerated, ReloadRestoresTheTemplatePicture) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  ASSERT_TRUE(composition.PrepareComposition());
  // Copies, not references, so that they still hold the old contents after the reload.
  const std::vector<WORD> preview = composition.PreviewPicture();
  const std::vector<BYTE> mask = composition.CaptureMask(2);
  CDibImage& dib = composition.TemplatePicture();
  // Overwrites the whole buffer, padding included, so that pixels the reload did not write would
  // show.
  std::fill(dib.Pixels(), dib.Pixels() + static_cast<size_t>(dib.Stride()) * dib.Height(), BYTE{0x5A});
  ASSERT_TRUE(composition.ReloadTemplatePicture());
  EXPECT_EQ(TemplateRgb(composition), ExpectedDecoration());
  EXPECT_EQ(composition.PreviewPicture(), preview);
  EXPECT_EQ(composition.CaptureMask(2), mask);

  // A file that changed its geometry meanwhile does not fit the kept rectangles and masks.
  writeTemplate("gen.gif", TemplateLayout(320, 240));
  // The new file is a usable template by itself, with scale 4 both ways, so the refusal comes from
  // comparing it with what was prepared. A failed reload also frees the composition and shows the
  // error once.
  EXPECT_FALSE(composition.ReloadTemplatePicture());
  EXPECT_FALSE(composition.IsCompositionReady());
  EXPECT_EQ(m_host.aErrors, std::vector<UINT>{IDS_THEME_UNUSABLE});
  // Nothing to reload once the buffers are gone.
  EXPECT_FALSE(composition.ReloadTemplatePicture());
}

// arrange changes the host, the files or the resource library after one successful preparation,
// and the next preparation has to fail. A null pszTextPart means that some error text must be
// shown, whatever it says.
struct FailureCase {
  const char* name;
  std::function<void(FakeThemeHost&, const std::filesystem::path&)> arrange;
  const char16_t* pszTextPart;  // in the error text shown
};

class ThemePrepareFailures : public ThemePrepareGenerated {};

TEST_F(ThemePrepareFailures, EndInTheErrorBoxWithTheBuiltInNameSelected) {
  const FailureCase kCases[] = {
      {"built-in resource missing",
       [](FakeThemeHost& host, const std::filesystem::path&) {
         // A resource library of the device without any picture.
         const std::filesystem::path empty = platform::deviceFolder() / "emptyrc";
         std::filesystem::create_directories(empty);
         // The line maps a library name to a folder. The stream is a temporary, closed at the end
         // of the statement, so the file is complete before LoadLibraryW runs. Opening it also
         // discards what an earlier row wrote.
         std::ofstream(platform::deviceFolder() / "modules.txt")
             << "EmptyRC.dll pack:" << empty.string() << "\n";
         host.strFrameFile = CThemeComposition::BuiltInName();
         host.hResources = LoadLibraryW(u"EmptyRC.dll");
         // An ASSERT inside the lambda leaves only the lambda; the checks in the loop still run.
         ASSERT_NE(host.hResources, nullptr);
       },
       u"built-in frame is missing"},
      {"built-in window outside its photo area",
       [](FakeThemeHost& host, const std::filesystem::path&) {
         // A resource library whose built-in template has a window beside the photo area.
         const std::filesystem::path pack = platform::deviceFolder() / "oddrc";
         GifLayout layout = TemplateLayout(700, 480);
         layout.frames[1] = SolidFrame(0, 0, 640, 480, 0);
         // The photo area ends at column 640 and this window runs from 600 to 700, so it stands
         // out by 60 pixels although it is on the screen.
         layout.frames.push_back(SolidFrame(600, 0, 100, 100, 0));
         writeBytes(pack / "OSDGIFSRC" / "1221.gif", WriteGif(layout));
         std::ofstream(platform::deviceFolder() / "modules.txt")
             << "OddRC.dll pack:" << pack.string() << "\n";
         host.strFrameFile = CThemeComposition::BuiltInName();
         host.hResources = LoadLibraryW(u"OddRC.dll");
         ASSERT_NE(host.hResources, nullptr);
       },
       nullptr},
      {"no preview size",
       [](FakeThemeHost& host, const std::filesystem::path&) {
         host.strFrameFile = CThemeComposition::BuiltInName();
         // Without a preview size no scale can be worked out, so even the built-in template is
         // refused.
         host.sizePreview = SIZE{0, 0};
       },
       nullptr},
      {"selected file deleted",
       [](FakeThemeHost&, const std::filesystem::path& folder) {
         // The entry stays in the list made before, so the name is still found there and preparing
         // fails on the file itself. That ends in the error box, unlike a name missing from the
         // list.
         std::filesystem::remove(folder / "gen.gif");
       },
       nullptr},
      {"selected file now of another size",
       [](FakeThemeHost&, const std::filesystem::path& folder) {
         // With the 80x60 preview the scales are 3.75 and 3.33, and 300x200 has no size code
         // either.
         writeBytes(folder / "gen.gif", WriteGif(TemplateLayout(300, 200)));
       },
       nullptr},
      {"selected file now damaged",
       [](FakeThemeHost&, const std::filesystem::path& folder) {
         std::vector<uint8_t> bytes = WriteGif(TemplateLayout(320, 240));
         bytes.resize(bytes.size() / 2);
         writeBytes(folder / "gen.gif", bytes);
       },
       nullptr},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new host for each row, so errors, names and resources changed by one row do not reach the
    // next.
    FakeThemeHost host;
    host.hResources = m_hResources;
    host.sizePreview = SIZE{80, 60};
    host.strFrameFile = u"gen.gif";
    // Written again each time because some rows delete or replace this file.
    writeTemplate("gen.gif", m_layout);
    CThemeComposition composition(host);
    ASSERT_TRUE(composition.SearchTemplates());
    // A ready composition from before is freed too.
    ASSERT_TRUE(composition.PrepareComposition());
    c.arrange(host, templatesFolder());
    EXPECT_FALSE(composition.PrepareComposition());
    EXPECT_FALSE(composition.IsCompositionReady());
    EXPECT_TRUE(composition.TemplatePicture().IsEmpty());
    EXPECT_TRUE(composition.PreviewPicture().empty());
    // Comparing the whole list shows that the box came up exactly once.
    EXPECT_EQ(host.aErrors, std::vector<UINT>{IDS_THEME_UNUSABLE});
    EXPECT_FALSE(host.strLastErrorText.IsEmpty());
    if (c.pszTextPart) {
      // Find returns the position of the text, or -1 when it is not there.
      EXPECT_GE(host.strLastErrorText.Find(c.pszTextPart), 0);
    }
    // The built-in name is selected for the next attempt, but this call does not go on to prepare
    // it: the composition is left not ready.
    EXPECT_EQ(host.strFrameFile, CThemeComposition::BuiltInName());
    EXPECT_EQ(host.nWaitCursor, 0);
  }
}

}  // namespace
}  // namespace theme_test

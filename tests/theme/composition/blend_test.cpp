// The blends: BlendMask's arithmetic, the live preview of the shot windows, and a composition of every shot.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include "base/string_ids.h"
#include "platform/image_processing.h"
#include "theme/blend_mask.h"
#include "theme/composition/theme_test_support.h"
#include "theme/theme_composition.h"
#include "theme/theme_defs.h"

namespace theme_test {
namespace {

struct BlendCase {
  WORD wCamera;
  WORD wTemplate;
  BYTE a;
  WORD wExpected;
};

// Expected values worked out by hand on the 8-bit channel scale.
constexpr BlendCase kBlendCases[] = {
    {0xF800, 0x001F, 0, 0xF800},    // camera only
    {0xF800, 0x001F, 255, 0x001F},  // template only
    // red 248 x 127 / 255 = 123 -> 15; blue 248 x 128 / 255 = 124 -> 15
    {0xF800, 0x001F, 128, 0x780F},
    // white over black at 1: red 247 -> 30, green 251 -> 62, blue 247 -> 30
    {0xFFFF, 0x0000, 1, 0xF7DE},
    {0xFFFF, 0x0000, 254, 0x0000},  // every channel 248 / 255 -> 0
    // green 252 x 191 / 255 = 188 -> 47
    {0x07E0, 0x0000, 64, 0x05E0},
    {0x1234, 0x1234, 77, 0x1234},  // equal pictures: v x 178 / 255 + v x 77 / 255 is v
};

TEST(ThemeBlendMask, MixesEveryChannelOnItsEightBitScale) {
  for (const BlendCase& c : kBlendCases) {
    SCOPED_TRACE("a=" + std::to_string(c.a) + " camera=" + std::to_string(c.wCamera));
    const WORD wCamera = c.wCamera;
    const WORD wTemplate = c.wTemplate;
    WORD wOut = 0xDEAD;
    const BYTE a = c.a;
    ASSERT_TRUE(BlendMask(&wCamera, &wTemplate, &wOut, 1, 1, &a, RECT{0, 0, 1, 1}));
    EXPECT_EQ(wOut, c.wExpected);
  }
}

TEST(ThemeBlendMask, WritesOnlyTheRectangleInsideThePicture) {
  // 4 x 3 pictures; the rectangle hangs over the top-left corner by one pixel each way.
  const std::array<WORD, 12> camera = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::array<WORD, 12> picture{};
  std::array<WORD, 12> out;
  out.fill(0xAAAA);
  // Mask rows of the 3 x 3 rectangle (-1, -1, 2, 2): only its lower right 2 x 2 lies inside.
  const std::array<BYTE, 9> mask = {255, 255, 255, 255, 0, 255, 255, 255, 0};
  ASSERT_TRUE(BlendMask(camera.data(), picture.data(), out.data(), 4, 3, mask.data(), RECT{-1, -1, 2, 2}));
  const std::array<WORD, 12> expected = {1,      0,      0xAAAA, 0xAAAA, 0,      6,
                                         0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  EXPECT_EQ(out, expected);

  // Hanging over the bottom-right corner: only (3, 2) lies inside and takes the first mask byte
  // (255, the template pixel).
  out.fill(0xAAAA);
  ASSERT_TRUE(BlendMask(camera.data(), picture.data(), out.data(), 4, 3, mask.data(), RECT{3, 2, 6, 5}));
  EXPECT_EQ(out[11], 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), WORD{0xAAAA}), 11);
}

TEST(ThemeBlendMask, RefusesMissingPicturesAndMask) {
  const WORD w = 0;
  WORD out = 0;
  const BYTE a = 0;
  const RECT rc = {0, 0, 1, 1};
  EXPECT_FALSE(BlendMask(nullptr, &w, &out, 1, 1, &a, rc));
  EXPECT_FALSE(BlendMask(&w, nullptr, &out, 1, 1, &a, rc));
  EXPECT_FALSE(BlendMask(&w, &w, nullptr, 1, 1, &a, rc));
  EXPECT_FALSE(BlendMask(&w, &w, &out, 1, 1, nullptr, rc));
}

// A 160 x 120 template with three shot windows: the left half of the top (mask 0), the right half
// of the top (mask 128), the bottom half (255 in its first 30 rows, 0 below).
class ThemeComposeShots : public ThemeTest {
 protected:
  static constexpr int kW = 160;
  static constexpr int kH = 120;

  void SetUp() override {
    ThemeTest::SetUp();
    m_host.sizePreview = SIZE{80, 60};
    GifLayout layout = TemplateLayout(kW, kH);
    layout.frames[0] = SolidFrame(0, 0, kW, kH, 0, {Rgb{200, 100, 50}});
    layout.frames.push_back(SolidFrame(0, 0, 80, 60, 0));
    layout.frames.push_back(SolidFrame(80, 0, 80, 60, 128));
    FrameLayout bottom = SolidFrame(0, 60, 160, 60, 0);
    std::fill(bottom.pixels.begin(), bottom.pixels.begin() + 160 * 30, uint8_t{255});
    layout.frames.push_back(bottom);
    writeTemplate("three.gif", layout);
    m_host.strFrameFile = u"three.gif";
  }

  // A camera frame of one colour, and that colour as the converter gives it (R, G, B).
  struct Camera {
    std::vector<BYTE> y, u, v;
    YUV420Planes planes{};
    std::array<BYTE, 3> rgb{};
  };
  static Camera UniformCamera(int width, int height, BYTE y, BYTE u, BYTE v) {
    Camera camera;
    camera.y.assign(static_cast<size_t>(width) * height, y);
    camera.u.assign(static_cast<size_t>(width / 2) * (height / 2), u);
    camera.v.assign(static_cast<size_t>(width / 2) * (height / 2), v);
    camera.planes = YUV420Planes{camera.y.data(),          camera.u.data(),           camera.v.data(),
                                 static_cast<WORD>(width), static_cast<WORD>(height), 0};
    std::array<BYTE, 6> two{};
    EXPECT_EQ(gColorConv_YUVtoRGB(camera.y.data(), camera.u.data(), camera.v.data(), two.data(), 2), 0);
    camera.rgb = {two[0], two[1], two[2]};
    return camera;
  }
  static std::array<BYTE, 3> PixelRgb(const std::vector<BYTE>& rgb, int x, int y) {
    const BYTE* p = &rgb[(static_cast<size_t>(y) * kW + x) * 3];
    return {p[0], p[1], p[2]};
  }
  static WORD To565(const std::array<BYTE, 3>& c) {
    return static_cast<WORD>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
  }
};

TEST_F(ThemeComposeShots, EveryShotFillsItsWindowAndTheLastFinishes) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  ASSERT_TRUE(composition.PrepareComposition());
  ASSERT_EQ(composition.FrameCount(), 5);
  ASSERT_EQ(composition.CurrentShot(), 2);
  const std::array<BYTE, 3> decoration = {200, 100, 50};

  const Camera shots[] = {UniformCamera(kW, kH, 60, 90, 200), UniformCamera(kW, kH, 180, 100, 100),
                          UniformCamera(kW, kH, 120, 200, 60)};
  bool bFinished = true;
  ASSERT_EQ(composition.ComposeShot(shots[0].planes, &bFinished), 0u);
  EXPECT_FALSE(bFinished);
  EXPECT_EQ(composition.CurrentShot(), 3);
  // The finished window shows the photo in the preview.
  EXPECT_EQ(composition.PreviewPicture()[15 * 80 + 20], To565(shots[0].rgb));
  ASSERT_EQ(composition.ComposeShot(shots[1].planes, &bFinished), 0u);
  EXPECT_FALSE(bFinished);
  ASSERT_EQ(composition.ComposeShot(shots[2].planes, &bFinished), 0u);
  EXPECT_TRUE(bFinished);
  EXPECT_EQ(composition.CurrentShot(), 5);

  std::vector<BYTE> rgb;
  LONG nWidth = 0;
  LONG nHeight = 0;
  ASSERT_TRUE(composition.GetFinishedPicture(rgb, &nWidth, &nHeight));
  ASSERT_EQ(nWidth, kW);
  ASSERT_EQ(nHeight, kH);
  std::array<BYTE, 3> mixed{};
  for (int c = 0; c < 3; ++c)
    mixed[c] = static_cast<BYTE>((decoration[c] * 128 + shots[1].rgb[c] * 127) / 255);
  struct Probe {
    int x, y;
    std::array<BYTE, 3> expected;
  };
  const Probe kProbes[] = {
      {0, 0, shots[0].rgb}, {79, 59, shots[0].rgb}, {80, 0, mixed},        {159, 59, mixed},
      {0, 60, decoration},  {159, 89, decoration},  {0, 90, shots[2].rgb}, {159, 119, shots[2].rgb},
  };
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(PixelRgb(rgb, p.x, p.y), p.expected);
  }

  // No window is left; after a reset the next composition starts with the first window again.
  EXPECT_EQ(composition.ComposeShot(shots[0].planes, &bFinished), IDS_ERR_WRONG_STATE);
  composition.ResetShots();
  EXPECT_EQ(composition.CurrentShot(), 2);
  ASSERT_TRUE(composition.ReloadTemplatePicture());
  ASSERT_TRUE(composition.GetFinishedPicture(rgb, nullptr, nullptr));
  EXPECT_EQ(PixelRgb(rgb, 0, 0), decoration);
}

TEST_F(ThemeComposeShots, ThePreviewBlendsTheWindowsStillToCome) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  ASSERT_TRUE(composition.PrepareComposition());
  const std::vector<WORD> camera(80 * 60, 0x1234);
  std::vector<WORD> out(80 * 60, 0xFFFF);
  const WORD wDecoration = To565({200, 100, 50});
  const WORD wMixed = [&] {
    WORD w = 0;
    const BYTE a = 128;
    BlendMask(&camera[0], &wDecoration, &w, 1, 1, &a, RECT{0, 0, 1, 1});
    return w;
  }();

  ASSERT_TRUE(composition.ComposePreview(camera.data(), out.data(), SIZE{80, 60}, false));
  EXPECT_EQ(out[10 * 80 + 10], 0x1234);       // first window, mask 0
  EXPECT_EQ(out[10 * 80 + 50], wMixed);       // second window, mask 128
  EXPECT_EQ(out[35 * 80 + 10], wDecoration);  // third window, mask 255
  EXPECT_EQ(out[55 * 80 + 10], 0x1234);       // third window, mask 0

  // Only the current shot's window.
  ASSERT_TRUE(composition.ComposePreview(camera.data(), out.data(), SIZE{80, 60}, true));
  EXPECT_EQ(out[10 * 80 + 10], 0x1234);
  EXPECT_EQ(out[10 * 80 + 50], wDecoration);
  EXPECT_EQ(out[55 * 80 + 10], wDecoration);

  // Buffers of another size are refused, and so is a freed composition.
  EXPECT_FALSE(composition.ComposePreview(camera.data(), out.data(), SIZE{40, 30}, false));
  composition.FreeComposition();
  EXPECT_FALSE(composition.ComposePreview(camera.data(), out.data(), SIZE{80, 60}, false));
}

// The preview thread blends while the UI thread prepares and frees the composition.
class ThemePreviewThreads : public ThemeComposeShots {};

TEST_F(ThemePreviewThreads, PreviewBlendsAndPreparationsDoNotOverlap) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  std::atomic<bool> bStop{false};
  std::atomic<int> nBlended{0};
  std::thread preview([&] {
    const std::vector<WORD> camera(80 * 60, 0x1234);
    std::vector<WORD> out(80 * 60);
    while (!bStop.load()) {
      if (composition.ComposePreview(camera.data(), out.data(), SIZE{80, 60}, false)) {
        EXPECT_EQ(out[10 * 80 + 10], 0x1234);
        ++nBlended;
      }
    }
  });
  bool bPrepared = true;
  for (int i = 0; i < 20 && bPrepared; ++i) {
    bPrepared = composition.PrepareComposition();
    composition.FreeComposition();
  }
  // The thread is joined before anything can end the test.
  bPrepared = bPrepared && composition.PrepareComposition();
  for (int i = 0; i < 2000000 && bPrepared && nBlended.load() == 0; ++i) std::this_thread::yield();
  bStop.store(true);
  preview.join();
  EXPECT_TRUE(bPrepared);
  EXPECT_GT(nBlended.load(), 0);
}

TEST_F(ThemeComposeShots, ACameraFrameSmallerThanTheTemplateFillsWhatItCovers) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  ASSERT_TRUE(composition.PrepareComposition());
  const Camera small = UniformCamera(40, 30, 60, 90, 200);
  bool bFinished = false;
  ASSERT_EQ(composition.ComposeShot(small.planes, &bFinished), 0u);
  std::vector<BYTE> rgb;
  ASSERT_TRUE(composition.GetFinishedPicture(rgb, nullptr, nullptr));
  EXPECT_EQ(PixelRgb(rgb, 39, 29), small.rgb);
  EXPECT_EQ(PixelRgb(rgb, 40, 30), (std::array<BYTE, 3>{200, 100, 50}));
}

TEST_F(ThemeComposeShots, WithoutAPreparedCompositionNoShotIsTaken) {
  CThemeComposition composition(m_host);
  const Camera camera = UniformCamera(kW, kH, 60, 90, 200);
  bool bFinished = true;
  EXPECT_EQ(composition.ComposeShot(camera.planes, &bFinished), IDS_ERR_WRONG_STATE);
  EXPECT_FALSE(bFinished);
  std::vector<BYTE> rgb;
  EXPECT_FALSE(composition.GetFinishedPicture(rgb, nullptr, nullptr));
}

TEST_F(ThemeComposeShots, ATwoFrameTemplateIsOneShot) {
  GifLayout layout = TemplateLayout(kW, kH);
  layout.frames[1].pixels.assign(static_cast<size_t>(kW) * kH, 0);
  writeTemplate("one.gif", layout);
  m_host.strFrameFile = u"one.gif";
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  ASSERT_TRUE(composition.PrepareComposition());
  EXPECT_EQ(composition.CurrentShot(), 1);
  const Camera camera = UniformCamera(kW, kH, 60, 90, 200);
  bool bFinished = false;
  ASSERT_EQ(composition.ComposeShot(camera.planes, &bFinished), 0u);
  EXPECT_TRUE(bFinished);
  std::vector<BYTE> rgb;
  ASSERT_TRUE(composition.GetFinishedPicture(rgb, nullptr, nullptr));
  EXPECT_EQ(PixelRgb(rgb, 100, 100), camera.rgb);
}

}  // namespace
}  // namespace theme_test

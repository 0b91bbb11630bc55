// The main panel on the real display: the preview's elements drawn from their pictures at their
// places with the live picture showing through, the whole OSD turned with the sliding keyboard,
// and a tap on an element reaching its command.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "screenshot.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A main-panel element as the layout places it for the normal grip: x, y and the landscape size
// (drawn turned, so on the screen it covers height x width). nPicture 0 for text elements.
struct PanelItem {
  long nId;
  int nWidth;
  int nHeight;
  int nX;
  int nY;
  int nPicture;
  int nCells;
};

// What the preview shows with the default settings, in table order (later ones are drawn over
// earlier ones): the photo profile, the full display, the main camera, no self-timer; the
// largest photo size has no zoom steps, so no zoom buttons.
const std::vector<PanelItem> kPreviewItems = {
    {6001, 58, 16, 118, 2, 0, 0},      {6000, 84, 16, 216, 186, 0, 0},   {6016, 120, 16, 195, 26, 0, 0},
    {6017, 95, 16, 0, 14, 0, 0},       {6018, 81, 16, 0, 225, 0, 0},     {7039, 122, 14, 0, 102, 1505, 1},
    {7000, 42, 32, 200, 264, 1200, 1}, {7002, 32, 22, 13, 274, 1207, 1}, {7007, 32, 22, 13, 14, 1205, 1},
    {7013, 32, 28, 210, 29, 1214, 10}, {7020, 45, 42, 196, 0, 1216, 2},  {7019, 45, 42, 196, 45, 1215, 2},
};

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

Rgb PixelAt(const Screenshot& shot, int x, int y) {
  const uint8_t* p = shot.At(x, y);
  return {p[0], p[1], p[2]};
}

// The picture's colour through the 5-5-5 composition and the 5-6-5 display.
bool SameDisplayedColour(const Rgb& picture, const Rgb& shown) {
  return std::abs(picture.r - shown.r) <= 8 && std::abs(picture.g - shown.g) <= 8 &&
         std::abs(picture.b - shown.b) <= 8;
}

RECT ScreenRect(const PanelItem& item) {
  return RECT{item.nX, item.nY, item.nX + item.nHeight, item.nY + item.nWidth};
}

// A GIF's first frame as 8-bit RGB, decoded by an independent decoder (ImageMagick).
bool DecodeGif(const std::filesystem::path& gif, const std::filesystem::path& scratch, int nWidth,
               int nHeight, std::vector<uint8_t>& rgb) {
  const ProcessResult r =
      RunProcess("/usr/bin/convert",
                 {gif.string() + "[0]", "-alpha", "off", "-depth", "8", "rgb:" + scratch.string()}, {});
  if (r.exitCode != 0) return false;
  std::ifstream in(scratch, std::ios::binary);
  rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return rgb.size() == static_cast<size_t>(nWidth) * nHeight * 3;
}

class OsdScreenshotTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // A plain picture for the camera: every pixel that is not its colour is the OSD's.
    m_source = m_dir / "plain.png";
    ASSERT_EQ(
        RunProcess("/usr/bin/convert", {"-size", "640x480", "xc:rgb(200,40,160)", m_source.string()}, {})
            .exitCode,
        0);
    m_env["CAMERA_CAMERA_SOURCE"] = m_source.string();
  }

  bool Take(const std::string& name, Screenshot& shot) {
    const auto path = m_dir / name;
    return Device({"screenshot", path.string()}).exitCode == 0 && ReadScreenshot(path, shot) &&
           shot.nWidth == 240 && shot.nHeight == 320;
  }
  // Waits until the live picture fills the middle of the view, then takes the screenshot.
  bool TakeWithPicture(const std::string& name, Screenshot& shot) {
    for (int i = 0; i < 100; ++i) {
      if (!Take(name, shot)) return false;
      const Rgb mid = PixelAt(shot, 120, 200);
      if (!(mid.r < 8 && mid.g >= 8 && mid.g < 12 && mid.b < 8)) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }
  // The camera's plain colour as the display shows it (the driver adjusts the picture).
  static Rgb SceneColour(const Screenshot& shot) { return PixelAt(shot, 120, 200); }

  ChildProcess& StartAndWait() {
    ChildProcess& camera = StartCamera();
    EXPECT_TRUE(WaitForMainWindow()) << camera.output();
    EXPECT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
    return camera;
  }
  void CloseCamera(ChildProcess& camera) {
    ASSERT_EQ(Device({"close"}).exitCode, 0);
    EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
  }

  std::filesystem::path m_source;
};

TEST_F(OsdScreenshotTest, ThePreviewShowsItsElementsFromTheirPicturesAtTheirPlaces) {
  // A device that has run before: the settings are stored and the first-run set-up is over.
  {
    ChildProcess& first = StartAndWait();
    ASSERT_NO_FATAL_FAILURE(CloseCamera(first));
  }
  ChildProcess& camera = StartAndWait();
  Screenshot shot;
  ASSERT_TRUE(TakeWithPicture("preview.png", shot));
  const Rgb scene = SceneColour(shot);

  // The expected screen: the live picture, text elements (whose glyphs are not modelled) and the
  // pictures of the image elements, each cell 0 turned a quarter clockwise, drawn in table order.
  struct Expected {
    int nKind = 0;  // 0 the live picture, 1 some text, 2 a picture pixel
    size_t nItem = 0;
    Rgb colour;
  };
  std::vector<Expected> expected(240 * 320);
  const auto pictures = TempDevice::resourceFolder() / "OSDGIFSRC";
  for (size_t i = 0; i < kPreviewItems.size(); ++i) {
    const PanelItem& item = kPreviewItems[i];
    const RECT rc = ScreenRect(item);
    if (item.nPicture == 0) {
      for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) expected[static_cast<size_t>(y * 240 + x)] = {1, i, {}};
      continue;
    }
    std::vector<uint8_t> strip;
    const int nStripWidth = item.nWidth * item.nCells;
    ASSERT_TRUE(DecodeGif(pictures / (std::to_string(item.nPicture) + ".gif"), m_dir / "strip.rgb",
                          nStripWidth, item.nHeight, strip))
        << item.nPicture;
    // Picture column u goes down the screen, row v from right to left.
    for (int v = 0; v < item.nHeight; ++v) {
      for (int u = 0; u < item.nWidth; ++u) {
        const int x = item.nX + item.nHeight - 1 - v;
        const int y = item.nY + u;
        const size_t at = (static_cast<size_t>(v) * nStripWidth + u) * 3;
        const Rgb colour{strip[at], strip[at + 1], strip[at + 2]};
        // The picture's colour key lets what lies below show.
        if (x < 0 || x >= 240 || y < 0 || y >= 320 || colour == Rgb{0, 8, 0}) continue;
        expected[static_cast<size_t>(y * 240 + x)] = {2, i, colour};
      }
    }
  }

  std::vector<int> drawn(kPreviewItems.size(), 0);
  std::vector<int> wrong(kPreviewItems.size(), 0);
  int nStray = 0;
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 240; ++x) {
      const Expected& e = expected[static_cast<size_t>(y * 240 + x)];
      const Rgb shown = PixelAt(shot, x, y);
      if (e.nKind == 0) {
        nStray += shown == scene ? 0 : 1;
      } else if (e.nKind == 1) {
        drawn[e.nItem] += shown == scene ? 0 : 1;
      } else {
        ++drawn[e.nItem];
        wrong[e.nItem] += SameDisplayedColour(e.colour, shown) ? 0 : 1;
      }
    }
  }
  for (size_t i = 0; i < kPreviewItems.size(); ++i) {
    SCOPED_TRACE(kPreviewItems[i].nId);
    EXPECT_GE(drawn[i], 10);
    EXPECT_EQ(wrong[i], 0) << "of " << drawn[i] << " picture pixels";
  }
  // The live picture everywhere else, also through the keyed pixels of the pictures.
  EXPECT_EQ(nStray, 0);
  ASSERT_NO_FATAL_FAILURE(CloseCamera(camera));
}

TEST_F(OsdScreenshotTest, TheSlidingKeyboardTurnsTheWholeOsd) {
  {
    RegistrySession registry(m_dir);
    ASSERT_TRUE(registry.ok());
    ASSERT_TRUE(
        RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\General\\ChangeOsdOrientation", 1, HKEY_LOCAL_MACHINE));
  }
  ChildProcess& camera = StartAndWait();
  Screenshot before;
  ASSERT_TRUE(TakeWithPicture("before.png", before));
  const Rgb scene = SceneColour(before);

  ASSERT_EQ(Device({"keyboard", "out"}).exitCode, 0);
  bool bTurned = false;
  for (int i = 0; i < 200 && !bTurned; ++i) {
    bTurned = TraceHas("---[Camera]--- CZOCameraApp::OrientationChanged()");
    if (!bTurned) std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_TRUE(bTurned) << Trace();
  ASSERT_TRUE(TraceHas("ChangeOsdOrientation() : OsdComponentRotation : 3"));
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  Screenshot after;
  ASSERT_TRUE(TakeWithPicture("after.png", after));

  // Every OSD pixel of either picture has its twin, of the same colour, at the turned place.
  int nOsd = 0;
  int nDiffer = 0;
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 240; ++x) {
      const Rgb a = PixelAt(before, x, y);
      const Rgb b = PixelAt(after, 239 - x, 319 - y);
      if (a == scene && b == scene) continue;
      ++nOsd;
      nDiffer += a == b ? 0 : 1;
    }
  }
  EXPECT_GT(nOsd, 2000);
  EXPECT_EQ(nDiffer, 0) << "of " << nOsd << " OSD pixels";
  ASSERT_NO_FATAL_FAILURE(CloseCamera(camera));
}

TEST_F(OsdScreenshotTest, ATapOnAnElementSendsItsCommand) {
  ChildProcess& camera = StartAndWait();
  Screenshot shot;
  ASSERT_TRUE(TakeWithPicture("preview.png", shot));
  // The show-control-bar handle 7039 (122 x 14 at 0, 102) covers x 0-13, y 102-223 on the screen.
  ASSERT_EQ(Device({"tap", "7", "160"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  EXPECT_TRUE(std::regex_search(Trace(), std::regex("OnCommand: CurrentMode\\(\\)=0x[0-9a-f]+, nID=7039")))
      << Trace();
  ASSERT_NO_FATAL_FAILURE(CloseCamera(camera));
}

}  // namespace

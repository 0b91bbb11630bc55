// The main panel on the real display: the preview's elements drawn from their pictures at their
// places with the live picture showing through, the whole OSD turned with the sliding keyboard,
// a tap on an element reaching its command, a held button showing its pressed look until the pen
// lifts, and the control bar taking the place of the preview's controls until it hides itself.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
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

// What the photo preview shows with the control bar, in table order: the bar's background, its
// captions and buttons (the simulated device has a second camera, so its switch too), and the
// preview's elements that stay.
const std::vector<PanelItem> kBarItems = {
    {7041, 320, 120, 0, 0, 1506, 1},   {6000, 84, 16, 216, 186, 0, 0},     {6016, 120, 16, 195, 26, 0, 0},
    {6019, 102, 16, 60, 2, 0, 0},      {6021, 102, 16, 8, 2, 0, 0},        {6020, 108, 16, 60, 106, 0, 0},
    {6024, 102, 16, 60, 216, 0, 0},    {6023, 108, 16, 8, 106, 0, 0},      {6022, 102, 16, 8, 216, 0, 0},
    {7008, 102, 39, 70, 0, 1210, 7},   {7011, 102, 39, 16, 0, 1208, 4},    {7001, 102, 39, 70, 110, 1201, 5},
    {7016, 51, 40, 70, 215, 1230, 1},  {7015, 51, 40, 70, 266, 1229, 1},   {7037, 102, 39, 16, 110, 1250, 3},
    {7038, 102, 39, 16, 218, 1251, 3}, {7040, 120, 10, 110, 101, 1507, 1}, {7000, 42, 32, 200, 264, 1200, 1},
    {7013, 32, 28, 210, 29, 1214, 10}, {7020, 45, 42, 196, 0, 1216, 2},    {7019, 45, 42, 196, 45, 1215, 2},
};
// The cells by the default settings where they are not 0 (main memory, automatic white balance,
// the main camera and no self-timer are): the largest photo size, 3M.
const std::map<long, int> kBarCells = {{7008, 6}};

const PanelItem& ItemOf(const std::vector<PanelItem>& items, long nId) {
  for (const PanelItem& item : items)
    if (item.nId == nId) return item;
  ADD_FAILURE() << "no item " << nId;
  return items.front();
}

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

// An image element's picture strip, decoded into rgb.
bool DecodeStrip(const PanelItem& item, const std::filesystem::path& scratch, std::vector<uint8_t>& rgb) {
  return DecodeGif(TempDevice::resourceFolder() / "OSDGIFSRC" / (std::to_string(item.nPicture) + ".gif"),
                   scratch, item.nWidth * item.nCells, item.nHeight, rgb);
}

// Every opaque pixel of one cell of the strip, at its screen place: picture column u goes down the
// screen, row v from right to left. The picture's colour key lets what lies below show.
void ForEachCellPixel(const PanelItem& item, const std::vector<uint8_t>& strip, int nCell,
                      const std::function<void(int, int, const Rgb&)>& visit) {
  const int nStripWidth = item.nWidth * item.nCells;
  for (int v = 0; v < item.nHeight; ++v) {
    for (int u = 0; u < item.nWidth; ++u) {
      const int x = item.nX + item.nHeight - 1 - v;
      const int y = item.nY + u;
      const size_t at = (static_cast<size_t>(v) * nStripWidth + nCell * item.nWidth + u) * 3;
      const Rgb colour{strip[at], strip[at + 1], strip[at + 2]};
      if (x < 0 || x >= 240 || y < 0 || y >= 320 || colour == Rgb{0, 8, 0}) continue;
      visit(x, y, colour);
    }
  }
}

// How one cell of an element's picture shows on the screen: its opaque pixels, and how many of
// them the screen shows in another colour.
struct CellMatch {
  int nOpaque = 0;
  int nWrong = 0;
};

CellMatch MatchCell(const Screenshot& shot, const PanelItem& item, const std::vector<uint8_t>& strip,
                    int nCell) {
  CellMatch m;
  ForEachCellPixel(item, strip, nCell, [&](int x, int y, const Rgb& colour) {
    ++m.nOpaque;
    m.nWrong += SameDisplayedColour(colour, PixelAt(shot, x, y)) ? 0 : 1;
  });
  return m;
}

// One pixel of the expected screen.
struct ExpectedPixel {
  int nKind = 0;  // 0 the live picture, 1 some text, 2 a picture pixel
  size_t nItem = 0;
  Rgb colour;                 // a picture pixel's colour; for text the colour of the picture below
  bool bOverPicture = false;  // text: drawn over a picture pixel rather than the live picture
};

// How a screenshot differs from the expected screen.
struct ScreenMatch {
  std::vector<int> drawn;  // per element: its pixels that show it (text: that differ from below)
  std::vector<int> wrong;  // per element: its picture pixels in another colour
  int nStray = 0;          // live-picture pixels in another colour
  bool Exact(int nMinDrawn) const {
    for (size_t i = 0; i < drawn.size(); ++i)
      if (drawn[i] < nMinDrawn || wrong[i] != 0) return false;
    return nStray == 0;
  }
};

ScreenMatch MatchScreen(const Screenshot& shot, const Rgb& scene, size_t nItems,
                        const std::vector<ExpectedPixel>& expected) {
  ScreenMatch m;
  m.drawn.assign(nItems, 0);
  m.wrong.assign(nItems, 0);
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 240; ++x) {
      const ExpectedPixel& e = expected[static_cast<size_t>(y * 240 + x)];
      const Rgb shown = PixelAt(shot, x, y);
      if (e.nKind == 0) {
        m.nStray += shown == scene ? 0 : 1;
      } else if (e.nKind == 1) {
        const bool bSame = e.bOverPicture ? SameDisplayedColour(e.colour, shown) : shown == scene;
        m.drawn[e.nItem] += bSame ? 0 : 1;
      } else {
        ++m.drawn[e.nItem];
        m.wrong[e.nItem] += SameDisplayedColour(e.colour, shown) ? 0 : 1;
      }
    }
  }
  return m;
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
    EXPECT_EQ(Device({"wait-window", "ZOCSP20_Main", "--timeout", Ms(30000)}).exitCode, 0) << camera.output();
    EXPECT_EQ(Device({"idle", "--timeout", Ms(20000)}).exitCode, 0) << Trace();
    return camera;
  }
  // Runs the device's clock nSpeed times as fast (for this test's programs).
  void SetClockSpeed(int nSpeed) {
    m_nClockSpeed = nSpeed;
    m_env["CAMERA_CLOCK_SPEED"] = std::to_string(nSpeed);
  }
  // A time-out of the device tools: the same real time with a faster clock.
  std::string Ms(int nMs) const { return std::to_string(nMs * m_nClockSpeed); }
  bool Idle() { return Device({"idle", "--timeout", Ms(20000)}).exitCode == 0; }

  // The expected screen: the live picture, text elements (whose glyphs are not modelled) and the
  // pictures of the image elements, each in its cell (0 unless cells says otherwise) turned a
  // quarter clockwise, drawn in the order given (later ones over earlier ones).
  void ExpectScreen(const std::vector<PanelItem>& items, const std::map<long, int>& cells,
                    std::vector<ExpectedPixel>& expected) {
    expected.assign(240 * 320, ExpectedPixel{});
    for (size_t i = 0; i < items.size(); ++i) {
      const PanelItem& item = items[i];
      if (item.nPicture == 0) {
        const RECT rc = ScreenRect(item);
        for (int y = rc.top; y < rc.bottom; ++y) {
          for (int x = rc.left; x < rc.right; ++x) {
            ExpectedPixel& e = expected[static_cast<size_t>(y * 240 + x)];
            e = {1, i, e.colour, e.nKind == 2};
          }
        }
        continue;
      }
      std::vector<uint8_t> strip;
      ASSERT_TRUE(DecodeStrip(item, m_dir / "strip.rgb", strip)) << item.nPicture;
      const auto cell = cells.find(item.nId);
      ForEachCellPixel(item, strip, cell == cells.end() ? 0 : cell->second,
                       [&](int x, int y, const Rgb& colour) {
                         expected[static_cast<size_t>(y * 240 + x)] = {2, i, colour, false};
                       });
    }
  }
  // Every element drawn, every picture pixel in its colour, the live picture everywhere else (also
  // through the keyed pixels of the pictures).
  static void ExpectMatch(const ScreenMatch& m, const std::vector<PanelItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(items[i].nId);
      EXPECT_GE(m.drawn[i], 10);
      EXPECT_EQ(m.wrong[i], 0) << "of " << m.drawn[i] << " picture pixels";
    }
    EXPECT_EQ(m.nStray, 0);
  }

  // The platform tick of the last trace line holding text; -1 when none.
  long LastTickOf(const std::string& text) const {
    const std::string trace = Trace();
    const size_t at = trace.rfind(text);
    if (at == std::string::npos) return -1;
    const size_t newline = trace.rfind('\n', at);
    const std::string line = trace.substr(newline == std::string::npos ? 0 : newline + 1);
    std::smatch m;
    static const std::regex tick("^\\[\\s*(\\d+) ");
    return std::regex_search(line, m, tick) ? std::stol(m[1]) : -1;
  }
  // The commands of an element the main window received.
  int CommandsOf(long nId) const {
    const std::string trace = Trace();
    const std::regex command("OnCommand: CurrentMode\\(\\)=0x[0-9a-f]+, nID=" + std::to_string(nId) +
                             "(?![0-9])");
    return static_cast<int>(
        std::distance(std::sregex_iterator(trace.begin(), trace.end(), command), std::sregex_iterator()));
  }
  void CloseCamera(ChildProcess& camera) {
    ASSERT_EQ(Device({"close"}).exitCode, 0);
    EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
  }

  std::filesystem::path m_source;
  int m_nClockSpeed = 1;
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

  std::vector<ExpectedPixel> expected;
  ASSERT_NO_FATAL_FAILURE(ExpectScreen(kPreviewItems, {}, expected));
  ExpectMatch(MatchScreen(shot, scene, kPreviewItems.size(), expected), kPreviewItems);
  ASSERT_NO_FATAL_FAILURE(CloseCamera(camera));
}

TEST_F(OsdScreenshotTest, TheSlidingKeyboardTurnsTheWholeOsd) {
  ASSERT_NO_FATAL_FAILURE(AllowOsdTurn());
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

TEST_F(OsdScreenshotTest, AHeldButtonShowsItsPressedLookAndSendsItsCommandOnlyWhenThePenLifts) {
  // The left-key button holds the pen: cell 1 of its picture is its pressed look, cell 0 its normal
  // one. The pressed look covers the normal one and more, so where only cell 1 is opaque tells them
  // apart.
  const PanelItem& button = ItemOf(kPreviewItems, 7020);
  ASSERT_EQ(button.nCells, 2);
  std::vector<uint8_t> strip;
  ASSERT_TRUE(DecodeStrip(button, m_dir / "strip.rgb", strip));
  const RECT rc = ScreenRect(button);
  const std::string x = std::to_string((rc.left + rc.right) / 2);
  const std::string y = std::to_string((rc.top + rc.bottom) / 2);
  ChildProcess& camera = StartAndWait();

  // Lifted away from the button the pen only lets it go; lifted over it, the command follows (it
  // selects another profile, so that case comes last).
  struct Case {
    const char* pszWhere;
    std::string upX;
    std::string upY;
    int nCommands;
  };
  const Case kCases[] = {{"lifted on the live picture", "120", "200", 0},
                         {"lifted over the button", x, y, 1}};
  int nShot = 0;
  auto take = [&](const char* pszWhat, Screenshot& shot) {
    return TakeWithPicture(std::string(pszWhat) + std::to_string(nShot++) + ".png", shot);
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszWhere);
    const int nBefore = CommandsOf(button.nId);
    Screenshot before;
    ASSERT_TRUE(take("before", before));
    EXPECT_EQ(MatchCell(before, button, strip, 0).nWrong, 0);
    EXPECT_GT(MatchCell(before, button, strip, 1).nWrong, 100);

    ASSERT_EQ(Device({"stylus", x, y, "down"}).exitCode, 0);
    ASSERT_TRUE(Idle()) << Trace();
    Screenshot down;
    ASSERT_TRUE(take("down", down));
    const CellMatch pressed = MatchCell(down, button, strip, 1);
    EXPECT_GT(pressed.nOpaque, 100);
    EXPECT_EQ(pressed.nWrong, 0) << "of " << pressed.nOpaque << " pixels of the pressed look";
    EXPECT_EQ(CommandsOf(button.nId), nBefore) << Trace();

    ASSERT_EQ(Device({"stylus", c.upX, c.upY, "up"}).exitCode, 0);
    ASSERT_TRUE(Idle()) << Trace();
    Screenshot up;
    ASSERT_TRUE(take("up", up));
    const CellMatch normal = MatchCell(up, button, strip, 0);
    EXPECT_EQ(normal.nWrong, 0) << "of " << normal.nOpaque << " pixels of the normal look";
    EXPECT_GT(MatchCell(up, button, strip, 1).nWrong, 100);
    EXPECT_EQ(CommandsOf(button.nId), nBefore + c.nCommands) << Trace();
  }
  ASSERT_NO_FATAL_FAILURE(CloseCamera(camera));
}

TEST_F(OsdScreenshotTest, TheControlBarReplacesThePreviewControlsUntilItHidesItself) {
  // The bar's ten seconds pass in five of a clock twice as fast.
  SetClockSpeed(2);
  ChildProcess& camera = StartAndWait();
  Screenshot preview;
  ASSERT_TRUE(TakeWithPicture("preview.png", preview));
  const Rgb scene = SceneColour(preview);
  std::vector<ExpectedPixel> previewScreen;
  ASSERT_NO_FATAL_FAILURE(ExpectScreen(kPreviewItems, {}, previewScreen));
  {
    SCOPED_TRACE("before the bar");
    ExpectMatch(MatchScreen(preview, scene, kPreviewItems.size(), previewScreen), kPreviewItems);
  }

  // The handle 7039 covers x 0-13, y 102-223 on the screen. The bar hides itself 10000 device ms
  // after it came; a busy machine may take the screenshot later than that. The trace tells: when
  // no paint came that long after the bar by the time the screenshot is back, the screenshot
  // shows the bar; otherwise the bar is called again.
  Screenshot bar;
  long nShown = 0;
  for (int nTry = 0; nTry < 5; ++nTry) {
    ASSERT_EQ(Device({"tap", "7", "160"}).exitCode, 0);
    ASSERT_TRUE(Idle()) << Trace();
    ASSERT_TRUE(TakeWithPicture("bar.png", bar));
    nShown = LastTickOf("nID=7039");
    ASSERT_GT(nShown, 0) << Trace();
    if (LastTickOf("+++[Camera]+++ OnPaint") - nShown < 10000) break;
  }
  ASSERT_LT(LastTickOf("+++[Camera]+++ OnPaint") - nShown, 10000) << "no screenshot caught the bar" << Trace();
  std::vector<ExpectedPixel> barScreen;
  ASSERT_NO_FATAL_FAILURE(ExpectScreen(kBarItems, kBarCells, barScreen));
  {
    SCOPED_TRACE("with the bar");
    ExpectMatch(MatchScreen(bar, scene, kBarItems.size(), barScreen), kBarItems);
  }

  // Without input the bar goes and the preview's controls come back.
  Screenshot after;
  bool bBack = false;
  for (int i = 0; i < 600 && !bBack; ++i) {
    ASSERT_TRUE(TakeWithPicture("after.png", after));
    bBack = MatchScreen(after, scene, kPreviewItems.size(), previewScreen).Exact(10);
    if (!bBack) std::this_thread::sleep_for(milliseconds(50));
  }
  {
    SCOPED_TRACE("after the bar");
    ExpectMatch(MatchScreen(after, scene, kPreviewItems.size(), previewScreen), kPreviewItems);
  }
  // Nothing repaints the preview while the bar stays, so the latest paint came no earlier than the
  // one that took the bar away: ten seconds of the device's clock after the bar came.
  EXPECT_GE(LastTickOf("+++[Camera]+++ OnPaint") - nShown, 10000) << Trace();
  ASSERT_NO_FATAL_FAILURE(CloseCamera(camera));
}

TEST_F(OsdScreenshotTest, TheReviewAfterAPhotoShowsItsButtonsInsteadOfThePreviewControls) {
  // The review stays until a key ends it, so the screenshot cannot miss it.
  ASSERT_EQ(RunProcess(Program("camera-registry"),
                       {"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\General", "EnableActionScreen", "dword", "3"},
                       m_env)
                .exitCode,
            0);
  ChildProcess& camera = StartAndWait();
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("    Save Image OK", 40)) << Trace();
  ASSERT_TRUE(Idle()) << Trace();
  Screenshot review;
  ASSERT_TRUE(TakeWithPicture("review.png", review));
  const Rgb scene = SceneColour(review);

  // Back, delete, send and detail at their places; the first one is focused (the other cell).
  const std::vector<PanelItem> kReviewItems = {
      {7003, 32, 28, 2, 85, 1213, 2},
      {7004, 32, 28, 2, 125, 1203, 2},
      {7005, 32, 28, 2, 165, 1206, 2},
      {7006, 32, 28, 2, 205, 1204, 2},
  };
  for (const PanelItem& item : kReviewItems) {
    SCOPED_TRACE(item.nId);
    std::vector<uint8_t> strip;
    ASSERT_TRUE(DecodeStrip(item, m_dir / "strip.rgb", strip));
    const CellMatch normal = MatchCell(review, item, strip, 1);
    const CellMatch focused = MatchCell(review, item, strip, 0);
    const CellMatch& shown = item.nId == 7003 ? focused : normal;
    EXPECT_GE(shown.nOpaque, 10);
    EXPECT_EQ(shown.nWrong, 0) << "of " << shown.nOpaque << " picture pixels";
  }
  // The live view's shutter, zoom and mode controls are gone.
  for (long nId : {7000L, 7019L, 7020L}) {
    SCOPED_TRACE(nId);
    const RECT rc = ScreenRect(ItemOf(kPreviewItems, nId));
    int nOther = 0;
    for (LONG y = rc.top; y < rc.bottom; ++y)
      for (LONG x = rc.left; x < rc.right; ++x) nOther += PixelAt(review, x, y) == scene ? 0 : 1;
    EXPECT_EQ(nOther, 0);
  }
  ASSERT_NO_FATAL_FAILURE(CloseCamera(camera));
}

}  // namespace

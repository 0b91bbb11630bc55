// The picture-theme type in the running camera: the template prepared when the type is entered,
// the shots that fill its windows, the one picture saved at the end, file templates from the
// device's template folder and the fall-back of a broken one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../modes/app_fixture.h"
#include "osd/osd_text_item.h"
#include "platform/shell.h"
#include "support/gif_writer.h"
#include "theme/theme_composition.h"

namespace app_test {
namespace {

using test_gif::FrameLayout;
using test_gif::GifLayout;
using test_gif::Rgb;

constexpr int kTheme = 2;
constexpr uint8_t kDecoration = 200;  // palette entry: magenta
constexpr int kWindowTop = 40;
constexpr int kWindowHeight = 160;
constexpr int kWindowWidth = 88;
constexpr int kWindowLefts[] = {16, 116, 216};

constexpr auto Solid = test_gif::SolidFrame;

// A 320 x 240 template: magenta decoration, the photo area over all of it, three camera-only
// windows side by side.
GifLayout ThreeWindowTemplate() {
  GifLayout layout;
  layout.width = 320;
  layout.height = 240;
  for (int i = 0; i < 256; ++i)
    layout.globalTable.push_back(
        Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  layout.globalTable[kDecoration] = Rgb{255, 0, 255};
  layout.frames.push_back(Solid(0, 0, 320, 240, kDecoration));
  layout.frames.push_back(Solid(0, 0, 320, 240, 0));
  for (int left : kWindowLefts)
    layout.frames.push_back(Solid(left, kWindowTop, kWindowWidth, kWindowHeight, 0));
  return layout;
}

class ThemeAppThreads : public AppTest {
 protected:
  std::filesystem::path TemplatesFolder() const { return m_templates; }
  void SetUp() override {
    AppTest::SetUp();
    m_templates = Device().root() / "fs" / "My Documents" / "Templates";
    std::filesystem::create_directories(m_templates);
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(m_templates / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void EnterTheme() {
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    ASSERT_EQ(App().m_aProfiles[kTheme].dwType, static_cast<DWORD>(CAPTURE_TYPE_PICTURE_THEME));
    ASSERT_NO_FATAL_FAILURE(UseProfile(kTheme));
    App().m_bStartupChecked = 1;
    ASSERT_TRUE(PumpUntil([&] { return App().m_theme.IsSearchDone() == 1; })) << Trace();
  }
  int TemplateIndex(const std::u16string& name) {
    const auto list = App().m_theme.Templates();
    for (size_t i = 0; i < list.size(); ++i)
      if (std::u16string(static_cast<LPCWSTR>(list[i].strName)) == name) return static_cast<int>(i);
    return -1;
  }
  // Chooses entry nIndex the way the template-next control does.
  void ChooseTemplate(int nIndex) {
    App().m_nTemplateIndex = nIndex - 1;
    ASSERT_EQ(App().OnCommand(7025, 0, 0), 0);
    Pump();
  }
  // One press of the shutter, back in the preview afterwards.
  void Shoot() {
    App().OnCaptureButton();
    ASSERT_TRUE(PumpUntil([&] { return App().BaseModeBits() == CM_PREVIEW || HasMode(CM_MSGBOX); }))
        << Trace();
  }
  std::vector<std::filesystem::path> Pictures() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Device().root() / "fs"))
      if (entry.is_regular_file() && entry.path().extension() == ".jpg") found.push_back(entry.path());
    return found;
  }
  std::u16string CounterText() {
    auto* pItem = dynamic_cast<COsdTextItem*>(App().m_osd.m_MainPanel.FindItem(6003));
    return pItem ? std::u16string(static_cast<LPCWSTR>(pItem->GetText())) : u"<no text item>";
  }
  bool CounterShown() { return App().m_osd.m_MainPanel.SendItemMessage(6003, OSDM_ISVISIBLE) != 0; }

 private:
  std::filesystem::path m_templates;
};

// The decoded pixel at (x, y) of a picture file, read by ImageMagick.
Rgb PixelAt(const std::string& path, int x, int y) {
  const std::string out = Shell("convert '" + path + "' -crop 1x1+" + std::to_string(x) + "+" +
                                std::to_string(y) + " -depth 8 rgb:- 2>/dev/null");
  if (out.size() != 3) return Rgb{1, 2, 3};
  return Rgb{static_cast<uint8_t>(out[0]), static_cast<uint8_t>(out[1]), static_cast<uint8_t>(out[2])};
}

bool NearMagenta(const Rgb& c) {
  return c.r > 220 && c.g < 40 && c.b > 220;
}

TEST_F(ThemeAppThreads, EnteringTheTypePreparesTheBuiltInTemplate) {
  ASSERT_NO_FATAL_FAILURE(EnterTheme());
  CThemeComposition& theme = App().m_theme;
  ASSERT_TRUE(theme.IsCompositionReady()) << Trace();
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(App().m_strFrameFile)),
            std::u16string(static_cast<LPCWSTR>(CThemeComposition::BuiltInName())));
  EXPECT_EQ(theme.SizeCode(), 64);
  EXPECT_EQ(App().CurrentCaptureSize(), 64);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  EXPECT_TRUE(TraceHas("Enter SearchTemplate Thread")) << Trace();
  // Another type frees the composition.
  ASSERT_NO_FATAL_FAILURE(UseProfile(kPhoto));
  EXPECT_FALSE(theme.IsCompositionReady());
}

TEST_F(ThemeAppThreads, TheBuiltInTemplateIsFinishedByItsShotsIntoOneJpeg) {
  ASSERT_NO_FATAL_FAILURE(EnterTheme());
  const LONG nShots = App().m_theme.FrameCount() - App().m_theme.FirstShot();
  ASSERT_GE(nShots, 1);
  for (LONG i = 0; i < nShots; ++i) ASSERT_NO_FATAL_FAILURE(Shoot());
  EXPECT_FALSE(HasMode(CM_MSGBOX)) << Trace();
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + pictures[0].string() + "' 2>&1"), "JPEG 640 480");
  // Ready for the next composition.
  EXPECT_EQ(App().m_theme.CurrentShot(), App().m_theme.FirstShot());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

TEST_F(ThemeAppThreads, AFileTemplateIsFoundChosenAndItsWindowsFilledShotByShot) {
  WriteFile("three.gif", test_gif::WriteGif(ThreeWindowTemplate()));
  ASSERT_NO_FATAL_FAILURE(EnterTheme());
  const int nIndex = TemplateIndex(u"three.gif");
  ASSERT_EQ(nIndex, 1) << Trace();
  ASSERT_NO_FATAL_FAILURE(ChooseTemplate(nIndex));
  CThemeComposition& theme = App().m_theme;
  ASSERT_TRUE(theme.IsCompositionReady()) << Trace();
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(App().m_strFrameFile)), u"three.gif");
  EXPECT_EQ(theme.FrameCount(), 5);
  EXPECT_EQ(App().CurrentCaptureSize(), 16);

  // The counter tells the next window of the three.
  const std::u16string aCounter[] = {u"2/3", u"3/3"};
  for (const std::u16string& expected : aCounter) {
    ASSERT_NO_FATAL_FAILURE(Shoot());
    ASSERT_FALSE(HasMode(CM_MSGBOX)) << Trace();
    EXPECT_TRUE(Pictures().empty()) << "saved before the last window";
    EXPECT_TRUE(CounterShown());
    EXPECT_EQ(CounterText(), expected);
  }
  ASSERT_NO_FATAL_FAILURE(Shoot());
  ASSERT_FALSE(HasMode(CM_MSGBOX)) << Trace();
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  const std::string path = pictures[0].string();
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + path + "' 2>&1"), "JPEG 320 240");
  // Decoration outside and between the windows, the camera inside every window.
  for (const POINT pt : {POINT{4, 4}, POINT{110, 120}, POINT{210, 120}, POINT{160, 230}}) {
    const Rgb c = PixelAt(path, pt.x, pt.y);
    EXPECT_TRUE(NearMagenta(c)) << pt.x << "," << pt.y << ": " << int(c.r) << " " << int(c.g) << " "
                                << int(c.b);
  }
  for (int left : kWindowLefts) {
    const Rgb c = PixelAt(path, left + kWindowWidth / 2, kWindowTop + kWindowHeight / 2);
    EXPECT_FALSE(NearMagenta(c)) << left << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b);
  }
  // The next composition starts again at the first window, its counter hidden.
  EXPECT_EQ(theme.CurrentShot(), theme.FirstShot());
  EXPECT_FALSE(CounterShown());
}

TEST_F(ThemeAppThreads, TheStoredFrameFileStaysChosenAfterTheSearchAndLaterReloads) {
  WriteFile("three.gif", test_gif::WriteGif(ThreeWindowTemplate()));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_strFrameFile = u"three.gif";
  ASSERT_NO_FATAL_FAILURE(UseProfile(kTheme));
  ASSERT_TRUE(PumpUntil([&] { return App().m_theme.IsSearchDone() == 1; })) << Trace();
  EXPECT_EQ(App().m_theme.FrameCount(), 5) << Trace();
  // Reloads after the search (leaving the review, the menu) keep the file the search selected.
  ASSERT_EQ(App().OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0), 0);
  Pump();
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(App().m_strFrameFile)), u"three.gif");
  EXPECT_EQ(App().m_theme.FrameCount(), 5);
  EXPECT_EQ(App().m_nTemplateIndex, 1);
}

TEST_F(ThemeAppThreads, ThePreviewShowsTheCameraOnlyInTheWindowOfTheNextShot) {
  WriteFile("three.gif", test_gif::WriteGif(ThreeWindowTemplate()));
  ASSERT_NO_FATAL_FAILURE(EnterTheme());
  ASSERT_NO_FATAL_FAILURE(ChooseTemplate(TemplateIndex(u"three.gif")));
  ASSERT_TRUE(App().m_theme.IsCompositionReady()) << Trace();
  ASSERT_EQ(App().m_preview.m_rcView.left, 0);
  ASSERT_EQ(App().m_preview.m_rcView.top, 0);
  // Template (x, y) lies on the portrait screen at (239 - y, x); the composition is 5-5-5.
  const auto composed = [&](int x, int y) {
    App().Redraw();
    Pump();
    return static_cast<const WORD*>(App().m_apDisplayBits[0])[static_cast<size_t>(x) * 240 + (239 - y)];
  };
  constexpr WORD kKey = 0x0020, kMagenta = 0x7C1F;
  const int y = kWindowTop + kWindowHeight / 2;
  const auto centre = [&](int nWindow) { return kWindowLefts[nWindow] + kWindowWidth / 2; };
  EXPECT_EQ(composed(4, 4), kMagenta);
  EXPECT_EQ(composed(centre(0), y), kKey);
  EXPECT_EQ(composed(centre(1), y), kMagenta);
  ASSERT_NO_FATAL_FAILURE(Shoot());
  // The filled window shows its photo, the next one the camera.
  const WORD wShot = composed(centre(0), y);
  EXPECT_NE(wShot, kKey);
  EXPECT_NE(wShot, kMagenta);
  EXPECT_EQ(composed(centre(1), y), kKey);
  EXPECT_EQ(composed(centre(2), y), kMagenta);
  // The menu hides the template.
  App().SetModeFlags(CM_MENU, true);
  EXPECT_NE(composed(4, 4), kMagenta);
  App().SetModeFlags(CM_MENU, false);
}

TEST_F(ThemeAppThreads, TemplateFileNotificationsChangeTheList) {
  ASSERT_NO_FATAL_FAILURE(EnterTheme());
  ASSERT_EQ(TemplateIndex(u"late.gif"), -1);
  WriteFile("late.gif", test_gif::WriteGif(ThreeWindowTemplate()));
  const std::u16string path = u"\\My Documents\\Templates\\late.gif";
  FILECHANGENOTIFY notify{};
  notify.fci.cbSize = sizeof(notify.fci);
  notify.fci.wEventId = SHCNE_CREATE;
  notify.fci.dwItem1 = reinterpret_cast<ULONG_PTR>(path.c_str());
  Send(WM_FILECHANGEINFO, 0, reinterpret_cast<LPARAM>(&notify));
  EXPECT_EQ(TemplateIndex(u"late.gif"), 1) << Trace();
  notify.fci.wEventId = SHCNE_DELETE;
  Send(WM_FILECHANGEINFO, 0, reinterpret_cast<LPARAM>(&notify));
  EXPECT_EQ(TemplateIndex(u"late.gif"), -1);
  // The record that carries nothing is ignored.
  Send(WM_FILECHANGEINFO, 0, FILECHANGE_NO_RECORD);
  EXPECT_EQ(App().m_theme.Templates().size(), 1u);
}

TEST_F(ThemeAppThreads, ABrokenTemplateFallsBackToTheBuiltInWithTheFrameBox) {
  WriteFile("gone.gif", test_gif::WriteGif(ThreeWindowTemplate()));
  ASSERT_NO_FATAL_FAILURE(EnterTheme());
  const int nIndex = TemplateIndex(u"gone.gif");
  ASSERT_EQ(nIndex, 1) << Trace();
  // The file turns to rubbish after it was listed.
  WriteFile("gone.gif", std::vector<uint8_t>(64, 0x5A));
  ASSERT_NO_FATAL_FAILURE(ChooseTemplate(nIndex));
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_TRUE(TraceHas("[Cam-AP] : error box 30035, last error 2007")) << Trace();
  EXPECT_FALSE(App().m_theme.IsCompositionReady());
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(App().m_strFrameFile)),
            std::u16string(static_cast<LPCWSTR>(CThemeComposition::BuiltInName())));
  // The camera stays usable: the box closes into the preview, and the type works again with the
  // built-in template.
  KeyDown(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_TRUE(App().IsCameraView());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kTheme));
  EXPECT_TRUE(App().m_theme.IsCompositionReady()) << Trace();
  EXPECT_EQ(App().m_theme.SizeCode(), 64);
}

}  // namespace
}  // namespace app_test

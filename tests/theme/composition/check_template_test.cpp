// Which files make a template: frame count, the photo area and its size, scales, damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "theme/composition/theme_test_support.h"
#include "theme/theme_composition.h"
#include "theme/theme_template.h"

namespace theme_test {
namespace {

// One row of the table below. bytes is a function, so a row's file is built when the loop reaches
// that row. sizePreview goes into the host before the check. A single fScale serves both axes
// because an accepted template has the same scale across and down, and the zeros in refused rows
// are not compared with anything.
struct CheckCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  SIZE sizePreview;
  bool bAccepted;
  float fScale;  // when accepted
  int nSizeCode;
};

// Appends a window behind the frames already there; with the two of TemplateLayout it becomes
// frame 2. The position counts from the corner of the screen, not of the photo area. The layout
// comes in by value, so the caller's own stays as it was.
GifLayout WithWindow(GifLayout layout, int left, int top, int width, int height) {
  layout.frames.push_back(SolidFrame(left, top, width, height, 0));
  return layout;
}

// keep has to be below the size of the bytes, since resize would otherwise pad the file with zeros
// instead of cutting it.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// The scale is the photo area's side over the preview's side: 320 / 240 and 240 / 180 both give
// 4/3. An upright 240x320 area gives 1 across and 1.78 down, so it is refused. The 300x200 row has
// a preview of the same size, scale 1 both ways, which leaves the missing size code as the reason
// for its refusal.
const CheckCase kCases[] = {
    {"two frames 320x240",
     [] { return WriteGif(TemplateLayout(320, 240)); },
     {240, 180},
     true,
     4.0f / 3.0f,
     16},
    {"three frames, window inside",
     [] { return WriteGif(WithWindow(TemplateLayout(320, 240), 10, 20, 100, 50)); },
     {240, 180},
     true,
     4.0f / 3.0f,
     16},
    {"window on the photo area's edges",
     [] { return WriteGif(WithWindow(TemplateLayout(320, 240), 0, 0, 320, 240)); },
     {240, 180},
     true,
     4.0f / 3.0f,
     16},
    {"160x120 is code 4",
     [] { return WriteGif(TemplateLayout(160, 120)); },
     {240, 180},
     true,
     160.0f / 240.0f,
     4},
    {"640x480 is code 64",
     [] { return WriteGif(TemplateLayout(640, 480)); },
     {240, 180},
     true,
     640.0f / 240.0f,
     64},
    {"120x160 upright is code 4",
     [] { return WriteGif(TemplateLayout(120, 160)); },
     {120, 160},
     true,
     1.0f,
     4},
    {"one frame only",
     [] {
       GifLayout layout = TemplateLayout(320, 240);
       // Keeps the decoration and drops the photo area.
       layout.frames.resize(1);
       return WriteGif(layout);
     },
     {240, 180},
     false,
     0,
     0},
    {"window outside the photo area",
     [] {
       GifLayout layout = TemplateLayout(400, 300);
       // The photo area ends at 320,240 on a 400x300 screen. The window spans 300 to 340 across
       // and 200 to 240 down: it is on the screen and touches the bottom edge, but passes the
       // right edge by 20 pixels.
       layout.frames[1] = SolidFrame(0, 0, 320, 240, 0);
       return WriteGif(WithWindow(layout, 300, 200, 40, 40));
     },
     {240, 180},
     false,
     0,
     0},
    {"photo area at an offset, window left of it",
     [] {
       GifLayout layout = TemplateLayout(400, 300);
       // The photo area starts at 40,30 and the window at 20,40. A check against zero instead of
       // the area's own left edge would let this window pass.
       layout.frames[1] = SolidFrame(40, 30, 320, 240, 0);
       return WriteGif(WithWindow(layout, 20, 40, 40, 40));
     },
     {240, 180},
     false,
     0,
     0},
    {"scales differ (upright area, landscape preview)",
     [] { return WriteGif(TemplateLayout(240, 320)); },
     {240, 180},
     false,
     0,
     0},
    {"300x200 has no size code", [] { return WriteGif(TemplateLayout(300, 200)); }, {300, 200}, false, 0, 0},
    {"wrong signature",
     [] {
       GifLayout layout = TemplateLayout(320, 240);
       // As long as a genuine signature, so the rest of the file stays where it belongs and the
       // signature alone is wrong.
       layout.signature = "GIF88a";
       return WriteGif(layout);
     },
     {240, 180},
     false,
     0,
     0},
    {"not a picture at all",
     [] { return std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}; },
     {240, 180},
     false,
     0,
     0},
    {"cut before the photo area",
     [] { return Truncated(WriteGif(TemplateLayout(320, 240)), 900); },
     {240, 180},
     false,
     0,
     0},
    {"cut inside the photo area's data",
     [] {
       GifLayout layout = TemplateLayout(320, 240);
       // Noise hardly compresses, so this last frame's data is long and a cut of 2000 bytes falls
       // inside it. A solid frame could be shorter than the cut.
       layout.frames[1].pixels = NoisePixels(320, 240, 256, 7);
       std::vector<uint8_t> bytes = WriteGif(layout);
       return Truncated(bytes, bytes.size() - 2000);
     },
     {240, 180},
     false,
     0,
     0},
    {"no preview yet", [] { return WriteGif(TemplateLayout(320, 240)); }, {0, 0}, false, 0, 0},
    {"an empty file", [] { return std::vector<uint8_t>{}; }, {240, 180}, false, 0, 0},
};

class CheckTemplateTable : public ThemeTest {};

TEST_F(CheckTemplateTable, AcceptsOnlyUsableTemplates) {
  CThemeComposition composition(m_host);
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows share one path and one composition, so a result remembered from an earlier row
    // would show up as a failure.
    writeBytes(templatesFolder() / "case.gif", c.bytes());
    // Set after the composition was built: the check has to take the preview size from the host at
    // the time of the call.
    m_host.sizePreview = c.sizePreview;
    // No accepted row expects -1, so an output left unwritten is noticed.
    float fScaleX = -1;
    float fScaleY = -1;
    int nSizeCode = -1;
    const bool bAccepted =
        composition.CheckTemplate(u"\\My Documents\\Templates\\case.gif", &fScaleX, &fScaleY, &nSizeCode);
    EXPECT_EQ(bAccepted, c.bAccepted);
    // EXPECT_EQ goes on after a mismatch; asking for both flags keeps a wrongly refused row from
    // adding three more failures about outputs that were not filled.
    if (c.bAccepted && bAccepted) {
      EXPECT_FLOAT_EQ(fScaleX, c.fScale);
      EXPECT_FLOAT_EQ(fScaleY, c.fScale);
      EXPECT_EQ(nSizeCode, c.nSizeCode);
    }
  }
}

TEST_F(CheckTemplateTable, RefusesWhatIsNoFile) {
  CThemeComposition composition(m_host);
  // A folder whose name ends in .gif exists and has the right extension, and still has to be
  // refused.
  std::filesystem::create_directories(templatesFolder() / "folder.gif");
  EXPECT_FALSE(
      composition.CheckTemplate(u"\\My Documents\\Templates\\folder.gif", nullptr, nullptr, nullptr));
  EXPECT_FALSE(
      composition.CheckTemplate(u"\\My Documents\\Templates\\missing.gif", nullptr, nullptr, nullptr));
  EXPECT_FALSE(composition.CheckTemplate(u"", nullptr, nullptr, nullptr));
  EXPECT_FALSE(composition.CheckTemplate(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CheckTemplateTable, AFileOnARemovedCardIsRefused) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  writeBytes(m_device.fs() / "Storage Card" / "t.gif", WriteGif(TemplateLayout(320, 240)));
  CThemeComposition composition(m_host);
  // Null outputs are allowed on the accepting path too, when the caller wants just the answer.
  EXPECT_TRUE(composition.CheckTemplate(u"\\Storage Card\\t.gif", nullptr, nullptr, nullptr));
  // The path and the composition stay the same and only the card's state changes, so the second
  // answer has to come from a new look at the file.
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", false));
  EXPECT_FALSE(composition.CheckTemplate(u"\\Storage Card\\t.gif", nullptr, nullptr, nullptr));
}

// The file is read whole into memory: what was read is the file as it was, and a file that is
// not all there is no template.
TEST_F(CheckTemplateTable, ReadsTheWholeFileIntoMemory) {
  const std::vector<uint8_t> bytes = WriteGif(TemplateLayout(320, 240));
  writeBytes(templatesFolder() / "t.gif", bytes);
  std::vector<BYTE> read;
  ASSERT_TRUE(ReadTemplateFile(u"\\My Documents\\Templates\\t.gif", read));
  EXPECT_EQ(read, bytes);
  writeBytes(templatesFolder() / "empty.gif", {});
  // read still holds the bytes of t.gif here, so finding it empty afterwards shows that the
  // function clears the buffer even when it fails.
  EXPECT_FALSE(ReadTemplateFile(u"\\My Documents\\Templates\\empty.gif", read));
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(ReadTemplateFile(u"\\My Documents\\Templates\\missing.gif", read));
}

}  // namespace
}  // namespace theme_test

// The picture-theme type end to end: started with "/t", the camera key fills the template's
// windows one by one and the last one saves the composition as one JPEG.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/gif_writer.h"

namespace {

// Runs the whole camera program in its picture-theme mode and judges it by its trace and by the
// picture files below m_dir/fs. Both tests start the camera with "/t", wait for the main window
// and then for idle, and check the frame count in the trace before the first press. That count
// sets the number of presses: two frames are the decoration and the photo area, and the rest are
// windows. The second test must write its template file and name it in the registry before the
// start.
class ThemeE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    TurnReviewOff();
  }
};

TEST_F(ThemeE2e, TheCameraKeyFillsEveryWindowAndOnlyTheLastSavesThePicture) {
  ChildProcess& camera = StartCamera({"/t"});
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  ASSERT_TRUE(TraceHas("ready, 3 frames")) << Trace();
  // The built-in template has three frames: the decoration, the photo area and one window.
  Shoot();
  Close(camera);
  const std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  const ProcessResult decoded =
      RunProcess("/usr/bin/identify", {"-format", "%m %w %h", pictures[0].string()}, {});
  EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
  EXPECT_EQ(decoded.output, "JPEG 640 480");
  EXPECT_TRUE(TraceHas("[Cam-AP] : picture theme saved, 640 x 480")) << Trace();
  EXPECT_FALSE(TraceHas("error box")) << Trace();
  EXPECT_TRUE(TraceHas("Leave SearchTemplate Thread")) << Trace();
}

// A 320 x 240 template with three windows: decoration, photo area, then the three masks.
std::vector<uint8_t> ThreeWindowTemplate() {
  test_gif::GifLayout layout;
  layout.width = 320;
  layout.height = 240;
  for (int i = 0; i < 256; ++i)
    layout.globalTable.push_back(
        test_gif::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  const auto solid = test_gif::SolidFrame;
  layout.frames.push_back(solid(0, 0, 320, 240, 200));
  layout.frames.push_back(solid(0, 0, 320, 240, 0));
  // The windows are 88 wide and cover columns 16 to 104, 116 to 204 and 216 to 304, so they do not
  // overlap and stay inside the 320 pixels.
  for (int left : {16, 116, 216}) layout.frames.push_back(solid(left, 40, 88, 160, 0));
  return test_gif::WriteGif(layout);
}

TEST_F(ThemeE2e, AFileTemplateOfThreeWindowsTakesThreePressesForItsOnePicture) {
  const std::filesystem::path folder = m_dir / "fs" / "My Documents" / "Templates";
  std::filesystem::create_directories(folder);
  {
    const std::vector<uint8_t> bytes = ThreeWindowTemplate();
    // The stream lives only in this block, so the file is flushed and closed before the camera
    // starts.
    std::ofstream out(folder / "three.gif", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_EQ(
      Registry({"set", "HKCU\\SOFTWARE\\Tarsk\\Camera\\4.08\\Strings", "Frame File", "string", "three.gif"}),
      0);
  ChildProcess& camera = StartCamera({"/t"});
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  ASSERT_TRUE(TraceHas("\"three.gif\" ready, 5 frames")) << Trace();
  // Five frames less the decoration and the photo area leave three windows, so two presses must
  // not produce a picture yet.
  for (int i = 0; i < 2; ++i) {
    Shoot();
    EXPECT_TRUE(Pictures(m_dir / "fs").empty()) << "saved after press " << i + 1;
  }
  Shoot();
  Close(camera);
  const std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  const ProcessResult decoded =
      RunProcess("/usr/bin/identify", {"-format", "%m %w %h", pictures[0].string()}, {});
  EXPECT_EQ(decoded.output, "JPEG 320 240");
  EXPECT_FALSE(TraceHas("error box")) << Trace();
}

}  // namespace

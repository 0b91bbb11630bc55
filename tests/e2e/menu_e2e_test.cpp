// The settings menu end to end: the device's stylus opens it and changes the capture size and the
// date stamp; the next photo has that size and the stamp, and the registry keeps both after exit.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

// How much bluer than red a region of the picture is, by an independent reader.
double Blueness(const std::filesystem::path& picture, const std::string& geometry) {
  const ProcessResult r = RunProcess(
      "/usr/bin/convert", {picture.string(), "-crop", geometry, "-format", "%[fx:mean.b-mean.r]", "info:"}, {});
  return r.exitCode == 0 ? std::stod(r.output) : -9.0;
}

class MenuE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    TurnReviewOff();
    const std::string key = "HKLM\\SOFTWARE\\Tarsk\\Camera\\Image";
    ASSERT_EQ(Registry({"set", key, "SupportDataAndTimeStamp", "dword", "1"}), 0);
    ASSERT_EQ(Registry({"set", key, "EnableStamp", "dword", "0"}), 0);
    ASSERT_EQ(Registry({"set", key, "StampLocation", "dword", "2"}), 0);         // bottom-left
    ASSERT_EQ(Registry({"set", key, "StampTxtColor", "dword", "0xFF0000"}), 0);  // pure blue
  }
  // A tap at window coordinates of the normal grip, and the program idle again.
  void Tap(int x, int y) {
    ASSERT_EQ(Device({"tap", std::to_string(x), std::to_string(y)}).exitCode, 0);
    ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  }
};

TEST_F(MenuE2e, TheMenuChangesTheCaptureSizeAndTheDateStampOfTheNextPhoto) {
  ChildProcess& camera = StartAndWaitIdle();
  // The places of the menu panel's items in the normal grip (the screen read sideways).
  Tap(24, 290);  // the menu button
  ASSERT_TRUE(TraceHas("settings menu open")) << Trace();
  Tap(16, 177);   // the picture tab
  Tap(183, 60);   // the size row: its list opens
  Tap(172, 230);  // the third size offered: 640 x 480
  Tap(75, 60);    // the date-stamp row
  Tap(220, 230);  // on
  Tap(217, 290);  // the close button
  ASSERT_TRUE(TraceHas("settings menu closed")) << Trace();
  Shoot();
  Close(camera);

  const std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  const ProcessResult size = RunProcess("/usr/bin/identify", {"-format", "%w %h", pictures[0].string()}, {});
  ASSERT_EQ(size.exitCode, 0);
  EXPECT_EQ(size.output, "640 480");
  // The blue stamp lifts the bottom-left corner's blue over the bottom-right's.
  const double dLeft = Blueness(pictures[0], "300x40+0+440");
  const double dRight = Blueness(pictures[0], "300x40+340+440");
  EXPECT_GT(dLeft, dRight + 0.03) << dLeft << " " << dRight;

  // After exit the registry holds both: the profile's size and the stamp bit of the block.
  const ProcessResult stored =
      RunProcess(Program("camera-registry"), {"get", "HKLM\\SOFTWARE\\Tarsk\\Camera\\P1", "MainCamCaptSize"}, m_env);
  EXPECT_NE(stored.output.find("64"), std::string::npos) << stored.output;
  ChildProcess& again = StartAndWaitIdle();
  Shoot();
  Close(again);
  const std::vector<std::filesystem::path> after = Pictures(m_dir / "fs");
  ASSERT_EQ(after.size(), 2u) << Trace();
  for (const auto& picture : after) {
    const ProcessResult r = RunProcess("/usr/bin/identify", {"-format", "%w %h", picture.string()}, {});
    EXPECT_EQ(r.output, "640 480") << picture;
    EXPECT_GT(Blueness(picture, "300x40+0+440"), Blueness(picture, "300x40+340+440") + 0.03) << picture;
  }
}

}  // namespace

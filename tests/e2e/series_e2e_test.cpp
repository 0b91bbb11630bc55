// Burst and panorama end to end: the camera key starts a burst that saves its pictures in order,
// and panorama shots become one strip that an independent decoder reads, whole or cut short.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

class SeriesE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    TurnReviewOff();
    // The series' intervals and the driver's frames on a faster clock.
    m_env["CAMERA_CLOCK_SPEED"] = "6";
  }
  std::string Identify(const std::filesystem::path& picture) {
    return RunProcess("/usr/bin/identify", {"-format", "%m %w %h", picture.string()}, {}).output;
  }
};

TEST_F(SeriesE2e, AThirtyShotBurstSavesThirtyPicturesNumberedInOrder) {
  ASSERT_EQ(Registry({"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\P7", "MainCamCaptSize", "dword", "64"}), 0);
  ChildProcess& camera = StartAndWaitIdle({"/b"});
  Shoot();
  std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs" / "My Documents");
  std::sort(pictures.begin(), pictures.end());
  ASSERT_EQ(pictures.size(), 30u) << Trace();
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(pictures[i].string());
    char name[32];
    std::snprintf(name, sizeof name, "_%03zu.jpg", i + 1);
    EXPECT_NE(pictures[i].filename().string().find(name), std::string::npos);
    EXPECT_EQ(Identify(pictures[i]), "JPEG 640 480");
  }
  Close(camera);
}

TEST_F(SeriesE2e, ThreePanoramaShotsMakeOneStripOfTheirWidth) {
  ChildProcess& camera = StartAndWaitIdle({"/pa"});
  for (int i = 0; i < 3; ++i) Shoot();
  const std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs" / "My Documents");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  // 640 x 480 shots overlapping by 40 %: 640 + 2 x 384 columns.
  EXPECT_EQ(Identify(pictures[0]), "JPEG 1408 480");
  if (const char* keep = std::getenv("SERIES_E2E_KEEP_STRIP")) std::filesystem::copy_file(pictures[0], keep);
  Close(camera);
}

TEST_F(SeriesE2e, APanoramaEndedByTheTurnSavesTheShotsTaken) {
  AllowOsdTurn();
  ASSERT_EQ(Registry({"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\Captparam", "PanoramaShoots", "dword", "5"}), 0);
  ChildProcess& camera = StartAndWaitIdle({"/pa"});
  Shoot();
  Shoot();
  ASSERT_TRUE(Pictures(m_dir / "fs" / "My Documents").empty()) << Trace();
  // Turning the OSD ends the panorama with what it has.
  ASSERT_EQ(Device({"keyboard", "out"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "40000"}).exitCode, 0) << Trace();
  const std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs" / "My Documents");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  EXPECT_EQ(Identify(pictures[0]), "JPEG 1024 480");
  Close(camera);
}

}  // namespace

// The GPS-photo type on the real camera: a fix set through device control ends up in the picture's
// GPS directory; without a fix the search counts down and gives way to the photo type; a lost fix
// is asked about and searched for again.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "e2e_fixture.h"

namespace {

class GpsE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (!std::filesystem::exists("/usr/bin/exiftool")) GTEST_SKIP() << "exiftool is not installed";
    // Long device timers (the search, the poll) run ten times faster.
    m_env["CAMERA_CLOCK_SPEED"] = "10";
    TurnReviewOff();
  }
  void SetGeneral(const std::string& name, int nValue) {
    ASSERT_EQ(
        Registry({"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\General", name, "dword", std::to_string(nValue)}),
        0);
  }
  std::string Boxes() { return Device({"msgbox"}).output; }
  // Waits (real time, bounded) until the open boxes satisfy the check.
  bool WaitBoxes(const std::function<bool(const std::string&)>& check, int nSeconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (check(Boxes())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  std::string Exif(const std::filesystem::path& picture) {
    return RunProcess("/usr/bin/exiftool",
                      {"-n", "-s", "-s", "-s", "-GPSLatitudeRef", "-GPSLatitude", "-GPSLongitudeRef",
                       "-GPSLongitude", "-GPSTimeStamp", "-GPSDateStamp", picture.string()},
                      {})
        .output;
  }
  // Degrees as the GPS directory keeps them: whole degrees, minutes and seconds, each cut.
  static double Truncated(double angle) {
    const double a = std::fabs(angle);
    const double d = std::trunc(a);
    const double m = std::trunc((a - d) * 60);
    const double s = std::trunc(((a - d) * 60 - m) * 60);
    return d + m / 60 + s / 3600;
  }
};

TEST_F(GpsE2e, TheFixOfTheReceiverIsWrittenIntoTheGpsPhotoAsTheProgramCutsIt) {
  // Set before the camera runs: the receiver's state lives in the device folder.
  ASSERT_EQ(Device({"gps", "fix", "48.85837", "-2.294481", "35"}).exitCode, 0);
  ChildProcess& camera = StartAndWaitIdle({"/g"});
  ASSERT_TRUE(WaitTrace("+++[Camera]+++ GPS initial successed")) << Trace();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  EXPECT_TRUE(Has(Boxes(), "no open message box")) << "a fix at once needs no search box";
  ASSERT_NO_FATAL_FAILURE(Shoot());
  const auto pictures = Pictures(m_dir / "fs");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  EXPECT_EQ(pictures[0].filename().string().rfind("GPS", 0), 0u) << pictures[0];

  const std::string exif = Exif(pictures[0]);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(exif, m,
                               std::regex("N\n([0-9.]+)\nW\n(-[0-9.]+)\n([0-9]{2}:[0-9]{2}:[0-9]{2})\n"
                                          "(20[0-9]{2}:[0-9]{1,2}:[0-9]{1,2}\\.)\n")))
      << exif;
  EXPECT_NEAR(std::stod(m[1]), Truncated(48.85837), 1e-9) << "48 51 30, not rounded up";
  EXPECT_NEAR(std::stod(m[2]), -Truncated(-2.294481), 1e-9) << "2 17 40";
  Close(camera);
}

TEST_F(GpsE2e, WithoutAFixTheSearchCountsDownAndThenGivesWayToThePhotoType) {
  SetGeneral("MaximalGPSInitialTime", 20);  // seconds
  ASSERT_EQ(Device({"gps", "search"}).exitCode, 0);
  ChildProcess& camera = StartCamera({"/g"});
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  EXPECT_TRUE(WaitBoxes([](const std::string& b) {
    return Has(b, "caption=\"GPS\"") && Has(b, "Searching");
  })) << Boxes();
  EXPECT_TRUE(WaitBoxes([](const std::string& b) { return Has(b, "Searching") && Has(b, " s left)"); }))
      << Boxes();
  // After the time the box answers itself and the photo type takes over.
  EXPECT_TRUE(WaitBoxes([](const std::string& b) { return Has(b, "no open message box"); })) << Boxes();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  EXPECT_TRUE(TraceHas("+++[Camera]+++ GPS initial successed"));
  ASSERT_NO_FATAL_FAILURE(Shoot());
  const auto pictures = Pictures(m_dir / "fs");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  EXPECT_EQ(pictures[0].filename().string().rfind("IMAGE", 0), 0u) << pictures[0];
  EXPECT_EQ(Exif(pictures[0]), "") << "a photo without a position";
  Close(camera);
}

TEST_F(GpsE2e, ALostFixIsAskedAboutAndFoundAgain) {
  SetGeneral("PositionMaximalAge", 0);  // only a fresh fix counts
  ASSERT_EQ(Device({"gps", "fix", "35.6586", "139.7454"}).exitCode, 0);
  ChildProcess& camera = StartAndWaitIdle({"/g"});
  ASSERT_TRUE(WaitTrace("+++[Camera]+++ GPS initial successed")) << Trace();

  ASSERT_EQ(Device({"gps", "lost"}).exitCode, 0);
  ASSERT_TRUE(WaitBoxes([](const std::string& b) { return Has(b, "caption=\"GPS lost\""); })) << Boxes();
  ASSERT_EQ(Device({"answer", "yes"}).exitCode, 0) << Boxes();
  EXPECT_TRUE(WaitBoxes([](const std::string& b) { return Has(b, "Searching"); })) << Boxes();

  ASSERT_EQ(Device({"gps", "fix", "-22.9519", "-43.2105"}).exitCode, 0);
  EXPECT_TRUE(WaitBoxes([](const std::string& b) { return Has(b, "no open message box"); })) << Boxes();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(Shoot());
  const auto pictures = Pictures(m_dir / "fs");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  EXPECT_EQ(Exif(pictures[0]).substr(0, 2), "S\n") << "the new fix";
  Close(camera);
}

}  // namespace

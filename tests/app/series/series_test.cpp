// Burst, sports and panorama in the real application object with the simulated driver: the files
// a series saves, the end of a series that runs dry or is stopped, and the panorama strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/modes/app_fixture.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/kernel/clock.h"

namespace app_test {
namespace {

constexpr double kClockSpeed = 8;

class SeriesThreads : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(platform::setClockSpeed(kClockSpeed));
  }
  void TearDown() override {
    (void)platform::cameraSettings().clearAll();
    AppTest::TearDown();
    platform::setClockSpeed(1);
  }
  static void SetDword(const std::u16string& path, DWORD dwValue) {
    ASSERT_TRUE(RegWriteDword(path.c_str(), dwValue, HKEY_LOCAL_MACHINE));
  }
  // A profile key of the default table (P1..P10) at 640 x 480.
  static void Use640x480(int nKey) {
    SetDword(u"SOFTWARE\\Tarsk\\Camera\\P" + std::u16string(1, u'0' + nKey) + u"\\MainCamCaptSize", 64);
  }
  // Pumps until bDone; the bound only ends a hang (the series run on the sped-up clock).
  static bool PumpFor(const std::function<bool()>& bDone) {
    for (int i = 0; i < 6000; ++i) {
      Pump();
      if (bDone()) return true;
      Sleep(10);
    }
    return false;
  }
  void Shoot() {
    App().m_bStartupChecked = 1;
    App().OnCaptureButton();
    Pump();
  }
  // The series has ended and its files are written: the review or the preview is back, and the
  // series thread is joined.
  void FinishSeries() {
    ASSERT_TRUE(PumpFor([&] { return HasMode(CM_REVIEW) || App().BaseModeBits() == CM_PREVIEW; })) << Trace();
    if (HasMode(CM_REVIEW)) KeyDown(VK_RETURN);
    ASSERT_TRUE(PumpFor([&] { return App().BaseModeBits() == CM_PREVIEW && !App().m_htBurstThread; })) << Trace();
  }
  std::vector<std::filesystem::path> Pictures() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Device().root() / "fs"))
      if (entry.is_regular_file() && entry.path().extension() == ".jpg") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Each picture decodes at the size, and the names count up from one without a gap.
  void ExpectNumberedPictures(size_t nCount, const std::string& size) {
    const auto pictures = Pictures();
    ASSERT_EQ(pictures.size(), nCount) << Trace();
    const std::regex number(".*_(\\d+)\\.jpg");
    for (size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE(pictures[i].string());
      std::smatch m;
      const std::string name = pictures[i].filename().string();
      ASSERT_TRUE(std::regex_match(name, m, number));
      EXPECT_EQ(std::stoul(m[1]), i + 1);
      EXPECT_EQ(Shell("identify -format '%m %w %h' '" + pictures[i].string() + "' 2>&1"), "JPEG " + size);
    }
  }
};

TEST_F(SeriesThreads, ABurstOfThirtySavesThirtyPicturesInOrder) {
  Use640x480(7);
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kBurst));
  Shoot();
  ASSERT_NO_FATAL_FAILURE(FinishSeries());
  ExpectNumberedPictures(30, "640 480");
  // The frames are the moments they were taken: the scene's clock moves between them.
  const auto pictures = Pictures();
  EXPECT_NE(Shell("compare -metric AE '" + pictures.front().string() + "' '" + pictures.back().string() +
                  "' null: 2>&1"),
            "0");
}

class SportsCountThreads : public SeriesThreads, public ::testing::WithParamInterface<int> {};

TEST_P(SportsCountThreads, SavesAsManyAsTheCountSays) {
  const int nCount = GetParam();
  SetDword(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportCount", nCount == 5 ? 1 : nCount == 7 ? 2 : nCount == 10 ? 3 : 0);
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_EQ(App().m_prefs.nSportCount(), nCount);
  ASSERT_NO_FATAL_FAILURE(UseProfile(kSports));
  Shoot();
  ASSERT_NO_FATAL_FAILURE(FinishSeries());
  ExpectNumberedPictures(static_cast<size_t>(nCount), "320 240");
}

INSTANTIATE_TEST_SUITE_P(Counts, SportsCountThreads, ::testing::Values(3, 5, 7, 10));

TEST_F(SeriesThreads, ABurstStoppedByTheKeySavesTheFramesTaken) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kBurst));
  Shoot();
  ASSERT_TRUE(PumpFor([&] { return App().m_series.ShotsTaken() >= 2; })) << Trace();
  App().RequestBurstEnd();
  ASSERT_NO_FATAL_FAILURE(FinishSeries());
  const int nTaken = App().m_series.ShotsTaken();
  EXPECT_LT(nTaken, 30);
  ExpectNumberedPictures(static_cast<size_t>(nTaken), "320 240");
  // The next picture takes the next number: the unused names went back.
  EXPECT_EQ(App().m_prefs.nImageFileNumber, nTaken + 1);
}

TEST_F(SeriesThreads, ASeriesThatRunsDryEndsWithWhatItHas) {
  ASSERT_TRUE(platform::cameraSettings().set("series-stop", "2"));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kSports));
  Shoot();
  ASSERT_NO_FATAL_FAILURE(FinishSeries());
  EXPECT_TRUE(TraceHas("no series frame for")) << Trace();
  // Two frames came; the interval may have skipped the second.
  const int nTaken = App().m_series.ShotsTaken();
  EXPECT_GE(nTaken, 1);
  EXPECT_LE(nTaken, 2);
  ExpectNumberedPictures(static_cast<size_t>(nTaken), "320 240");
}

TEST_F(SeriesThreads, ABurstWithNoFrameLeavesAnEarlierFileOfTheSameName) {
  // Every capture under one name: the burst's only name is a file already there.
  SetDword(u"Software\\Tarsk\\Camera\\Captparam\\SaveTheSameName", 1);
  const auto earlier = Device().root() / "fs" / "My Documents" / "My Pictures" / "CrazyCapture.jpg";
  std::filesystem::create_directories(earlier.parent_path());
  { std::ofstream(earlier, std::ios::binary) << "an earlier picture"; }
  ASSERT_TRUE(platform::cameraSettings().set("series-stop", "0"));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kBurst));
  Shoot();
  ASSERT_NO_FATAL_FAILURE(FinishSeries());
  EXPECT_EQ(App().m_series.ShotsTaken(), 0);
  EXPECT_EQ(std::filesystem::file_size(earlier), std::string("an earlier picture").size()) << Trace();
}

class PanoramaThreads : public SeriesThreads {
 protected:
  void SetUp() override {
    SeriesThreads::SetUp();
    Use640x480(6);
  }
  void ShootAndSettle() {
    Shoot();
    ASSERT_TRUE(PumpFor([&] { return HasMode(CM_REVIEW) || App().BaseModeBits() == CM_PREVIEW; })) << Trace();
  }
};

TEST_F(PanoramaThreads, ThreeShotsWithFortyPercentOverlapMakeOneStrip) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kPanorama));
  ASSERT_EQ(App().m_prefs.nOverlayRatio, 40);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NO_FATAL_FAILURE(ShootAndSettle());
    if (i < 2) {
      EXPECT_EQ(RunFlagsPanoramaIndex::Get(App().m_dwRunFlags), static_cast<DWORD>(i + 1));
    }
  }
  if (HasMode(CM_REVIEW)) KeyDown(VK_RETURN);
  ASSERT_TRUE(PumpFor([&] { return App().BaseModeBits() == CM_PREVIEW && !App().IsSavingPicture(); }));
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + pictures[0].string() + "' 2>&1"), "JPEG 1408 480");
  EXPECT_EQ(RunFlagsPanoramaIndex::Get(App().m_dwRunFlags), 0u);
}

TEST_F(PanoramaThreads, FinishedAfterTwoOfFiveShotsSavesTwoShotsWide) {
  SetDword(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\PanoramaShoots", 5);
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kPanorama));
  ASSERT_EQ(App().m_prefs.nPanoramaShots(), 5);
  ASSERT_NO_FATAL_FAILURE(ShootAndSettle());
  ASSERT_NO_FATAL_FAILURE(ShootAndSettle());
  ASSERT_EQ(App().OnCommand(7026, 0, 0), 0);
  Pump();
  if (HasMode(CM_REVIEW)) KeyDown(VK_RETURN);
  ASSERT_TRUE(PumpFor([&] { return App().BaseModeBits() == CM_PREVIEW && !App().IsSavingPicture(); }));
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + pictures[0].string() + "' 2>&1"), "JPEG 1024 480");
}

}  // namespace
}  // namespace app_test

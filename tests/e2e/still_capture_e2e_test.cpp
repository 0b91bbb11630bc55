// A shot end to end: the camera key saves a JPEG that independent tools read back, and a full disk
// or a driver without the second frame ends the shot with no file and the preview running again.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using std::chrono::seconds;

class StillE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    TurnReviewOff();
  }
};

TEST_F(StillE2e, TheCameraKeySavesAPictureToolsReadBack) {
  ChildProcess& camera = StartAndWaitIdle();
  Shoot();
  Shoot();
  const std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs" / "My Documents");
  ASSERT_EQ(pictures.size(), 2u) << Trace();
  EXPECT_NE(pictures[0].filename(), pictures[1].filename());
  EXPECT_NE(Trace().find("    Save Image OK"), std::string::npos);
  for (const auto& picture : pictures) {
    const ProcessResult decoded = RunProcess("/usr/bin/identify", {"-format", "%m %w %h", picture.string()}, {});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
    EXPECT_EQ(decoded.output.rfind("JPEG ", 0), 0u) << decoded.output;
    const ProcessResult exif = RunProcess("/usr/bin/exiftool", {"-s", "-Make", "-Model", "-DateTimeOriginal",
                                                                 "-ExifVersion", "-ThumbnailLength", picture.string()}, {});
    EXPECT_EQ(exif.exitCode, 0) << exif.output;
    for (const char* tag : {"Make", "Model", "DateTimeOriginal", "ExifVersion", "ThumbnailLength"})
      EXPECT_NE(exif.output.find(tag), std::string::npos) << tag << "\n" << exif.output;
  }
  Close(camera);
  // The file numbers survive a restart: the next shot gets a third, new name.
  ChildProcess& again = StartAndWaitIdle();
  Shoot();
  Close(again);
  const std::vector<std::filesystem::path> after = Pictures(m_dir / "fs" / "My Documents");
  ASSERT_EQ(after.size(), 3u) << Trace();
  EXPECT_NE(after[0].filename(), after[1].filename());
  EXPECT_NE(after[0].filename(), after[2].filename());
  EXPECT_NE(after[1].filename(), after[2].filename());
}

// How much bluer than red a region of the picture is, by an independent reader.
double Blueness(const std::filesystem::path& picture, const std::string& geometry) {
  const ProcessResult r =
      RunProcess("/usr/bin/convert", {picture.string(), "-crop", geometry, "-format", "%[fx:mean.b-mean.r]", "info:"}, {});
  return r.exitCode == 0 ? std::stod(r.output) : -9.0;
}

TEST_F(StillE2e, TheDateStampIsDrawnWhereTheSettingPutsIt) {
  const std::string key = "HKLM\\SOFTWARE\\Tarsk\\Camera\\Image";
  auto set = [&](const std::string& name, const std::string& value) {
    return RunProcess(Program("camera-registry"), {"set", key, name, "dword", value}, m_env).exitCode;
  };
  ASSERT_EQ(set("SupportDataAndTimeStamp", "1"), 0);
  ASSERT_EQ(set("EnableStamp", "1"), 0);
  ASSERT_EQ(set("StampLocation", "2"), 0);      // bottom-left
  ASSERT_EQ(set("StampTxtColor", "0xFF0000"), 0);  // pure blue
  ChildProcess& camera = StartAndWaitIdle();
  Shoot();
  Close(camera);
  const std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs");
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  const ProcessResult size = RunProcess("/usr/bin/identify", {"-format", "%w %h", pictures[0].string()}, {});
  ASSERT_EQ(size.exitCode, 0);
  const int nWidth = std::stoi(size.output);
  const int nHeight = std::stoi(size.output.substr(size.output.find(' ') + 1));
  ASSERT_GT(nWidth, 400);
  // The blue text lifts the bottom-left corner's blue over the bottom-right's, the same green field.
  const std::string rows = "+" + std::to_string(nHeight - 50);
  const double dLeft = Blueness(pictures[0], "400x50+0" + rows);
  const double dRight = Blueness(pictures[0], "400x50+" + std::to_string(nWidth - 400) + rows);
  EXPECT_GT(dLeft, dRight + 0.03) << dLeft << " " << dRight;
}

// A shot that fails, or is refused before it is taken, leaves no file, no saved trace and the
// program in the preview.
struct StillFault {
  std::vector<std::string> command;
  bool bShotTaken;  // false: refused at the shutter, with its box
};
class StillFailureE2e : public StillE2e, public ::testing::WithParamInterface<StillFault> {};

TEST_P(StillFailureE2e, LeavesNoFileAndReturnsToPreview) {
  ChildProcess& camera = StartAndWaitIdle();
  ASSERT_EQ(Device(GetParam().command).exitCode, 0);
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "40000"}).exitCode, 0) << Trace();
  EXPECT_TRUE(Pictures(m_dir / "fs").empty()) << Trace();
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("    Save Image OK"), std::string::npos);
  if (GetParam().bShotTaken) {
    // The preview stream began again after the shot.
    EXPECT_GT(trace.rfind("    -Camera_Begin()"), trace.rfind("  +StartCaptureImage"));
  } else {
    EXPECT_EQ(trace.find("  +StartCaptureImage"), std::string::npos);
    EXPECT_NE(trace.find("Disk Full"), std::string::npos) << trace;
  }
  Close(camera);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StillFailureE2e,
    ::testing::Values(StillFault{{"storage", "main", "free", "1000"}, false},
                      StillFault{{"simcam", "set", "still-fault", "no-second"}, true}),
    [](const ::testing::TestParamInfo<StillFault>& info) {
      return std::string(info.param.bShotTaken ? "NoSecondFrame" : "FullStorage");
    });

}  // namespace

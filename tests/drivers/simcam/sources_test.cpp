// Picture sources: JPEG files, folders of pictures, video files, and sources that cannot be used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "simcam_fixture.h"

namespace simcam_test {
namespace {

using platform::kDisplayHeight;
using platform::kDisplayWidth;

double redMinusBlue(const Picture& p) {
  return p.mean(0, 0, kDisplayWidth, kDisplayHeight, [](const Rgb8& c) { return c.r - c.b; });
}

// Watches the preview of a source that alternates red and blue pictures until both were seen.
void ExpectRedAndBlueInTurn() {
  bool sawRed = false;
  bool sawBlue = false;
  // Look often: a frame that is waited for would always come at the same point of the cycle.
  for (int i = 0; i < 400 && !(sawRed && sawBlue); ++i) {
    Sleep(20);
    const double v = redMinusBlue(Picture());
    sawRed = sawRed || v > 100;
    sawBlue = sawBlue || v < -100;
  }
  EXPECT_TRUE(sawRed);
  EXPECT_TRUE(sawBlue);
}

bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class SimcamSources : public SimcamTest {};

TEST_F(SimcamSources, AJpegFileIsThePicture) {
  if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  const auto path = device().root() / "red.jpg";
  ASSERT_EQ(std::system(("convert -size 320x240 xc:'rgb(220,30,30)' '" + path.string() + "'").c_str()), 0);
  setCamera("source", path.string());
  openCamera();
  beginPreview();
  ASSERT_TRUE(waitFrames(3));
  EXPECT_GT(redMinusBlue(Picture()), 100);
}

TEST_F(SimcamSources, AFolderPlaysEachOfItsPictures) {
  const auto folder = device().root() / "frames";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(TestImage(64, 48, [](int, int) { return Rgb8{220, 30, 30}; }).save(folder / "a.png"));
  ASSERT_TRUE(TestImage(64, 48, [](int, int) { return Rgb8{30, 30, 220}; }).save(folder / "b.png"));
  std::ofstream(folder / "notes.txt") << "not a picture";
  setCamera("source", folder.string());
  setCamera("fps", "10");  // each picture stays 100 ms
  openCamera();
  beginPreview();
  ExpectRedAndBlueInTurn();
}

TEST_F(SimcamSources, AVideoFilePlaysAtItsOwnPace) {
  if (!haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // Half a second of red, then half a second of blue, looping.
  const auto path = device().root() / "clip.mkv";
  const std::string make =
      "ffmpeg -loglevel error -y -f lavfi -i color=c=0xDC1E1E:s=320x240:r=10:d=0.5 "
      "-f lavfi -i color=c=0x1E1EDC:s=320x240:r=10:d=0.5 "
      "-filter_complex '[0:v][1:v]concat=n=2:v=1[v]' -map '[v]' -c:v mjpeg -q:v 2 '" +
      path.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  setCamera("source", path.string());
  openCamera();
  beginPreview();
  ExpectRedAndBlueInTurn();
}

TEST_F(SimcamSources, AnUnusableSourceFallsBackToTheScene) {
  const auto broken = device().root() / "broken.png";
  std::ofstream(broken) << "\x89PNG but not really";
  const auto notVideo = device().root() / "noise.bin";
  std::ofstream(notVideo) << std::string(5000, '\x5A');
  const std::string cases[] = {broken.string(), notVideo.string(), (device().root() / "missing.jpg").string(),
                               "\\My Documents\\..\\..\\etc\\passwd", "\\No Such Folder\\x.png"};
  for (const std::string& source : cases) {
    SCOPED_TRACE(source);
    setCamera("source", source);
    openCamera();
    beginPreview();
    ASSERT_TRUE(waitFrames(2));
    // The scene's sky and ground: a picture with clearly more than one colour.
    const Picture p;
    EXPECT_GT(
        std::fabs(p.meanLuma(0, 0, 120, kDisplayHeight) - p.meanLuma(120, 0, kDisplayWidth, kDisplayHeight)),
        10);
    ASSERT_TRUE(d().end());
    ASSERT_TRUE(d().deinit());
  }
}

// A webcam that is not there (or a node that is not a capture device) leaves the scene, and the
// trace says why.
TEST_F(SimcamSources, AMissingWebcamFallsBackToTheScene) {
  const auto notADevice = device().root() / "video0";
  std::ofstream(notADevice) << "not a device";
  const std::pair<std::string, std::string> cases[] = {
      {"v4l2:/dev/video-none-such", "no such video device"},
      {"v4l2:" + notADevice.string(), ""},
  };
  for (const auto& [source, reason] : cases) {
    SCOPED_TRACE(source);
    setCamera("source", source);
    openCamera();
    beginPreview();
    ASSERT_TRUE(waitFrames(2));
    const Picture p;
    EXPECT_GT(
        std::fabs(p.meanLuma(0, 0, 120, kDisplayHeight) - p.meanLuma(120, 0, kDisplayWidth, kDisplayHeight)),
        10);
    ASSERT_TRUE(d().end());
    ASSERT_TRUE(d().deinit());
    std::ifstream trace(device().root() / "trace.log");
    const std::string log((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("camera source " + source + ": " + reason), std::string::npos) << log;
  }
}

TEST_F(SimcamSources, ADevicePathNamesAFileOfTheDevice) {
  const auto folder = device().fs() / "My Documents";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(TestImage(64, 48, [](int, int) { return Rgb8{30, 30, 220}; }).save(folder / "Blue.png"));
  setCamera("source", "\\my documents\\blue.png");
  openCamera();
  beginPreview();
  ASSERT_TRUE(waitFrames(3));
  EXPECT_LT(redMinusBlue(Picture()), -100);
}

}  // namespace
}  // namespace simcam_test

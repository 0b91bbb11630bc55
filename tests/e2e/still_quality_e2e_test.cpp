// What a photo is made of, read back by tools that share no code with the writer: every capture
// size decodes at its own pixel size with a valid EXIF segment, and every quality letter gives its
// own JPEG quality, the file sizes rising with it on one unchanging scene.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/stored_preferences.h"

namespace {

using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr const char* kPhotoProfile = "HKLM\\SOFTWARE\\Tarsk\\Camera\\P1";

// The newest JPEG file below root (the one the last shot wrote).
std::optional<fs::path> NewestPicture(const fs::path& root) {
  std::optional<fs::path> newest;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".jpg") continue;
    if (!newest || entry.path().filename() > newest->filename()) newest = entry.path();
  }
  return newest;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

class StillPictureE2e : public E2eTest {
 protected:
  // One session: start, one shot, close; the picture it wrote.
  std::optional<fs::path> ShootOnce(const std::vector<std::string>& args = {}) {
    ChildProcess& camera = StartCamera(args);
    EXPECT_TRUE(WaitForMainWindow()) << camera.output();
    EXPECT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
    EXPECT_EQ(Device({"key", "camera"}).exitCode, 0);
    EXPECT_EQ(Device({"idle", "--timeout", "40000"}).exitCode, 0) << Trace();
    EXPECT_EQ(Device({"close"}).exitCode, 0);
    EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
    return NewestPicture(m_dir / "fs");
  }
  // The photo profile's capture size on the main camera, read by the program at its next start.
  void UseCaptureSize(int code) {
    ASSERT_EQ(Registry({"set", kPhotoProfile, "MainCamCaptSize", "dword", std::to_string(code)}), 0);
  }
  // A still scene with detail everywhere, the same for every shot of the test.
  void UsePictureSource() {
    const fs::path source = m_dir / "scene.png";
    ASSERT_EQ(RunProcess("/usr/bin/convert",
                         {"-seed", "7", "-size", "1024x768", "plasma:fractal", source.string()}, {})
                  .exitCode,
              0);
    m_env["CAMERA_CAMERA_SOURCE"] = source.string();
  }
};

// ---- Capture sizes ----

struct SizeCase {
  int code;
  int width;
  int height;
  // Codes the profile table cannot hold come only from the command line, for one run.
  bool commandLine = false;
};

std::ostream& operator<<(std::ostream& os, const SizeCase& c) {
  return os << "code " << c.code << " (" << c.width << "x" << c.height << ")";
}

class StillSizeE2e : public StillPictureE2e, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StillSizeE2e, ThePhotoDecodesAtItsSizeWithAValidExifSegment) {
  const SizeCase& c = GetParam();
  std::vector<std::string> args;
  if (c.commandLine) {
    args.push_back("/r" + std::to_string(c.code));
  } else {
    ASSERT_NO_FATAL_FAILURE(UseCaptureSize(c.code));
  }
  const std::optional<fs::path> picture = ShootOnce(args);
  ASSERT_TRUE(picture) << Trace();
  const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);

  const ProcessResult decoded =
      RunProcess("/usr/bin/identify", {"-format", "%m %w %h", picture->string()}, {});
  EXPECT_EQ(decoded.output, "JPEG " + size);
  const ProcessResult probed = RunProcess(
      "/usr/bin/ffprobe",
      {"-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", picture->string()}, {});
  EXPECT_EQ(probed.output, std::to_string(c.width) + "," + std::to_string(c.height) + "\n");

  // Nothing but the verdict: any warning or error line fails.
  const ProcessResult validate =
      RunProcess("/usr/bin/exiftool", {"-validate", "-warning", "-error", "-a", picture->string()}, {});
  EXPECT_EQ(Lines(validate.output), std::vector<std::string>{"Validate                        : OK"})
      << validate.output;
  // The EXIF picture dimensions are those of the picture as encoded.
  const ProcessResult dimensions =
      RunProcess("/usr/bin/exiftool", {"-s3", "-ExifImageWidth", "-ExifImageHeight", picture->string()}, {});
  EXPECT_EQ(dimensions.output, std::to_string(c.width) + "\n" + std::to_string(c.height) + "\n");

  // Large pictures carry a JPEG thumbnail in IFD1; the others have no IFD1.
  const fs::path thumbnail = m_dir / "thumbnail.jpg";
  const ProcessResult extracted =
      RunProcess("/bin/sh",
                 {"-c", "exec /usr/bin/exiftool -b -ThumbnailImage \"$0\" > \"$1\"", picture->string(),
                  thumbnail.string()},
                 {});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
  std::error_code ec;
  const auto thumbBytes = fs::file_size(thumbnail, ec);
  if (c.code >= 128) {
    const ProcessResult thumb = RunProcess("/usr/bin/identify", {"-format", "%m %w", thumbnail.string()}, {});
    EXPECT_EQ(thumb.output.rfind("JPEG ", 0), 0u) << thumb.output;
    EXPECT_GT(thumbBytes, 0u);
  } else {
    EXPECT_EQ(thumbBytes, 0u);
    const ProcessResult ifd1 = RunProcess("/usr/bin/exiftool", {"-s", "-IFD1:all", picture->string()}, {});
    EXPECT_EQ(ifd1.output, "") << ifd1.output;
  }
}

INSTANTIATE_TEST_SUITE_P(CaptureSizes, StillSizeE2e,
                         ::testing::Values(SizeCase{4, 160, 120}, SizeCase{8, 176, 144, true},
                                           SizeCase{16, 320, 240}, SizeCase{32, 352, 288, true},
                                           SizeCase{64, 640, 480}, SizeCase{128, 1280, 960},
                                           SizeCase{512, 1600, 1200}, SizeCase{1024, 2048, 1536}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return "Code" + std::to_string(info.param.code);
                         });

// ---- Quality letters ----

struct EncoderCase {
  int code;
  const char* encoder;  // the frame format the save step hands to the encoder, as it traces it
};

std::ostream& operator<<(std::ostream& os, const EncoderCase& c) {
  return os << "code " << c.code << ", format " << c.encoder;
}

class StillQualityE2e : public StillPictureE2e, public ::testing::WithParamInterface<EncoderCase> {};

// Runs on one device: the first start takes the quality from the device configuration (it is read
// on the first run only); later ones from the stored block, as a session that changed it leaves it.
TEST_P(StillQualityE2e, EveryLetterGivesItsQualityAndALargerFile) {
  ASSERT_NO_FATAL_FAILURE(UsePictureSource());
  ASSERT_NO_FATAL_FAILURE(UseCaptureSize(GetParam().code));
  // 3 is the device configuration's choice for the basic quality 'A'.
  ASSERT_EQ(Registry({"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\Image", "JPEGQuality", "dword", "3"}), 0);

  struct Letter {
    char letter;
    int quality;
  };
  constexpr Letter kLetters[] = {{'A', 65}, {'K', 75}, {'U', 85}, {'Z', 90}};
  std::vector<uintmax_t> sizes;
  for (const Letter& choice : kLetters) {
    SCOPED_TRACE(std::string("quality ") + choice.letter);
    if (choice.letter != 'A') {
      std::optional<StoredPreferences> block = StoredPreferences::Read(Program("camera-registry"), m_env);
      ASSERT_TRUE(block);
      block->SetJpegQuality(choice.letter);
      ASSERT_TRUE(block->Write(Program("camera-registry"), m_env));
    }
    const std::optional<fs::path> picture = ShootOnce();
    ASSERT_TRUE(picture) << Trace();
    ASSERT_EQ(picture->filename().string(), "IMAGE_00" + std::to_string(sizes.size() + 1) + ".jpg");
    // ImageMagick estimates the quality from the quantisation tables.
    const ProcessResult decoded = RunProcess("/usr/bin/identify", {"-format", "%Q", picture->string()}, {});
    EXPECT_EQ(decoded.output, std::to_string(choice.quality));
    sizes.push_back(fs::file_size(*picture));
    // The program kept the letter it used.
    const std::optional<StoredPreferences> block = StoredPreferences::Read(Program("camera-registry"), m_env);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->JpegQuality(), choice.letter);
  }
  for (size_t i = 1; i < sizes.size(); ++i)
    EXPECT_LT(sizes[i - 1], sizes[i]) << kLetters[i - 1].letter << " against " << kLetters[i].letter;
  // Every shot went through the encoder this size is meant for.
  const std::string encoderLine = std::string("[Camera-AP] : Encode format : ") + GetParam().encoder + "\n";
  const std::string trace = Trace();
  int shots = 0;
  for (size_t at = trace.find(encoderLine); at != std::string::npos; at = trace.find(encoderLine, at + 1))
    ++shots;
  EXPECT_EQ(shots, 4) << trace;
}

// The driver encodes its own frames at the size it delivered them; 160 x 120 is converted to planar
// and encoded by the program.
INSTANTIATE_TEST_SUITE_P(CaptureSizes, StillQualityE2e,
                         ::testing::Values(EncoderCase{4, "131073"}, EncoderCase{64, "65537"},
                                           EncoderCase{1024, "65537"}),
                         [](const ::testing::TestParamInfo<EncoderCase>& info) {
                           return "Code" + std::to_string(info.param.code);
                         });

}  // namespace

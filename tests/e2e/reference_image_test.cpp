// The reference-picture check itself: what counts as different, what a failure leaves behind and
// says, and that only the explicit switch rewrites a reference.
#include "support/reference_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;

// Checks the picture comparison at two levels: CompareImages on pictures in memory, and
// MatchesReference on PNG files, with its messages, the pictures it leaves on failure and its
// update mode. Solid builds one-colour pictures with three bytes per pixel, so a test knows each
// expected value and changes only the pixels it names. The fixture gives each test its own
// temporary folder and starts it with CAMERA_UPDATE_REFERENCES unset. The tests that compare files
// depend on the order of their calls, since each call may leave or remove files that the next one
// checks.
RgbImage Solid(int nWidth, int nHeight, uint8_t r, uint8_t g, uint8_t b) {
  RgbImage image{nWidth, nHeight, {}};
  for (int i = 0; i < nWidth * nHeight; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
  return image;
}

class ReferenceImage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random numbers in the name keep test processes running at the same time out of each
    // other's folder.
    m_dir = fs::temp_directory_path() / ("camera-reference-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(m_dir);
    // The switch of the whole run comes back for the scenario tests of the same process.
    if (const char* value = std::getenv("CAMERA_UPDATE_REFERENCES")) m_update = value;
    unsetenv("CAMERA_UPDATE_REFERENCES");
  }
  void TearDown() override {
    if (m_update) {
      setenv("CAMERA_UPDATE_REFERENCES", m_update->c_str(), 1);
    } else {
      // Needed when a test stops at a failed ASSERT after its setenv: otherwise the switch would
      // stay on for later tests in the process.
      unsetenv("CAMERA_UPDATE_REFERENCES");
    }
    // With an error code, a failed removal doesn't throw out of the teardown.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // Uses EXPECT because ASSERT can't be used in a function that returns a value; the path comes
  // back even when writing failed.
  fs::path Write(const std::string& name, const RgbImage& image) {
    std::string error;
    EXPECT_TRUE(WritePngImage(m_dir / name, image, &error)) << error;
    return m_dir / name;
  }
  fs::path m_dir;
  // Empty when the variable was not set at all, which differs from being set to an empty string.
  std::optional<std::string> m_update;
};

TEST_F(ReferenceImage, CountsPixelsBeyondTheChannelToleranceAndNamesTheFirst) {
  const RgbImage base = Solid(20, 10, 100, 100, 100);
  struct Case {
    const char* what;
    int x;
    int y;
    int channel;  // 0..2
    int delta;
    long nDiffering;
  };
  // The deltas sit on both sides of the tolerance of 8: a delta of 8 still counts as equal, 9
  // counts as different, and -40 turns 100 into 60 to show that the sign doesn't matter.
  const Case kCases[] = {
      {"the same", 0, 0, 0, 0, 0},
      {"one step of the display is the same", 3, 4, 1, 8, 0},
      {"beyond the step differs", 7, 2, 2, 9, 1},
      {"darker differs too", 19, 9, 0, -40, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RgbImage actual = base;
    actual.At(c.x, c.y)[c.channel] = static_cast<uint8_t>(100 + c.delta);
    // The modulo picks another channel than the one under test, so channel 2 wraps to 0. The value
    // is 3 off the base.
    actual.At(c.x, c.y)[(c.channel + 1) % 3] = 103;  // within the tolerance everywhere
    const ImageComparison r = CompareImages(base, actual, 8);
    EXPECT_TRUE(r.bSameSize);
    EXPECT_EQ(r.nPixels, 200);
    EXPECT_EQ(r.nDiffering, c.nDiffering);
    // The largest delta includes differences within the tolerance: the first case reports 3
    // although no pixel counts as different.
    EXPECT_EQ(r.nMaxDelta, std::max(std::abs(c.delta), 3));
    if (c.nDiffering) {
      EXPECT_EQ(r.nFirstX, c.x);
      EXPECT_EQ(r.nFirstY, c.y);
    }
    EXPECT_EQ(r.Within({.nChannel = 8, .dShare = 0.0}), c.nDiffering == 0);
    // 1 / 200 is exactly 0.005, so the share limit is inclusive.
    EXPECT_TRUE(r.Within({.nChannel = 8, .dShare = 0.005})) << "one pixel of 200 is within 0.5 %";
  }
  // 10 x 20 has the same 200 pixels and colour as 20 x 10, so only the dimensions can tell them
  // apart, and even the widest tolerance must not accept that.
  const ImageComparison resized = CompareImages(base, Solid(10, 20, 100, 100, 100), 8);
  EXPECT_FALSE(resized.bSameSize);
  EXPECT_FALSE(resized.Within({.nChannel = 255, .dShare = 1.0}));
}

TEST_F(ReferenceImage, AMismatchKeepsThePictureAndADiffAndSaysWhere) {
  const fs::path reference = Write("screen.png", Solid(8, 6, 10, 20, 30));
  RgbImage changed = Solid(8, 6, 10, 20, 30);
  // The two changes show the scan order: (5, 1) is reported first because its row comes first,
  // although (2, 4) lies further left.
  changed.At(5, 1)[0] = 200;
  changed.At(2, 4)[2] = 0;
  const fs::path actual = Write("actual.png", changed);
  const fs::path failures = m_dir / "failures";

  const auto result = MatchesReference(actual, reference, failures, {.nChannel = 8, .dShare = 0.0});
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("2 of 48 pixels"), std::string::npos) << message;
  EXPECT_NE(message.find("(5, 1): expected rgb(10,20,30), actual rgb(200,20,30)"), std::string::npos)
      << message;
  // The kept files take their names from the reference, screen.png, not from actual.png.
  EXPECT_NE(message.find((failures / "screen.actual.png").string()), std::string::npos) << message;
  EXPECT_NE(message.find((failures / "screen.diff.png").string()), std::string::npos) << message;
  EXPECT_NE(message.find("CAMERA_UPDATE_REFERENCES=1"), std::string::npos) << message;

  RgbImage kept;
  RgbImage diff;
  ASSERT_TRUE(ReadPngImage(failures / "screen.actual.png", kept, nullptr));
  EXPECT_EQ(kept.rgb, changed.rgb);
  ASSERT_TRUE(ReadPngImage(failures / "screen.diff.png", diff, nullptr));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = diff.At(x, y);
      // Pure red must mark the differing pixels and no others.
      const bool bRed = p[0] == 255 && p[1] == 0 && p[2] == 0;
      EXPECT_EQ(bRed, (x == 5 && y == 1) || (x == 2 && y == 4)) << x << "," << y;
    }
  }

  // Within the allowed share it passes, and the pictures of the failed run go.
  EXPECT_TRUE(MatchesReference(actual, reference, failures, {.nChannel = 8, .dShare = 0.05}));
  // 2 of 48 pixels is about 0.042, below the allowed 0.05.
  EXPECT_FALSE(fs::exists(failures / "screen.actual.png"));
  EXPECT_FALSE(fs::exists(failures / "screen.diff.png"));
  RgbImage unchanged;
  ASSERT_TRUE(ReadPngImage(reference, unchanged, nullptr));
  EXPECT_EQ(unchanged.rgb, Solid(8, 6, 10, 20, 30).rgb) << "a comparison never writes the reference";
}

TEST_F(ReferenceImage, AMissingReferenceFailsUntilTheSwitchCreatesIt) {
  const fs::path actual = Write("actual.png", Solid(4, 4, 1, 2, 3));
  // These folders don't exist yet, so the update has to create them along with the file.
  const fs::path reference = m_dir / "references" / "scenario" / "screen.png";
  const fs::path failures = m_dir / "failures";

  const auto missing = MatchesReference(actual, reference, failures, {});
  ASSERT_FALSE(missing);
  const std::string message = missing.message();
  EXPECT_NE(message.find("no reference picture " + reference.string()), std::string::npos) << message;
  EXPECT_NE(message.find("CAMERA_UPDATE_REFERENCES=1"), std::string::npos) << message;
  EXPECT_TRUE(fs::exists(failures / "screen.actual.png"));
  EXPECT_FALSE(fs::exists(reference));

  setenv("CAMERA_UPDATE_REFERENCES", "yes", 1);
  EXPECT_FALSE(MatchesReference(actual, reference, failures, {})) << "only 1 switches updates on";
  setenv("CAMERA_UPDATE_REFERENCES", "1", 1);
  EXPECT_TRUE(MatchesReference(actual, reference, failures, {}));
  RgbImage written;
  ASSERT_TRUE(ReadPngImage(reference, written, nullptr));
  EXPECT_EQ(written.rgb, Solid(4, 4, 1, 2, 3).rgb);
  // The failed calls above left this picture; a successful update clears it too.
  EXPECT_FALSE(fs::exists(failures / "screen.actual.png"));

  // An existing reference is rewritten as well, whatever it held.
  const fs::path other = Write("other.png", Solid(4, 4, 90, 90, 90));
  EXPECT_TRUE(MatchesReference(other, reference, failures, {}));
  unsetenv("CAMERA_UPDATE_REFERENCES");
  // With the switch off again this is a real comparison, which proves that the reference now holds
  // the second picture; the first one therefore no longer matches.
  EXPECT_TRUE(MatchesReference(other, reference, failures, {}));
  EXPECT_FALSE(MatchesReference(actual, reference, failures, {}));
}

TEST_F(ReferenceImage, APictureThatIsNoPngIsReported) {
  std::string error;
  RgbImage image;
  EXPECT_FALSE(ReadPngImage(m_dir / "none.png", image, &error));
  EXPECT_NE(error.find("none.png"), std::string::npos) << error;
  const fs::path reference = Write("screen.png", Solid(2, 2, 0, 0, 0));
  // The reference exists here, so the failure comes from the unreadable actual picture.
  EXPECT_FALSE(MatchesReference(m_dir / "none.png", reference, m_dir / "failures", {}));
}

}  // namespace

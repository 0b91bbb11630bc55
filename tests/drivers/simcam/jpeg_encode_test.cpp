// Camera_EncodeJPEG on the frames of a shot: the picture as decoded by an independent decoder in
// every orientation, the driver's EXIF segment as exiftool reads it, and the records it refuses.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simcam_fixture.h"

namespace simcam_test {
namespace {

// Written by the frame callback while shoot polls them, hence atomic. They are globals because the
// callback has no argument that could lead it to the fixture.
std::atomic<LPBYTE> s_lastFrame{nullptr};
std::atomic<int> s_frames{0};

// Stores the pointer before raising the count, so a reader that sees a count of 2 finds the second
// frame's pointer or a newer one. Only the address is kept; the pixels stay in the driver's
// memory.
void keepFrame(LPBYTE frame, DWORD, DWORD) {
  s_lastFrame = frame;
  s_frames++;
}

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> grey;
  // x1 and y1 are exclusive. The rectangle must lie inside the picture and must not be empty,
  // because its area is the divisor and the indexes are not checked.
  double mean(int x0, int y0, int x1, int y1) const {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += grey[static_cast<size_t>(y) * width + x];
    return sum / ((x1 - x0) * (y1 - y0));
  }
};

bool decode(const uint8_t* data, size_t size, Decoded& out) {
  // The deleter frees the decompressor on every return path, and unique_ptr does not call it for a
  // null handle.
  std::unique_ptr<void, int (*)(tjhandle)> h(tjInitDecompress(), tjDestroy);
  int subsamp = 0;
  int colorspace = 0;
  if (!h || tjDecompressHeader3(h.get(), data, size, &out.width, &out.height, &subsamp, &colorspace) != 0) return false;
  // The header has to be read first, since it gives the size of this buffer: one byte for each
  // pixel, rows without padding, as the pitch out.width below tells the decoder.
  out.grey.resize(static_cast<size_t>(out.width) * out.height);
  return tjDecompress2(h.get(), data, size, out.grey.data(), out.width, 0, out.height, TJPF_GRAY, 0) == 0;
}

// Returns what the command writes to standard output. A command that cannot be started gives an
// empty string, and the exit status is dropped, so callers add 2>&1 to get error text into the
// result.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool haveExiftool() {
  return std::system("exiftool -ver > /dev/null 2>&1") == 0;
}

class SimcamJpeg : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    // The globals outlive a test. A count left at 2 or more would end the wait in shoot at once,
    // with a pointer from an earlier shot.
    s_frames = 0;
    s_lastFrame = nullptr;
    // Bright left half, dark right half; the top-left quarter is brighter still (the orientation).
    useImage(TestImage(320, 240, [](int x, int y) {
      // 80 x 60 is a quarter of each side, so the corner of an eighth of each side that the
      // orientation test samples lies well inside it, even after scaling and turning.
      if (x < 80 && y < 60) return Rgb8{255, 255, 255};
      return x < 160 ? Rgb8{170, 170, 170} : Rgb8{20, 20, 20};
    }));
    openCamera();
  }

  // Takes a shot of w x h and returns its second frame.
  LPBYTE shoot(LONG w, LONG h) {
    // Turns the preview record into a still one: the frames go to keepFrame instead of the
    // display. The encode edges are inclusive, so a width of 640 becomes a right edge of 639. A
    // test that shoots twice must set s_frames back to 0 in between.
    CameraBeginParams p = previewParams();
    p.bySessionKind = CAMERA_SESSION_STILL;
    p.bDriverDraws = 0;
    p.byEncodeKind = CAMERA_ENCODE_STILL;
    p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(keepFrame);
    p.nEncodeRight = w - 1;
    p.nEncodeBottom = h - 1;
    if (!d().begin(&p)) return nullptr;
    // Polls for at most 2000 turns of 5 ms, about ten seconds, so a driver that sends no frames
    // fails the test instead of hanging it.
    for (int i = 0; i < 2000 && s_frames < 2; ++i) Sleep(5);
    d().end();
    // More frames can arrive before the session ends, so the count may be above 2, and the pointer
    // is that of the latest one. It stays good for encoding after Camera_End, until the next
    // Camera_Begin.
    return s_frames >= 2 ? s_lastFrame.load() : nullptr;
  }

  // Builds a record that asks for the whole frame. Every record points at the same m_outBytes, so
  // each encode overwrites the size of the one before. pOutput starts as null through the value
  // initialisation.
  EncodeJpegParams params(LPBYTE frame, DWORD w, DWORD h, DWORD flags, DWORD pw, DWORD ph, BYTE quality = 'U') {
    EncodeJpegParams e{};
    e.cbSize = sizeof e;
    e.dwFlags = flags;
    e.pSource = frame;
    e.nSourceWidth = w;
    e.nSourceHeight = h;
    e.nPictureWidth = pw;
    e.nPictureHeight = ph;
    e.chQuality = quality;
    e.pnOutputSize = &m_outBytes;
    return e;
  }

  std::string saveJpeg(const EncodeJpegParams& e, const std::string& name) {
    const auto path = device().root() / name;
    // Needs a record whose encode succeeded, as it reads both output pointers. The temporary
    // stream closes at the end of this statement, so the file is complete before exiftool opens
    // it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(e.pOutput), *e.pnOutputSize);
    return path.string();
  }

  // A member and not a local of params, because the returned records keep its address.
  DWORD m_outBytes = 0;
};

TEST_F(SimcamJpeg, EncodesEveryOrientationUpright) {
  LPBYTE frame = shoot(640, 480);
  ASSERT_NE(frame, nullptr);
  // Where the bright quarter ends up: left/top = true means the left or top half.
  const struct {
    const char* name;
    DWORD flags;
    int width;
    int height;
    bool markLeft;
    bool markTop;
  } cases[] = {
      {"normal", CAMERA_JPEG_FLAG_NORMAL, 640, 480, true, true},
      {"normal, scaled down", CAMERA_JPEG_FLAG_NORMAL, 320, 240, true, true},
      {"upside down", CAMERA_JPEG_FLAG_ROTATED, 640, 480, false, false},
      {"portrait (a quarter clockwise)", 0x2002, 480, 640, false, true},
      {"portrait the other way", 0x4002, 480, 640, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The source stays 640 x 480 in every row and only the picture size varies: the quarter turns
    // ask for 480 x 640, the scaled row for 320 x 240.
    EncodeJpegParams e = params(frame, 640, 480, c.flags, static_cast<DWORD>(c.width), static_cast<DWORD>(c.height));
    ASSERT_TRUE(d().encodeJpeg(&e));
    ASSERT_NE(e.pOutput, nullptr);
    ASSERT_GT(m_outBytes, 1000u);
    // Start-of-image, then the EXIF segment at once.
    EXPECT_EQ(e.pOutput[0], 0xFF);
    EXPECT_EQ(e.pOutput[1], 0xD8);
    EXPECT_EQ(e.pOutput[2], 0xFF);
    EXPECT_EQ(e.pOutput[3], 0xE1);
    // The text begins at byte 6, after two bytes each for the start marker, the segment marker and
    // the segment length. memcmp is used because the last two of the six bytes are zeros.
    EXPECT_EQ(std::memcmp(e.pOutput + 6, "Exif\0\0", 6), 0);
    Decoded pic;
    ASSERT_TRUE(decode(e.pOutput, m_outBytes, pic));
    EXPECT_EQ(pic.width, c.width);
    EXPECT_EQ(pic.height, c.height);
    // The brightest quarter of the four corner regions is the mark's.
    const int w8 = pic.width / 8;
    const int h8 = pic.height / 8;
    // Picks the corner where the mark should be. Upside down at 640 x 480, the regions are 80 x 60
    // and this one starts at 560, 420.
    const int x0 = c.markLeft ? 0 : pic.width - w8;
    const int y0 = c.markTop ? 0 : pic.height - h8;
    const double mark = pic.mean(x0, y0, x0 + w8, y0 + h8);
    // The mark is drawn at 255 and the next brightest area at 170, so 215 tells them apart.
    EXPECT_GT(mark, 215) << "orientation mark";
    const int ox = c.markLeft ? pic.width - w8 : 0;
    const int oy = c.markTop ? pic.height - h8 : 0;
    // The diagonal corner lies in the half drawn at 20 in every orientation, which puts it well
    // under 100.
    EXPECT_LT(pic.mean(ox, oy, ox + w8, oy + h8), 100) << "opposite corner";
  }
}

// Colour halves, for the chroma the encoder splits out of the frame's pairs.
class SimcamJpegColour : public SimcamJpeg {
 protected:
  // Calls SimcamTest::SetUp and not SimcamJpeg's, which would load the grey orientation picture
  // and open the camera with it. The resets therefore have to be repeated here.
  void SetUp() override {
    SimcamTest::SetUp();
    s_frames = 0;
    s_lastFrame = nullptr;
    useImage(TestImage(320, 240, [](int x, int) { return x < 160 ? Rgb8{200, 40, 40} : Rgb8{40, 60, 200}; }));
    openCamera();
  }
};

// The frame is encoded where it lies: sides that are no multiple of the codec's 16-pixel blocks
// take their last column and row again, and the pairs (V first) give red and blue their places.
TEST_F(SimcamJpegColour, EncodesTheFrameInPlaceAtAnySize) {
  // 640 x 480 is exactly 40 by 30 blocks of 16. 200 x 150 leaves 8 columns and 6 rows over, which
  // brings the repeated edges into play.
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{200, 150}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // The second round would otherwise find the count of the first and take its old pointer.
    s_frames = 0;
    LPBYTE frame = shoot(w, h);
    ASSERT_NE(frame, nullptr);
    EncodeJpegParams e = params(frame, static_cast<DWORD>(w), static_cast<DWORD>(h), CAMERA_JPEG_FLAG_NORMAL,
                                static_cast<DWORD>(w), static_cast<DWORD>(h));
    ASSERT_TRUE(d().encodeJpeg(&e));
    // Decoded here in RGB, since decode() yields grey only and would hide swapped chroma.
    std::unique_ptr<void, int (*)(tjhandle)> dec(tjInitDecompress(), tjDestroy);
    int dw = 0, dh = 0, subsamp = 0, colorspace = 0;
    ASSERT_EQ(tjDecompressHeader3(dec.get(), e.pOutput, m_outBytes, &dw, &dh, &subsamp, &colorspace), 0);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    ASSERT_EQ(tjDecompress2(dec.get(), e.pOutput, m_outBytes, rgb.data(), w, 0, h, TJPF_RGB, 0), 0);
    // The corners, the last column and the last row included.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{2, h - 1}, std::pair{w - 1, 2}, std::pair{w - 1, h - 1}}) {
      // Three bytes for each pixel: at 200 x 150 the corner 199, 149 is pixel 29999, at byte 89997
      // of 90000.
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      const bool red = x < w / 2;
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // The sensor's own picture settings shift the colours; which one leads does not change.
      const int lead = red ? p[0] - p[2] : p[2] - p[0];
      // Both halves are drawn with a lead of 160. If the two chroma values changed places, the
      // lead would turn negative, while the sensor's settings only shrink or stretch it.
      EXPECT_GT(lead, 80) << "rgb " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]};
    }
  }
}

TEST_F(SimcamJpeg, WritesItsOwnExifFromTheKeptInformation) {
  if (!haveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  // The system's GPS position record: version, size and valid fields, UTC time at 16, latitude at
  // 32, longitude at 40.
  alignas(8) uint8_t gps[376] = {};
  const uint32_t head[3] = {1, 344, 0x7};
  std::memcpy(gps, head, sizeof head);
  const SYSTEMTIME utc{.wYear = 2008, .wMonth = 3, .wDayOfWeek = 5, .wDay = 28, .wHour = 10, .wMinute = 20,
                       .wSecond = 30, .wMilliseconds = 0};
  const double latitude = -33.8568;
  const double longitude = 151.2153;
  std::memcpy(gps + 16, &utc, sizeof utc);
  std::memcpy(gps + 32, &latitude, sizeof latitude);
  std::memcpy(gps + 40, &longitude, sizeof longitude);
  ExifInfoParams info{};
  info.cbSize = sizeof info;
  info.bFlashFired = 1;
  // The fields were copied in by offset, and the alignment of the array suits the doubles read
  // through this pointer.
  info.pGpsPosition = reinterpret_cast<const GPS_POSITION*>(gps);
  std::u16string owner = u"Ann Owner";
  // Copies the nine characters without a terminator; the zeros of the value-initialised record end
  // the string.
  std::copy(owner.begin(), owner.end(), info.szOwner);
  info.bLargePicture = 1;
  ASSERT_TRUE(d().exifInfo(&info));
  // The record is kept: what the caller does with it afterwards does not matter.
  std::memset(gps, 0xFF, sizeof gps);
  info.szOwner[0] = u'X';

  LPBYTE frame = shoot(1280, 960);
  ASSERT_NE(frame, nullptr);
  EncodeJpegParams e = params(frame, 1280, 960, CAMERA_JPEG_FLAG_NORMAL, 1280, 960, 'Z');
  ASSERT_TRUE(d().encodeJpeg(&e));
  const std::string path = saveJpeg(e, "large.jpg");
  // Three -s options print bare values, one on each line in the order asked, and -n prints numbers
  // instead of words. The checks below go by line index, and a tag that is absent prints no line,
  // so it would shift all the later ones.
  const std::string tags = run("exiftool -s -s -s -n -Make -Artist -Flash -ExifImageWidth -ExifImageHeight "
                               "-GPSLatitudeRef -GPSLatitude -ThumbnailLength -ImageWidth -ImageHeight '" +
                               path + "' 2>&1");
  const std::vector<std::string> expected = {"TARSK", "Ann Owner", "1", "1280", "960", "S"};
  std::vector<std::string> lines;
  for (size_t at = 0, next; at < tags.size(); at = next + 1) {
    next = tags.find('\n', at);
    // The last line may lack its newline; it then runs to the end of the text, and the next step
    // ends the loop.
    if (next == std::string::npos) next = tags.size();
    lines.push_back(tags.substr(at, next - at));
  }
  ASSERT_GE(lines.size(), 10u) << tags;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << tags;
  // 0.8568 degrees are 51.408 minutes, and 0.408 minutes are 24.48 seconds, of which 24 are kept.
  // The sign is left out here because the reference S already checks the hemisphere.
  EXPECT_NEAR(std::abs(std::stod(lines[6])), 33.0 + 51.0 / 60 + 24.0 / 3600, 1e-6) << "whole degrees, minutes, seconds";
  EXPECT_GT(std::stoi(lines[7]), 0) << "a large picture carries a thumbnail";
  EXPECT_EQ(lines[8], "1280");
  EXPECT_EQ(lines[9], "960");

  // A small picture without flash, GPS or thumbnail after a new record.
  ExifInfoParams plain{};
  plain.cbSize = sizeof plain;
  ASSERT_TRUE(d().exifInfo(&plain));
  s_frames = 0;
  frame = shoot(640, 480);
  ASSERT_NE(frame, nullptr);
  e = params(frame, 640, 480, CAMERA_JPEG_FLAG_NORMAL, 640, 480, 'A');
  ASSERT_TRUE(d().encodeJpeg(&e));
  const std::string small = run("exiftool -s -s -s -n -Flash -GPSLatitudeRef -ThumbnailLength '" +
                                saveJpeg(e, "small.jpg") + "' 2>&1");
  // The missing GPS reference and thumbnail print nothing, so the flash value must be the entire
  // output. This also shows that the new record replaced the old one as a whole.
  EXPECT_EQ(small, "0\n") << small;
}

TEST_F(SimcamJpeg, RefusesRecordsItCannotTrust) {
  LPBYTE frame = shoot(320, 240);
  ASSERT_NE(frame, nullptr);
  // Exactly as large as a 320 x 240 frame with 12 bits for each pixel, 115200 bytes, so it can
  // only be told from a real frame by its address.
  std::vector<uint8_t> foreign(320 * 240 * 3 / 2, 0x80);
  const struct {
    const char* name;
    // The rows are plain function pointers, which cannot capture, so the foreign buffer comes in
    // as an argument.
    void (*change)(EncodeJpegParams&, LPBYTE foreign);
  } cases[] = {
      {"wrong record size", [](EncodeJpegParams& e, LPBYTE) { e.cbSize = 36; }},
      {"no output count", [](EncodeJpegParams& e, LPBYTE) { e.pnOutputSize = nullptr; }},
      {"memory that is not a frame of the shot", [](EncodeJpegParams& e, LPBYTE f) { e.pSource = f; }},
      {"a frame size the shot does not have", [](EncodeJpegParams& e, LPBYTE) { e.nSourceWidth = 640; }},
      {"unknown flags", [](EncodeJpegParams& e, LPBYTE) { e.dwFlags = 0x1234; }},
      {"quality 0", [](EncodeJpegParams& e, LPBYTE) { e.chQuality = 0; }},
      {"odd picture size", [](EncodeJpegParams& e, LPBYTE) { e.nPictureWidth = 321; }},
      {"picture too large", [](EncodeJpegParams& e, LPBYTE) { e.nPictureHeight = 0xFFFFFFFF; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeJpegParams e = params(frame, 320, 240, CAMERA_JPEG_FLAG_NORMAL, 320, 240);
    c.change(e, foreign.data());
    // A value other than 0, so that the zero checked below must have been written by the refusing
    // call.
    m_outBytes = 77;
    EXPECT_FALSE(d().encodeJpeg(&e));
    EXPECT_EQ(e.pOutput, nullptr);
    // The count can be checked only where the record still points at it and its size is valid,
    // since a record of the wrong size gives the driver no sure place to find the pointer.
    if (e.pnOutputSize != nullptr && e.cbSize == sizeof e) {
      EXPECT_EQ(m_outBytes, 0u);
    }
  }
  EXPECT_FALSE(d().encodeJpeg(nullptr));
  ExifInfoParams bad{};
  bad.cbSize = 100;
  EXPECT_FALSE(d().exifInfo(&bad));
  EXPECT_FALSE(d().exifInfo(nullptr));
  // After a new Camera_Begin the old frames are gone.
  CameraBeginParams preview = previewParams();
  ASSERT_TRUE(d().begin(&preview));
  // The same pointer and sizes as the valid records above; the new session is what makes the frame
  // stale.
  EncodeJpegParams stale = params(frame, 320, 240, CAMERA_JPEG_FLAG_NORMAL, 320, 240);
  EXPECT_FALSE(d().encodeJpeg(&stale));
}

}  // namespace
}  // namespace simcam_test

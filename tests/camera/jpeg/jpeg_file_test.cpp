// EncodePictureWithExif: the file image (start-of-image, EXIF segment, stream), its errors, the
// thumbnail, and the files read back by libjpeg-turbo and exiftool.
#include "camera/jpeg_exif.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "camera/jpeg_encoder.h"
#include "jpeg_test_support.h"
#include "support/temp_device.h"
#include "platform/camera_driver.h"
#include "support/process.h"

using namespace jpeg_test;

namespace {

// The third field of SYSTEMTIME is the day of the week and the fourth the day of the month: this
// is Saturday 31 January 2009, 14:05:09.
constexpr SYSTEMTIME kLocalTime{2009, 1, 6, 31, 14, 5, 9, 0};

ExifSettings Settings() {
  ExifSettings s;
  s.strMake = u"TARSK";
  s.strModel = u"Z1 Camera";
  s.strArtist = u"Alice";
  s.strExifVersion = u"0220";
  return s;
}

// The input holds raw pointers into the two vectors, so it is usable only while this object lives.
// Moving a Picture keeps the vectors' storage and the pointers valid, but a copy would still point
// into the original.
struct Picture {
  std::vector<uint8_t> frame;
  std::vector<uint8_t> thumbSource;
  JpegPictureInput input;
};

Picture MakePicture(int w, int h, int thumbW = 0, int thumbH = 0) {
  Picture p;
  p.frame = PlanarFrame(w, h);
  p.input.pFrame = p.frame.data();
  p.input.nFrameBytes = p.frame.size();
  p.input.nWidth = w;
  p.input.nHeight = h;
  p.input.dwFormat = CAMERA_FORMAT_YUV420_PLANAR;
  p.input.dwQualityBit = JPEG_QUALITY_FINE;
  // Without a thumbnail size the thumbnail fields keep their defaults, and the file is then
  // written without one.
  if (thumbW > 0) {
    p.thumbSource = PlanarFrame(thumbW, thumbH, 0);
    p.input.pThumbSrc = p.thumbSource.data();
    p.input.nThumbSrcBytes = p.thumbSource.size();
    p.input.nThumbWidth = thumbW;
    p.input.nThumbHeight = thumbH;
  }
  return p;
}

// The output is placed at the end of its allocation and pre-filled, so both an overrun and the
// bytes after the reported size can be seen.
struct Output {
  // A capacity of 6000 gives a buffer of 6064 bytes with the output at 64 to 6063, so the first
  // byte too many lies outside the allocation. Inside the initialisers the name capacity is the
  // parameter, which is why buffer can use it before the member is set.
  explicit Output(size_t capacity) : buffer(capacity + 64, 0xCC), capacity(capacity) {}
  uint8_t* data() { return buffer.data() + 64; }
  // Copies the first n output bytes; n must not exceed the capacity.
  std::vector<uint8_t> bytes(size_t n) const {
    return {buffer.begin() + 64, buffer.begin() + 64 + static_cast<long>(n)};
  }
  std::vector<uint8_t> buffer;
  size_t capacity;
};

// Encodes with the fixed settings and time and expects success. The room of 4 MiB is ample for the
// test pictures, so a failure here is not a matter of space.
std::vector<uint8_t> EncodeFile(Picture& p, size_t capacity = 4 << 20) {
  Output out(capacity);
  size_t n = 0;
  EXPECT_EQ(EncodePictureWithExif(p.input, Settings(), kLocalTime, out.data(), out.capacity, &n),
            JPEG_ENCODE_OK);
  return out.bytes(n);
}

// The APP1 segment behind the start-of-image.
std::span<const uint8_t> Segment(const std::vector<uint8_t>& file) {
  // The length field occupies bytes 4 and 5, so a shorter file has no segment to return.
  if (file.size() < 6) return {};
  // The length is stored high byte first and counts its own two bytes but not the marker in front.
  // Bytes 0x12 0x34 give 4660, and the span then covers 4662 bytes from offset 2.
  const size_t length = (static_cast<size_t>(file[4]) << 8) | file[5];
  // The minimum keeps the span inside a file that ends early. The span refers to the caller's
  // vector, which must outlive it.
  return std::span<const uint8_t>(file).subspan(2, std::min(file.size() - 2, length + 2));
}

}  // namespace

// Traces of refused encodes go to a fresh device of the test's own.
class JpegFileTest : public ::testing::Test {
 protected:
  TempDevice m_device;
};

TEST_F(JpegFileTest, FileHoldsExactlyTheBytesWritten) {
  Picture p = MakePicture(640, 480);
  Output out(4 << 20);
  size_t n = 0;
  ASSERT_EQ(EncodePictureWithExif(p.input, Settings(), kLocalTime, out.data(), out.capacity, &n),
            JPEG_ENCODE_OK);
  const auto file = out.bytes(n);
  ASSERT_GT(n, 100u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  ASSERT_EQ(file[2], 0xFF);
  ASSERT_EQ(file[3], 0xE1);
  // Two bytes of start-of-image and two of marker come before the length field: a length of 4096
  // puts the next marker at offset 4100.
  const size_t behindSegment = 4 + ((static_cast<size_t>(file[4]) << 8) | file[5]);
  // The stream's own start-of-image is gone; its next marker follows the segment at once.
  ASSERT_LT(behindSegment + 1, n);
  EXPECT_EQ(file[behindSegment], 0xFF);
  EXPECT_NE(file[behindSegment + 1], 0xD8);
  EXPECT_NE(file[behindSegment + 1], 0xE0);
  // The file ends with the end-of-image marker, and nothing behind the reported size was written.
  EXPECT_EQ(file[n - 2], 0xFF);
  EXPECT_EQ(file[n - 1], 0xD9);
  // Buffer offset 64 + n is the first byte behind the reported file, and it must still hold the
  // fill value.
  EXPECT_EQ(out.buffer[64 + n], 0xCC);

  const Decoded d = Decode(file);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 640);
  EXPECT_EQ(d.height, 480);

  ExifReader r(Segment(file));
  ASSERT_TRUE(r.ok());
  // Tag 0x8769 in the first directory points to the Exif directory. The tags read from it are the
  // picture's width (0xA002) and height (0xA003) and the flash state (0x9209).
  const auto exif = r.sub(*r.ifd0(), 0x8769);
  ASSERT_TRUE(exif);
  EXPECT_EQ(exif->find(0xA002)->field, 640u);
  EXPECT_EQ(exif->find(0xA003)->field, 480u);
  EXPECT_EQ(exif->find(0x9209)->field, 0u);
  EXPECT_EQ(r.ifd0()->next, 0u) << "no thumbnail without a thumbnail source";
}

TEST_F(JpegFileTest, ErrorsAreReported) {
  struct Case {
    const char* name;
    void (*change)(JpegPictureInput&);
    size_t capacity;
    bool nullOutput;
    int expected;
  };
  // The null pointers and the one-byte output, which could not even hold the start-of-image, are
  // bad arguments. Everything that only fails once the frame is to be encoded gives
  // JPEG_ENCODE_FAILED, including an output of 6000 bytes.
  const Case cases[] = {
      {"no frame", [](JpegPictureInput& in) { in.pFrame = nullptr; }, 1 << 20, false,
       JPEG_ENCODE_BAD_ARGUMENT},
      {"no output", [](JpegPictureInput&) {}, 1 << 20, true, JPEG_ENCODE_BAD_ARGUMENT},
      {"the driver's own format",
       [](JpegPictureInput& in) { in.dwFormat = CAMERA_FORMAT_YUV420_INTERLEAVED; }, 1 << 20, false,
       JPEG_ENCODE_FAILED},
      {"frame too short", [](JpegPictureInput& in) { in.nFrameBytes -= 1; }, 1 << 20, false,
       JPEG_ENCODE_FAILED},
      {"bad quality bit", [](JpegPictureInput& in) { in.dwQualityBit = 3; }, 1 << 20, false,
       JPEG_ENCODE_FAILED},
      {"output too small", [](JpegPictureInput&) {}, 6000, false, JPEG_ENCODE_FAILED},
      {"output of one byte", [](JpegPictureInput&) {}, 1, false, JPEG_ENCODE_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p = MakePicture(320, 240);
    c.change(p.input);
    Output out(c.capacity);
    // A start value other than 0 proves that each failure resets the reported size.
    size_t n = 12345;
    EXPECT_EQ(EncodePictureWithExif(p.input, Settings(), kLocalTime, c.nullOutput ? nullptr : out.data(),
                                    out.capacity, &n),
              c.expected);
    EXPECT_EQ(n, 0u);
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(out.buffer[i], 0xCC) << "written before the output";
  }
}

TEST_F(JpegFileTest, LargePictureCarriesTheThumbnail) {
  struct Case {
    int thumbW, thumbH;
  };
  for (const Case& c : {Case{320, 240}, Case{240, 320}}) {
    SCOPED_TRACE(c.thumbW);
    Picture p = MakePicture(1280, 960, c.thumbW, c.thumbH);
    const auto file = EncodeFile(p);
    ExifReader r(Segment(file));
    ASSERT_TRUE(r.ok());
    // The first directory's link to the next one leads to the thumbnail's directory; a link of 0
    // would mean there is none.
    const auto ifd1 = r.dir(r.ifd0()->next);
    ASSERT_TRUE(ifd1);
    // Tags 0x0201 and 0x0202 hold the thumbnail's offset and length. The offset counts from the
    // start of the TIFF data, not of the file, so it is applied to r.tiff().
    const TiffEntry* offset = ifd1->find(0x0201);
    const TiffEntry* length = ifd1->find(0x0202);
    ASSERT_TRUE(offset && length);
    // Has to come before subspan, whose behaviour is undefined for a range outside the data.
    ASSERT_LE(offset->field + length->field, r.tiff().size());
    const auto thumb = r.tiff().subspan(offset->field, length->field);
    const Decoded t = Decode(thumb);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.width, c.thumbW);
    EXPECT_EQ(t.height, c.thumbH);
    // The embedded thumbnail has its own start and end markers, yet a decoder skips the segment by
    // its length and must find the large picture.
    EXPECT_EQ(Decode(file).width, 1280);
  }
}

// A thumbnail problem must not cost the user the picture: EncodeFile still expects success, and
// only the link to a second directory is gone.
TEST_F(JpegFileTest, ThumbnailThatCannotBeMadeIsLeftOut) {
  struct Case {
    const char* name;
    void (*change)(Picture&);
  };
  const Case cases[] = {
      {"source too short", [](Picture& p) { p.input.nThumbSrcBytes -= 1; }},
      {"zero height", [](Picture& p) { p.input.nThumbHeight = 0; }},
      // Noise does not compress: its thumbnail needs far more than its 20480 bytes of room.
      {"does not fit its room",
       [](Picture& p) {
         // The fixed seed gives the same noise on every run. The bytes are overwritten in place,
         // so the source pointer and size in the input stay right.
         std::mt19937 rng(7);
         for (auto& b : p.thumbSource) b = static_cast<uint8_t>(rng());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p = MakePicture(1280, 960, 320, 240);
    c.change(p);
    const auto file = EncodeFile(p);
    ExifReader r(Segment(file));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.ifd0()->next, 0u);
    EXPECT_TRUE(Decode(file).ok);
  }
}

TEST_F(JpegFileTest, EveryFrameFormatGivesAFile) {
  struct Case {
    const char* name;
    DWORD format;
    std::vector<uint8_t> frame;
  };
  const int w = 160;
  const int h = 120;
  const Case cases[] = {
      {"planar 4:2:0", CAMERA_FORMAT_YUV420_PLANAR, PlanarFrame(w, h)},
      {"RGB 8-8-8", CAMERA_FORMAT_RGB888, RgbFrame(w, h, 10, 200, 30)},
      {"packed 4:2:2", CAMERA_FORMAT_YUV422_PACKED, PackedFrame(w, h, 145, 54, 34)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p = MakePicture(w, h);
    p.frame = c.frame;
    // The assignment can move the vector's storage: the planar frame made first has 28800 bytes,
    // the RGB one needs 57600. Pointer and byte count must therefore be taken again afterwards.
    p.input.pFrame = p.frame.data();
    p.input.nFrameBytes = p.frame.size();
    p.input.dwFormat = c.format;
    const Decoded d = Decode(EncodeFile(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
  }
}

// ---------------------------------------------------------------------------------------------
// Read back by exiftool.

namespace {

class ExiftoolTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running but not TearDown, which then finds m_dir
  // still empty.
  void SetUp() override {
    m_exiftool = FindProgram("exiftool");
    if (!m_exiftool) GTEST_SKIP() << "exiftool is not installed";
    std::random_device rd;
    // The random number keeps test runs at the same time out of each other's directory.
    m_dir = std::filesystem::temp_directory_path() / ("camera-jpeg-" + std::to_string(rd()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override {
    // With an error code remove_all reports a failure without throwing, so a cleanup problem does
    // not fail the test.
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }

  std::filesystem::path Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = m_dir / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before exiftool opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // "Group:Tag" -> value, from exiftool's short listing with the family-1 groups, numbers raw.
  std::map<std::string, std::string> Tags(const std::filesystem::path& file) {
    const ProcessResult result = RunProcess(
        *m_exiftool, {"-a", "-G1", "-s", "-n", "-All", "-validate", "-warning", "-error", file.string()}, {});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::map<std::string, std::string> tags;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
      // A line such as "[IFD0]   Make   : TARSK" becomes the key IFD0:Make with the value TARSK.
      // The separator is looked for with its spaces, so the colons inside a time like 14:05:09 do
      // not split the value.
      const size_t close = line.find(']');
      const size_t colon = line.find(" : ");
      if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
        continue;
      std::string tag = line.substr(close + 1, colon - close - 1);
      // The listing pads the names into columns, so the spaces on both sides are cut off before
      // the key is built.
      tag.erase(0, tag.find_first_not_of(' '));
      tag.erase(tag.find_last_not_of(' ') + 1);
      const std::string key = line.substr(1, close - 1) + ":" + tag;
      const std::string value = line.substr(colon + 3);
      // -All and -validate both ask for the validation result; a repeated line is one finding.
      auto [it, added] = tags.emplace(key, value);
      // The line breaks around both strings make this a comparison of whole lines: 1 is not taken
      // as already present in 10. A differing value for the same key is added on a line of its
      // own, so no finding is lost.
      if (!added && ("\n" + it->second + "\n").find("\n" + value + "\n") == std::string::npos)
        it->second += "\n" + value;
    }
    return tags;
  }

  // exiftool's own validation finds nothing, neither error nor warning.
  static void ExpectValid(const std::map<std::string, std::string>& tags) {
    const auto validate = tags.find("ExifTool:Validate");
    // Stops before the iterator is used. A failed ASSERT leaves only this helper, and the calling
    // test carries on.
    ASSERT_NE(validate, tags.end());
    EXPECT_EQ(validate->second, "0 0 0") << "errors, warnings, minor warnings";
    for (const char* key : {"ExifTool:Warning", "ExifTool:Error"}) {
      const auto it = tags.find(key);
      EXPECT_EQ(it, tags.end()) << key << ": " << (it != tags.end() ? it->second : "");
    }
  }

  TempDevice m_device;
  // Empty when the program is not found; the test bodies may dereference it because they are
  // skipped in that case.
  std::optional<std::filesystem::path> m_exiftool;
  std::filesystem::path m_dir;
};

}  // namespace

TEST_F(ExiftoolTest, PictureWithThumbnailAndPosition) {
  Picture p = MakePicture(1280, 960, 320, 240);
  // The time is Friday 28 March 2008, 07:05:09, different from kLocalTime so that a mix-up of the
  // two shows. Position and time are passed by pointer, so this object must live until EncodeFile
  // returns.
  const ExifGpsPosition gps{{2008, 3, 5, 28, 7, 5, 9, 0}, -33.8568, 151.2153};
  p.input.pGps = &gps;
  p.input.bFlash = TRUE;
  const auto path = Save("IMAGE001.jpg", EncodeFile(p));
  const auto tags = Tags(path);
  ExpectValid(tags);
  // at() throws when a tag is absent, which ends the test as a failure instead of comparing an
  // empty string.
  EXPECT_EQ(tags.at("IFD0:Make"), "TARSK");
  EXPECT_EQ(tags.at("IFD0:Model"), "Z1 Camera");
  EXPECT_EQ(tags.at("IFD0:Artist"), "Alice");
  EXPECT_EQ(tags.at("IFD0:ModifyDate"), "2009:01:31 14:05:09");
  EXPECT_EQ(tags.at("ExifIFD:DateTimeOriginal"), "2009:01:31 14:05:09");
  EXPECT_EQ(tags.at("ExifIFD:CreateDate"), "2009:01:31 14:05:09");
  EXPECT_EQ(tags.at("ExifIFD:ExifVersion"), "0220");
  EXPECT_EQ(tags.at("ExifIFD:Flash"), "1");
  EXPECT_EQ(tags.at("ExifIFD:ExifImageWidth"), "1280");
  EXPECT_EQ(tags.at("ExifIFD:ExifImageHeight"), "960");
  // This width comes from the picture's own frame header, so it confirms that stream and Exif
  // directory agree.
  EXPECT_EQ(tags.at("File:ImageWidth"), "1280");
  EXPECT_EQ(tags.at("IFD1:Compression"), "6");
  EXPECT_EQ(tags.at("GPS:GPSVersionID"), "2 2 0 0");
  // The signs of the coordinates go into the reference letters; the degrees themselves are stored
  // as positive numbers.
  EXPECT_EQ(tags.at("GPS:GPSLatitudeRef"), "S");
  EXPECT_EQ(tags.at("GPS:GPSLongitudeRef"), "E");
  // 33.8568 degrees is 33 degrees, 51 minutes and 24.48 seconds, and the file holds whole seconds,
  // so 24 is expected. The dropped 0.48 seconds would be about 0.00013 degrees, well above the
  // tolerance.
  EXPECT_NEAR(std::stod(tags.at("GPS:GPSLatitude")), 33 + 51 / 60.0 + 24 / 3600.0, 1e-6);
  EXPECT_NEAR(std::stod(tags.at("GPS:GPSLongitude")), 151 + 12 / 60.0 + 55 / 3600.0, 1e-6);
  EXPECT_EQ(tags.at("GPS:GPSTimeStamp"), "07:05:09");
  EXPECT_NE(tags.at("GPS:GPSDateStamp").find("2008:3:28"), std::string::npos) << tags.at("GPS:GPSDateStamp");

  // The thumbnail as exiftool extracts it decodes to its own size.
  const auto thumbPath = m_dir / "thumb.jpg";
  // In the output name %d is the directory and %f the name without extension, so the thumbnail
  // lands beside the picture as IMAGE001_thumb.jpg, the file opened below.
  const ProcessResult extract =
      RunProcess(*m_exiftool, {"-b", "-ThumbnailImage", "-w", "%d%f_thumb.jpg", path.string()}, {});
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  std::ifstream in(m_dir / "IMAGE001_thumb.jpg", std::ios::binary);
  // The extra parentheses round the first iterator keep this from being read as a function
  // declaration.
  const std::vector<uint8_t> thumb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Decoded t = Decode(thumb);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.width, 320);
  EXPECT_EQ(t.height, 240);
  EXPECT_EQ(std::to_string(thumb.size()), tags.at("IFD1:ThumbnailLength"));
}

TEST_F(ExiftoolTest, PictureWithoutThumbnailOrPosition) {
  Picture p = MakePicture(640, 480);
  const auto tags = Tags(Save("IMAGE002.jpg", EncodeFile(p)));
  ExpectValid(tags);
  EXPECT_EQ(tags.at("IFD0:Make"), "TARSK");
  EXPECT_EQ(tags.at("ExifIFD:ExifVersion"), "0220");
  EXPECT_EQ(tags.at("ExifIFD:Flash"), "0");
  // 65535 is the Exif value for an uncalibrated colour space.
  EXPECT_EQ(tags.at("ExifIFD:ColorSpace"), "65535");
  // Absence is tested with count, since at() would throw for a missing key.
  EXPECT_EQ(tags.count("IFD1:ThumbnailLength"), 0u);
  EXPECT_EQ(tags.count("GPS:GPSLatitude"), 0u);
  EXPECT_EQ(tags.count("InteropIFD:InteropIndex"), 0u);
}

TEST_F(ExiftoolTest, InteroperabilityDirectoryIsRead) {
  Picture p = MakePicture(640, 480);
  // Only the index and the two sizes are given here; the version read back below is supplied by
  // the writer. The input keeps a pointer to this object, so it must outlive the encode.
  const ExifInterop interop{u"R98", 640, 480};
  p.input.pInterop = &interop;
  const auto tags = Tags(Save("IMAGE003.jpg", EncodeFile(p)));
  ExpectValid(tags);
  EXPECT_EQ(tags.at("InteropIFD:InteropIndex"), "R98");
  EXPECT_EQ(tags.at("InteropIFD:InteropVersion"), "0100");
  EXPECT_EQ(tags.at("InteropIFD:RelatedImageWidth"), "640");
}

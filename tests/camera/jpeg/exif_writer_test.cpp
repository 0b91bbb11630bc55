// The EXIF segment byte by byte: header, IFD0 and EXIF directory of a fixed input, the optional
// directories, and the space limits.
#include "camera/exif_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jpeg_test_support.h"

using namespace jpeg_test;

namespace {

// The third value is the day of the week, so this is Saturday, 31 January 2009, 14:05:09, written
// as 2009:01:31 14:05:09.
constexpr SYSTEMTIME kTime{2009, 1, 6, 31, 14, 5, 9, 0};

// The smallest input the tests share. A flash value of 0 is a real value and is written; leaving
// the tag out takes EXIF_ABSENT. Changing any field here changes the expected bytes and the sizes
// of the fixed-input test.
ExifData FixedData() {
  ExifData d;
  d.strMake = u"TARSK";
  d.strModel = u"Z1";
  d.timeDateTime = kTime;
  d.timeOriginal = kTime;
  d.nFlash = 0;
  d.nPixelXDimension = 640;
  d.nPixelYDimension = 480;
  return d;
}

// The default space is larger than a segment can be, so only tests that pass their own size meet
// the space limit. The 0xCC fill makes bytes that were counted but not written stand out, and a
// result of 0 gives an empty vector.
std::vector<uint8_t> Write(const ExifData& d, size_t space = 70000) {
  std::vector<uint8_t> out(space, 0xCC);
  const size_t n = WriteExifData(d, out);
  out.resize(n);
  return out;
}

// A minimal complete JPEG stream to stand for a thumbnail.
std::vector<uint8_t> FakeThumbnail(size_t bytes) {
  // The filler holds no 0xFF, so the only markers are the start and end written below. Needs at
  // least 4 bytes, or the two markers would overlap.
  std::vector<uint8_t> t(bytes, 0x55);
  t[0] = 0xFF;
  t[1] = 0xD8;
  t[bytes - 2] = 0xFF;
  t[bytes - 1] = 0xD9;
  return t;
}

}  // namespace

// Offsets count from the byte-order mark, 10 bytes into the segment. IFD0 takes 2 + 8 * 12 + 4
// bytes from offset 8, so its values start at 110; the EXIF directory at 152 takes 114 and two
// more bytes, so its values start at 268. The data ends at 308, and with 6 bytes of Exif header
// and the 2-byte length field that makes 316.
TEST(ExifWriterTest, FixedInputGivesTheExpectedBytes) {
  // clang-format off
  const std::vector<uint8_t> expected = {
    0xFF, 0xE1, 0x01, 0x3C,                          // APP1, length 316
    'E', 'x', 'i', 'f', 0x00, 0x00,
    0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,  // Intel order, IFD0 at 8
    // IFD0: 8 entries, values from offset 110
    0x08, 0x00,
    0x0F, 0x01, 0x02, 0x00, 0x06, 0x00, 0x00, 0x00, 0x6E, 0x00, 0x00, 0x00,  // Make -> 110
    0x10, 0x01, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 'Z',  '1',  0x00, 0x00,  // Model, in the entry
    0x1A, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x74, 0x00, 0x00, 0x00,  // XResolution -> 116
    0x1B, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7C, 0x00, 0x00, 0x00,  // YResolution -> 124
    0x28, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // ResolutionUnit 2
    0x32, 0x01, 0x02, 0x00, 0x14, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00, 0x00,  // DateTime -> 132
    0x13, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // YCbCrPositioning 1
    0x69, 0x87, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x98, 0x00, 0x00, 0x00,  // EXIF directory at 152
    0x00, 0x00, 0x00, 0x00,                                                  // no IFD1
    'T', 'A', 'R', 'S', 'K', 0x00,
    0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    '2', '0', '0', '9', ':', '0', '1', ':', '3', '1', ' ', '1', '4', ':', '0', '5', ':', '0', '9', 0x00,
    // EXIF directory at 152: 9 entries, next 0, two bytes, values from 268
    0x09, 0x00,
    0x00, 0x90, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, '0',  '2',  '1',  '0',   // ExifVersion
    0x03, 0x90, 0x02, 0x00, 0x14, 0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x00,  // DateTimeOriginal -> 268
    0x04, 0x90, 0x02, 0x00, 0x14, 0x00, 0x00, 0x00, 0x20, 0x01, 0x00, 0x00,  // DateTimeDigitized -> 288
    0x01, 0x91, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00,  // ComponentsConfiguration
    0x09, 0x92, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Flash 0
    0x00, 0xA0, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, '0',  '1',  '0',  '0',   // FlashpixVersion
    0x01, 0xA0, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,  // ColorSpace uncalibrated
    0x02, 0xA0, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 0x02, 0x00, 0x00,  // PixelXDimension 640
    0x03, 0xA0, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xE0, 0x01, 0x00, 0x00,  // PixelYDimension 480
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00,
    '2', '0', '0', '9', ':', '0', '1', ':', '3', '1', ' ', '1', '4', ':', '0', '5', ':', '0', '9', 0x00,
    '2', '0', '0', '9', ':', '0', '1', ':', '3', '1', ' ', '1', '4', ':', '0', '5', ':', '0', '9', 0x00,
  };
  // clang-format on
  const std::vector<uint8_t> actual = Write(FixedData());
  // Must come before the loop, which indexes both vectors by the expected size.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(actual[i], expected[i]) << "first difference at byte " << i;
}

TEST(ExifWriterTest, OptionalTagsFollowTheirInputs) {
  struct Case {
    const char* name;
    void (*change)(ExifData&);
    uint16_t tag;
    bool inExif;  // the tag lives in the EXIF directory, else in IFD0
    bool present;
  };
  // Each case makes one change to the fixed input. With no colour space set the tag is written as
  // 0xFFFF, 1 is written as it is, and 2 drops the tag. A month or a day of 0 is enough to count
  // as no date, and each date is judged by itself.
  const Case cases[] = {
      {"colour space sRGB", [](ExifData& d) { d.nColorSpace = 1; }, 0xA001, true, true},
      {"colour space 2 left out", [](ExifData& d) { d.nColorSpace = 2; }, 0xA001, true, false},
      {"no date: no DateTime", [](ExifData& d) { d.timeDateTime.wMonth = 0; }, 0x0132, false, false},
      {"no date: no DateTimeOriginal", [](ExifData& d) { d.timeOriginal.wDay = 0; }, 0x9003, true, false},
      {"empty make left out", [](ExifData& d) { d.strMake.clear(); }, 0x010F, false, false},
      {"artist", [](ExifData& d) { d.strArtist = u"Owner"; }, 0x013B, false, true},
      {"orientation absent", [](ExifData&) {}, 0x0112, false, false},
      {"orientation", [](ExifData& d) { d.nOrientation = 1; }, 0x0112, false, true},
      {"exposure time", [](ExifData& d) { d.nExposureTime = 2; }, 0x829A, true, true},
      {"no flash value", [](ExifData& d) { d.nFlash = EXIF_ABSENT; }, 0x9209, true, false},
      {"no interop without an index", [](ExifData&) {}, 0xA005, true, false},
      {"no GPS without a position", [](ExifData&) {}, 0x8825, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExifData d = FixedData();
    c.change(d);
    const auto bytes = Write(d);
    ExifReader r(bytes);
    ASSERT_TRUE(r.ok());
    const auto ifd0 = r.ifd0();
    ASSERT_TRUE(ifd0);
    const auto exif = r.sub(*ifd0, 0x8769);
    ASSERT_TRUE(exif);
    const TiffDir& dir = c.inExif ? *exif : *ifd0;
    EXPECT_EQ(dir.find(c.tag) != nullptr, c.present);
    // Both directories are checked whichever one changed, since a tag that comes or goes moves the
    // entry count and the value offsets behind it.
    ExpectWellFormed(r, *ifd0, "IFD0");
    ExpectWellFormed(r, *exif, "EXIF");
  }
}

TEST(ExifWriterTest, TextIsWrittenInTheDeviceCodePage) {
  ExifData d = FixedData();
  d.strArtist = u"Jos\u00e9 \u6771";  // two-byte and three-byte UTF-8
  const auto bytes = Write(d);
  ExifReader r(bytes);
  const auto ifd0 = r.ifd0();
  ASSERT_TRUE(ifd0);
  const TiffEntry* artist = ifd0->find(0x013B);
  ASSERT_NE(artist, nullptr);
  // The count is in bytes, not characters: 3 for Jos, 2 for the accented letter, 1 for the space,
  // 3 for the last character and 1 for the terminator.
  EXPECT_EQ(artist->count, 10u);
  EXPECT_EQ(r.text(*artist), std::string("Jos\xC3\xA9 \xE6\x9D\xB1", 9) + '\0');
}

// Degrees, minutes and seconds are cut to whole numbers one after the other. For 33.8568 the rest
// 0.8568 * 60 gives 51.408, so 51 minutes, and 0.408 * 60 gives 24.48, so 24 seconds. The sign
// goes only into the reference letter, and zero counts as north and east.
TEST(ExifWriterTest, GpsDirectoryHoldsTheSystemsValues) {
  struct Case {
    double latitude, longitude;
    SYSTEMTIME utc;
    const char *latRef, *lonRef;
    std::vector<uint32_t> lat, lon, time;
    std::vector<uint8_t> date;
  };
  // The date has no leading zeros and ends in a dot, so its length varies from 9 to 11 characters
  // here; shorter dates are filled with zeros to the fixed 11 bytes.
  const Case cases[] = {
      {-33.8568,
       151.2153,
       {2008, 3, 5, 28, 7, 5, 9, 0},
       "S",
       "E",
       {33, 51, 24},
       {151, 12, 55},
       {7, 5, 9},
       {'2', '0', '0', '8', ':', '3', ':', '2', '8', '.', 0}},
      // Eleven characters fill the field: no terminator is left, as the system writes it.
      {48.8584,
       -2.2945,
       {2011, 12, 4, 24, 23, 59, 58, 0},
       "N",
       "W",
       {48, 51, 30},
       {2, 17, 40},
       {23, 59, 58},
       {'2', '0', '1', '1', ':', '1', '2', ':', '2', '4', '.'}},
      // Just short of a whole degree: every part is cut, never rounded up.
      {10.9999999,
       -0.0166666,
       {2009, 10, 6, 9, 8, 7, 6, 0},
       "N",
       "W",
       {10, 59, 59},
       {0, 0, 59},
       {8, 7, 6},
       {'2', '0', '0', '9', ':', '1', '0', ':', '9', '.', 0}},
      {0.0,
       0.0,
       {2020, 1, 3, 1, 0, 0, 0, 0},
       "N",
       "E",
       {0, 0, 0},
       {0, 0, 0},
       {0, 0, 0},
       {'2', '0', '2', '0', ':', '1', ':', '1', '.', 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latitude);
    const ExifGpsPosition gps{c.utc, c.latitude, c.longitude};
    ExifData d = FixedData();
    // The writer input holds just a pointer, so the position has to live until Write returns.
    d.pGps = &gps;
    const auto bytes = Write(d);
    ExifReader r(bytes);
    const auto ifd0 = r.ifd0();
    ASSERT_TRUE(ifd0);
    const auto dir = r.sub(*ifd0, 0x8825);
    ASSERT_TRUE(dir);
    ExpectWellFormed(r, *dir, "GPS");
    std::vector<uint16_t> tags;
    for (const auto& e : dir->entries) tags.push_back(e.tag);
    // Checks the order as well as the set: TIFF directories list their tags in ascending order,
    // and readers may count on it.
    EXPECT_EQ(tags, (std::vector<uint16_t>{0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0007, 0x001D}));
    EXPECT_EQ(r.value(*dir->find(0x0000)), (std::vector<uint8_t>{2, 2, 0, 0}));
    EXPECT_EQ(r.text(*dir->find(0x0001)), std::string(c.latRef) + '\0');
    EXPECT_EQ(r.text(*dir->find(0x0003)), std::string(c.lonRef) + '\0');
    EXPECT_EQ(r.rationalNumerators(*dir->find(0x0002)), c.lat);
    EXPECT_EQ(r.rationalNumerators(*dir->find(0x0004)), c.lon);
    EXPECT_EQ(r.rationalNumerators(*dir->find(0x0007)), c.time);
    EXPECT_EQ(dir->find(0x001D)->count, 11u);
    EXPECT_EQ(r.value(*dir->find(0x001D)), c.date);
  }
}

TEST(ExifWriterTest, UnusablePositionLeavesTheGpsDirectoryOut) {
  // Not-a-number needs its own case because every ordered comparison with it is false, so a test
  // such as latitude > 90 would let it pass. The last value is finite but far out of range.
  for (double latitude : {std::nan(""), 91.0, -1e300}) {
    SCOPED_TRACE(latitude);
    const ExifGpsPosition gps{{2008, 3, 5, 28, 7, 5, 9, 0}, latitude, 10.0};
    ExifData d = FixedData();
    d.pGps = &gps;
    const auto bytes = Write(d);
    ExifReader r(bytes);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.ifd0()->find(0x8825), nullptr);
  }
}

TEST(ExifWriterTest, InteroperabilityDirectoryOnlyWithAnIndex) {
  // The size differs from the 640 by 480 of the fixed input, which shows that the directory takes
  // its own values and not the main picture's.
  const ExifInterop interop{u"R98", 1280, 960};
  ExifData d = FixedData();
  d.pInterop = &interop;
  const auto bytes = Write(d);
  ExifReader r(bytes);
  const auto exif = r.sub(*r.ifd0(), 0x8769);
  ASSERT_TRUE(exif);
  // This directory hangs off the EXIF directory, not IFD0, so it is reached in two steps.
  const auto dir = r.sub(*exif, 0xA005);
  ASSERT_TRUE(dir);
  ExpectWellFormed(r, *dir, "interoperability");
  ASSERT_EQ(dir->entries.size(), 4u);
  EXPECT_EQ(r.text(*dir->find(0x0001)), std::string("R98") + '\0');
  // The version is four bare characters without a terminator, unlike the index text above.
  EXPECT_EQ(r.text(*dir->find(0x0002)), "0100");
  EXPECT_EQ(dir->find(0x1001)->field, 1280u);
  EXPECT_EQ(dir->find(0x1002)->field, 960u);

  // The pointer is set but the index text is empty, and the directory is dropped together with the
  // entry pointing to it.
  const ExifInterop empty{};
  d.pInterop = &empty;
  const auto without = Write(d);
  ExifReader r2(without);
  EXPECT_EQ(r2.sub(*r2.ifd0(), 0x8769)->find(0xA005), nullptr);
}

TEST(ExifWriterTest, ThumbnailDirectoryHoldsACompleteStream) {
  // An odd length, so that the evenness check at the end has padding to prove.
  auto thumb = FakeThumbnail(3001);
  // Bytes behind the last end-of-image marker are not part of the thumbnail.
  thumb.insert(thumb.end(), {0x00, 0x11, 0x22});
  ExifData d = FixedData();
  // Taken after the insert, which may move the vector's storage.
  d.pThumbnail = thumb.data();
  d.nThumbnailBytes = static_cast<DWORD>(thumb.size());
  const auto bytes = Write(d);
  ExifReader r(bytes);
  const auto ifd0 = r.ifd0();
  ASSERT_TRUE(ifd0);
  // IFD1 has no tag of its own; it is found through the next-directory offset that closes IFD0.
  const auto ifd1 = r.dir(ifd0->next);
  ASSERT_TRUE(ifd1);
  ExpectWellFormed(r, *ifd1, "IFD1");
  EXPECT_EQ(ifd1->next, 0u);
  EXPECT_EQ(ifd1->find(0x0103)->field, 6u);
  const TiffEntry* length = ifd1->find(0x0202);
  const TiffEntry* offset = ifd1->find(0x0201);
  ASSERT_TRUE(length && offset);
  EXPECT_EQ(length->type, 4);
  // 3004 bytes were passed in, but the stream is cut behind its end marker, which leaves 3001.
  EXPECT_EQ(length->field, 3001u);
  // Keeps the comparison below inside the data, as the offset comes from the bytes under test.
  ASSERT_LE(offset->field + 3001, r.tiff().size());
  EXPECT_TRUE(std::equal(thumb.begin(), thumb.begin() + 3001, r.tiff().begin() + offset->field));
  EXPECT_EQ(bytes.size() % 2, 0u);
}

TEST(ExifWriterTest, InvalidThumbnailsLeaveIfd1Out) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int compression;
  };
  auto noStart = FakeThumbnail(100);
  noStart[0] = 0;
  // Both bytes of the end marker are cleared, so no end of image is left anywhere in the data.
  auto noEnd = FakeThumbnail(100);
  noEnd[99] = 0;
  noEnd[98] = 0;
  // The case with compression 1 carries a valid stream, so only the compression value can be the
  // reason for refusing it. Three bytes cannot hold both a start and an end marker.
  const Case cases[] = {
      {"no start-of-image", noStart, 6},
      {"no end-of-image", noEnd, 6},
      {"not JPEG compression", FakeThumbnail(100), 1},
      {"too short", {0xFF, 0xD8, 0xFF}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExifData d = FixedData();
    d.pThumbnail = c.bytes.data();
    d.nThumbnailBytes = static_cast<DWORD>(c.bytes.size());
    d.nThumbCompression = c.compression;
    const auto bytes = Write(d);
    ExifReader r(bytes);
    ASSERT_TRUE(r.ok());
    // A next offset of 0 means no further directory; the rest of the segment stays readable.
    EXPECT_EQ(r.ifd0()->next, 0u);
  }
}

// Parts are given up in a fixed order as space shrinks: first the thumbnail, then the
// interoperability directory, then the GPS directory. If even the basic tags do not fit, nothing
// is written and the result is 0.
TEST(ExifWriterTest, WhatDoesNotFitIsLeftOutWhole) {
  const ExifGpsPosition gps{{2008, 3, 5, 28, 7, 5, 9, 0}, -33.8568, 151.2153};
  const ExifInterop interop{u"R98", 640, 480};
  const auto thumb = FakeThumbnail(4000);
  ExifData d = FixedData();
  d.pGps = &gps;
  d.pInterop = &interop;
  d.pThumbnail = thumb.data();
  d.nThumbnailBytes = static_cast<DWORD>(thumb.size());
  // The four sizes are measured by taking one part away at a time, so the limits below follow the
  // writer and need no fixed numbers.
  const size_t full = Write(d).size();
  d.pThumbnail = nullptr;
  const size_t noThumb = Write(d).size();
  d.pInterop = nullptr;
  const size_t noInterop = Write(d).size();
  d.pGps = nullptr;
  const size_t basic = Write(d).size();
  // The sizes must differ strictly, or a case below could pass with the wrong part left out.
  ASSERT_GT(full, noThumb);
  ASSERT_GT(noThumb, noInterop);
  ASSERT_GT(noInterop, basic);

  // All parts are offered again; nThumbnailBytes was never cleared, so restoring the pointer is
  // enough for the thumbnail.
  d.pGps = &gps;
  d.pInterop = &interop;
  d.pThumbnail = thumb.data();
  struct Case {
    size_t space;
    size_t expected;
  };
  // One byte less than a size is already too little for that part and falls to the next smaller
  // result, while an exact fit is accepted.
  for (const Case& c : {Case{full, full}, Case{full - 1, noThumb}, Case{noThumb - 1, noInterop},
                        Case{noInterop - 1, basic}, Case{basic, basic}, Case{basic - 1, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.space);
    // The space ends the allocation, so a write past it is caught by the address sanitizer, and
    // the guard bytes in front of it stay untouched.
    std::vector<uint8_t> buffer(c.space + 16, 0xCC);
    const std::span<uint8_t> space(buffer.data() + 16, c.space);
    const size_t n = WriteExifData(d, space);
    EXPECT_EQ(n, c.expected);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(buffer[i], 0xCC);
    if (n == 0) continue;
    // Only the bytes reported as written are parsed, so an offset leading behind them counts as
    // broken even where the buffer goes on.
    ExifReader r(space.first(n));
    ASSERT_TRUE(r.ok());
    const auto ifd0 = r.ifd0();
    ASSERT_TRUE(ifd0);
    // Every pointer names a directory that is there.
    if (const TiffEntry* e = ifd0->find(0x8825)) {
      EXPECT_TRUE(r.dir(e->field));
    }
    const auto exif = r.sub(*ifd0, 0x8769);
    ASSERT_TRUE(exif);
    if (const TiffEntry* e = exif->find(0xA005)) {
      EXPECT_TRUE(r.dir(e->field));
    }
    // When the thumbnail is left out, this offset has to be 0 instead of pointing to where IFD1
    // would have been.
    if (ifd0->next != 0) {
      EXPECT_TRUE(r.dir(ifd0->next));
    }
  }
}

// The length field has 16 bits, so a segment cannot hold a 70000-byte thumbnail however much space
// the caller gives. The thumbnail is dropped whole, and the basic tags are still written.
TEST(ExifWriterTest, SegmentNeverExceedsItsLengthField) {
  const auto thumb = FakeThumbnail(70000);
  ExifData d = FixedData();
  d.pThumbnail = thumb.data();
  d.nThumbnailBytes = static_cast<DWORD>(thumb.size());
  const auto bytes = Write(d, 200000);
  ExifReader r(bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_LE(bytes.size(), EXIF_SEGMENT_MAX_BYTES);
  EXPECT_EQ(r.segmentBytes(), bytes.size());
  EXPECT_EQ(r.ifd0()->next, 0u);
}

// A GPS_POSITION record as the platform lays it out: version, size, valid fields, time at 16,
// latitude at 32, longitude at 40.
std::vector<uint8_t> PositionRecord(uint32_t version, uint32_t size, uint32_t valid, double latitude,
                                    double longitude) {
  // The buffer always has 344 bytes; the size parameter only sets the size word inside it, so the
  // two can disagree on purpose.
  std::vector<uint8_t> record(344, 0);
  const uint32_t head[3] = {version, size, valid};
  std::memcpy(record.data(), head, sizeof head);
  // Eight 16-bit values fill bytes 16 to 31, right up to the latitude. The two doubles then end at
  // byte 48.
  const uint16_t time[8] = {2008, 3, 5, 28, 7, 5, 9, 250};
  std::memcpy(record.data() + 16, time, sizeof time);
  std::memcpy(record.data() + 32, &latitude, 8);
  std::memcpy(record.data() + 40, &longitude, 8);
  return record;
}

TEST(ExifWriterTest, PositionIsReadFromTheRecordOffsets) {
  // A valid bit beyond the three required ones does not stand in the way.
  const auto record = PositionRecord(1, 344, 0x7 | 0x40, -33.8568, 151.2153);
  ExifGpsPosition gps{};
  ASSERT_TRUE(ExifGpsFromPositionRecord(record.data(), record.size(), &gps));
  EXPECT_EQ(gps.stUtc.wYear, 2008);
  EXPECT_EQ(gps.stUtc.wDay, 28);
  EXPECT_EQ(gps.stUtc.wSecond, 9);
  EXPECT_EQ(gps.dLatitude, -33.8568);
  EXPECT_EQ(gps.dLongitude, 151.2153);
}

TEST(ExifWriterTest, RecordsThatCannotBeTrustedGiveNoPosition) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    // Passed separately from the vector so that a case can claim fewer bytes than it has: 47 is
    // one short of the end of the longitude.
    size_t bytes;
  };
  const Case cases[] = {
      {"a size word of an older, shorter record", PositionRecord(1, 200, 0x7, 10, 20), 344},
      {"no size word", PositionRecord(1, 0, 0x7, 10, 20), 344},
      {"another version", PositionRecord(2, 344, 0x7, 10, 20), 344},
      {"no valid longitude", PositionRecord(1, 344, 0x3, 10, 20), 344},
      {"no valid time", PositionRecord(1, 344, 0x6, 10, 20), 344},
      {"a latitude that is not a number", PositionRecord(1, 344, 0x7, nan, 20), 344},
      {"a longitude beyond 180 degrees", PositionRecord(1, 344, 0x7, 10, 180.5), 344},
      {"an infinite latitude", PositionRecord(1, 344, 0x7, -INFINITY, 20), 344},
      {"fewer bytes than the part read", PositionRecord(1, 344, 0x7, 10, 20), 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with recognisable values beforehand, so a refused record that had already written
    // part of its output would show.
    ExifGpsPosition gps{{1999, 1, 1, 1, 1, 1, 1, 1}, 1.0, 2.0};
    EXPECT_FALSE(ExifGpsFromPositionRecord(c.record.data(), c.bytes, &gps));
    EXPECT_EQ(gps.dLatitude, 1.0) << "untouched";
  }
  ExifGpsPosition gps{};
  // A null record is refused even though the byte count given with it is large enough.
  EXPECT_FALSE(ExifGpsFromPositionRecord(nullptr, 344, &gps));
}

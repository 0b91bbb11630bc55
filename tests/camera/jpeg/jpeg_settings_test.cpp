// The EXIF settings from the registry, the owner name, and the driver's two JPEG records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/registry_path.h"
#include "camera/jpeg_driver_params.h"
#include "camera/jpeg_exif.h"
#include "platform/registry.h"
#include "platform/winuser.h"
#include "support/temp_device.h"

namespace {

// Checks how the EXIF settings and the owner name come out of the registry, and how the two driver
// records are filled from them and from the capture's parameters. The registry tests write values
// under a TempDevice created anew for each test, call the loader and compare. Both record tests
// start from a struct filled with 0xAB, so a field the fill function leaves out shows up as a
// mismatch. The encode record test needs no device and is a plain TEST.
constexpr const char16_t* kOwnerPath = u"ControlPanel\\Owner\\Owner";

// Takes the length from the string itself, so a null character inside it would take part in the
// comparison.
std::u16string Text(const CWString& s) {
  return std::u16string(static_cast<LPCWSTR>(s), static_cast<size_t>(s.GetLength()));
}

// Stores the name as binary UTF-16, low byte first, with no terminator, so the reader has to find
// the end from the value's size. padBytes adds bytes after the text; an odd number leaves half a
// character at the end. A failed ASSERT here ends only this helper, and the calling test goes on.
void WriteOwner(const std::u16string& name, size_t padBytes = 0) {
  std::vector<BYTE> bytes;
  for (char16_t c : name) {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  bytes.insert(bytes.end(), padBytes, 0x41);
  ASSERT_TRUE(RegWriteBinary(kOwnerPath, bytes.data(), static_cast<DWORD>(bytes.size()), HKEY_CURRENT_USER));
}

class JpegSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_device.ok()); }
  TempDevice m_device;
};

}  // namespace

TEST_F(JpegSettingsTest, DefaultsOfAFreshDevice) {
  const ExifSettings s = LoadExifSettings();
  EXPECT_EQ(Text(s.strMake), u"TARSK");
  WCHAR szOem[256] = {};
  // The size passed is in bytes, not characters. The text read here is the expected default model,
  // so the test doesn't depend on a particular device name.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof szOem, szOem, 0));
  EXPECT_FALSE(s.strModel.IsEmpty());
  EXPECT_EQ(Text(s.strModel), std::u16string(szOem));
  EXPECT_TRUE(s.strArtist.IsEmpty());
  EXPECT_EQ(Text(s.strExifVersion), u"0210");
  EXPECT_EQ(s.dwColorSpace, 0xFFFFu);
}

TEST_F(JpegSettingsTest, ConfiguredValuesAreUsed) {
  ASSERT_TRUE(
      RegWriteString(u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo\\Make", u"Maker", HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(
      RegWriteString(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\ExifInfo\\Model", u"M-1", HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(
      RegWriteDword(u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo\\ColorSpace", 1, HKEY_LOCAL_MACHINE));
  WriteOwner(u"Alice");
  struct Case {
    DWORD dwEnable;
    const char16_t* version;
  };
  // Any non-zero Enable selects version 0220, as the 7 shows. The 0 between two non-zero values
  // proves that each load reads the registry again: the version has to fall back to 0210 and then
  // return.
  for (const Case& c : {Case{1, u"0220"}, Case{0, u"0210"}, Case{7, u"0220"}}) {
    SCOPED_TRACE(c.dwEnable);
    ASSERT_TRUE(RegWriteDword(u"Software\\Tarsk\\Camera\\P9\\Enable", c.dwEnable, HKEY_LOCAL_MACHINE));
    const ExifSettings s = LoadExifSettings();
    EXPECT_EQ(Text(s.strMake), u"Maker");
    EXPECT_EQ(Text(s.strModel), u"M-1");
    EXPECT_EQ(Text(s.strArtist), u"Alice");
    EXPECT_EQ(Text(s.strExifVersion), c.version);
    EXPECT_EQ(s.dwColorSpace, 1u);
  }
}

TEST_F(JpegSettingsTest, OwnerNameIsCutToItsField) {
  struct Case {
    const char* name;
    std::u16string stored;
    size_t padBytes;  // bytes after the text (no terminator)
    std::u16string expected;
  };
  const std::u16string longName(300, u'x');
  // The explicit length 11 (3 + 1 + 7) keeps the text behind the null in the stored value; without
  // it the string would end at "Bob". 300 characters are 600 bytes, so that row tests the field
  // limit alone, while 400 characters are 800 bytes and pass the read limit too. "Eve" with one
  // pad byte is 7 bytes, and the last half character must be dropped.
  const Case cases[] = {
      {"terminated", std::u16string(u"Bob\0garbage", 11), 0, u"Bob"},
      {"300 characters", longName, 0, std::u16string(259, u'x')},
      // Only the first 640 bytes count: 320 characters, cut to the field.
      {"longer than 640 bytes", std::u16string(400, u'y'), 0, std::u16string(259, u'y')},
      {"odd byte at the end", u"Eve", 1, u"Eve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOwner(c.stored, c.padBytes);
    // Left uninitialised, so the comparison below also depends on ReadOwnerName writing the
    // terminator.
    WCHAR szOwner[EXIF_OWNER_CHARS];
    ReadOwnerName(szOwner);
    EXPECT_EQ(std::u16string(szOwner), c.expected);
  }
}

TEST_F(JpegSettingsTest, OwnerNameOfAnotherTypeOrMissingIsEmpty) {
  // The 'z' stands for an old name in the buffer: a missing value must overwrite it with an empty
  // string, not leave it. The same holds below for a value stored as a string instead of binary.
  WCHAR szOwner[EXIF_OWNER_CHARS] = {u'z', 0};
  ReadOwnerName(szOwner);
  EXPECT_EQ(szOwner[0], 0);
  ASSERT_TRUE(RegWriteString(kOwnerPath, u"Text", HKEY_CURRENT_USER));
  szOwner[0] = u'z';
  ReadOwnerName(szOwner);
  EXPECT_EQ(szOwner[0], 0);
}

TEST_F(JpegSettingsTest, ExifInfoRecordForTheDriver) {
  // Longer than the record's owner field, so each case also checks the cut to 259 characters.
  WriteOwner(std::u16string(300, u'o'));
  alignas(8) static const BYTE record[344] = {};
  const auto* position = reinterpret_cast<const GPS_POSITION*>(record);  // only the pointer travels
  struct Case {
    bool bFlash;
    const GPS_POSITION* pGps;
    int nSizeCode;
    DWORD bLarge;
  };
  // The size codes lie on both sides of the large picture limit: 64 gives 0, while 128 and 1024
  // give 1.
  for (const Case& c :
       {Case{true, nullptr, 64, 0}, Case{false, position, 128, 1}, Case{false, nullptr, 1024, 1}}) {
    SCOPED_TRACE(c.nSizeCode);
    ExifInfoParams params;
    std::memset(&params, 0xAB, sizeof params);
    FillExifInfoParams(params,
                       {.bFlashFired = c.bFlash, .pGpsPosition = c.pGps, .nCaptureSizeCode = c.nSizeCode});
    EXPECT_EQ(params.cbSize, sizeof(ExifInfoParams));
    EXPECT_EQ(params.bFlashFired, c.bFlash ? 1u : 0u);
    EXPECT_EQ(params.pGpsPosition, c.pGps);
    EXPECT_EQ(std::u16string(params.szOwner), std::u16string(259, u'o'));
    EXPECT_EQ(params.bLargePicture, c.bLarge);
  }
}

TEST(JpegDriverParamsTest, EncodeRecordFlagsAndSizes) {
  struct Case {
    const char* name;
    bool bChangeOsd;
    int nShotOrientation;
    bool bPortrait;
    CameraCaptureType type;
    DWORD dwFlags;
    bool bSwapped;
  };
  // Portrait counts only if the type allows it; contact pictures and GPS photos fall back to the
  // upright rows. In force, it swaps the picture sides and gives 0x2002, or 0x4002 in the row with
  // orientation 3. Otherwise the flags are 0x1002, and 0x8002 needs both a changed OSD and
  // orientation 3: a change with orientation 1 stays at 0x1002.
  const Case cases[] = {
      {"normal", false, 3, false, CameraCaptureType::PHOTO, 0x1002, false},
      {"OSD changed, orientation 1", true, 1, false, CameraCaptureType::PHOTO, 0x1002, false},
      {"OSD changed, orientation 3", true, 3, false, CameraCaptureType::PHOTO, 0x8002, false},
      {"portrait photo", false, 1, true, CameraCaptureType::PHOTO, 0x2002, true},
      {"portrait, orientation 3", true, 3, true, CameraCaptureType::BURST, 0x4002, true},
      {"portrait sports", false, 2, true, CameraCaptureType::SPORTS, 0x2002, true},
      {"portrait panorama", true, 2, true, CameraCaptureType::PANORAMA, 0x2002, true},
      {"portrait has no effect on contact pictures", false, 1, true, CameraCaptureType::CONTACT_PICTURE,
       0x1002, false},
      {"nor on GPS photos", true, 3, true, CameraCaptureType::GPS_PHOTO, 0x8002, false},
  };
  BYTE frame[4] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-zero start value shows that filling the record also resets the caller's output size to
    // 0.
    DWORD nOutput = 999;
    EncodeJpegParams params;
    std::memset(&params, 0xAB, sizeof params);
    FillEncodeJpegParams(params, {.pSource = frame,
                                  .nSourceWidth = 2048,
                                  .nSourceHeight = 1536,
                                  .nPictureWidth = 1280,
                                  .nPictureHeight = 960,
                                  .chQuality = 'Z',
                                  .bChangeOsdOrientation = c.bChangeOsd,
                                  .nShotOrientation = c.nShotOrientation,
                                  .bEncodePortrait = c.bPortrait,
                                  .type = c.type,
                                  .pnOutputSize = &nOutput});
    EXPECT_EQ(params.cbSize, sizeof(EncodeJpegParams));
    EXPECT_EQ(params.dwFlags, c.dwFlags);
    EXPECT_EQ(params.pSource, frame);
    EXPECT_EQ(params.nSourceWidth, 2048u);
    EXPECT_EQ(params.nSourceHeight, 1536u);
    // Only the picture size is swapped, 1280 x 960 becoming 960 x 1280; the source size above
    // stays as it was passed.
    EXPECT_EQ(params.nPictureWidth, c.bSwapped ? 960u : 1280u);
    EXPECT_EQ(params.nPictureHeight, c.bSwapped ? 1280u : 960u);
    EXPECT_EQ(params.chQuality, 'Z');
    EXPECT_EQ(params.pOutput, nullptr);
    EXPECT_EQ(params.pnOutputSize, &nOutput);
    EXPECT_EQ(nOutput, 0u);
  }
}

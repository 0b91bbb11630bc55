// The still shot in the real application object with the simulated driver: the quick view and the
// encode thread, the shot without the action screen, the encoder choice, the GPS directory, and
// the faults of a shot (a failed write, a stray third frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_string_ids.h"
#include "app/modes/app_fixture.h"
#include "camera/jpeg_encoder.h"
#include "camera/jpeg_exif.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/dummy/gps_receiver.h"
#include "platform/linux/kernel/clock.h"

namespace app_test {
namespace {

constexpr int kGpsPhoto = 8;

// The last component of a device path (the names are plain ASCII).
std::string FileName(const CWString& strPath) {
  const std::u16string path(static_cast<LPCWSTR>(strPath));
  const std::u16string name = path.substr(path.find_last_of(u'\\') + 1);
  return std::string(name.begin(), name.end());
}

class StillPipelineThreads : public AppTest {
 protected:
  // Shoots from the preview; the call returns once the shot has left the UI thread's hands.
  void Shoot() {
    App().m_bStartupChecked = 1;
    App().OnCaptureButton();
  }
  // Return on the review screen: the encode thread is joined and the preview starts again.
  void LeaveReview() {
    ASSERT_TRUE(HasMode(CM_REVIEW)) << Trace();
    KeyDown(VK_RETURN);
    Pump();
  }
  std::vector<std::filesystem::path> Pictures() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Device().root() / "fs"))
      if (entry.is_regular_file() && entry.path().extension() == ".jpg") found.push_back(entry.path());
    return found;
  }
  // The only picture, after checking that it decodes at its capture size.
  std::string OnlyPicture(const std::string& size) {
    const auto pictures = Pictures();
    EXPECT_EQ(pictures.size(), 1u) << Trace();
    if (pictures.size() != 1) return {};
    const std::string path = pictures[0].string();
    EXPECT_EQ(Shell("identify -format '%m %w %h' '" + path + "' 2>&1"), "JPEG " + size);
    return path;
  }
  void SetCaptureSize(int nProfileKey, int nCode) {
    const std::u16string path =
        u"SOFTWARE\\Tarsk\\Camera\\P" + std::u16string(1, u'0' + nProfileKey) + u"\\MainCamCaptSize";
    ASSERT_TRUE(RegWriteDword(path.c_str(), static_cast<DWORD>(nCode), HKEY_LOCAL_MACHINE));
  }
};

TEST_F(StillPipelineThreads, TheQuickViewShowsTheShotWhileTheThreadSavesIt) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  Shoot();
  // The review screen holds the scene inside the view rectangle and black above it.
  EXPECT_TRUE(HasMode(CM_REVIEW));
  EXPECT_EQ(app.BaseModeBits(), CM_REC_IMAGE);
  ASSERT_EQ(app.m_reviewScreen.size(), static_cast<size_t>(OSD_SCREEN_WIDTH * OSD_SCREEN_HEIGHT));
  // The first frame was acknowledged only after the review picture was built from it.
  EXPECT_LT(TraceAt("  +Switch2Review()"), TraceAt("    Save Image OK")) << Trace();
  const std::vector<uint16_t> review = app.m_reviewScreen;
  const RECT rc = app.m_preview.m_rcView;
  // The thread writes the file while the review shows.
  for (int i = 0; i < 1000 && app.IsSavingPicture(); ++i) Sleep(10);
  EXPECT_FALSE(app.IsSavingPicture());
  EXPECT_EQ(Pictures().size(), 1u);
  EXPECT_TRUE(HasMode(CM_REVIEW));

  LeaveReview();
  EXPECT_FALSE(app.m_still.HasEncodeThread());
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW) << Trace();
  EXPECT_FALSE(HasMode(CM_REVIEW | CM_MSGBOX));
  const std::string path = OnlyPicture("2048 1536");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(FileName(app.m_strLastCapture), std::filesystem::path(path).filename().string()) << path;
  // The review shows the saved picture turned the way the preview turns the sensor (a quarter
  // clockwise) in the view rectangle: close to it, and far from the picture turned the other way.
  ASSERT_EQ(rc.right - rc.left, 240);
  ASSERT_EQ(rc.bottom - rc.top, 320);
  const auto difference = [&](int nDegrees) {
    const std::string rgb = Shell("convert '" + path + "' -rotate " + std::to_string(nDegrees) +
                                  " -resize '240x320!' -depth 8 rgb:-");
    if (rgb.size() != 240u * 320 * 3) return 1e9;
    double dSum = 0;
    for (int y = 0; y < 320; ++y) {
      for (int x = 0; x < 240; ++x) {
        const uint16_t p = review[static_cast<size_t>((rc.top + y) * OSD_SCREEN_WIDTH + rc.left + x)];
        const int anShown[3] = {(p >> 11) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3};
        for (int c = 0; c < 3; ++c)
          dSum += std::abs(anShown[c] -
                           static_cast<unsigned char>(rgb[static_cast<size_t>((y * 240 + x) * 3 + c)]));
      }
    }
    return dSum / (240.0 * 320 * 3);
  };
  const double dRight = difference(90), dWrong = difference(270);
  EXPECT_LT(dRight, 16.0) << dWrong;
  EXPECT_LT(dRight * 2, dWrong);
}

TEST_F(StillPipelineThreads, WithoutTheActionScreenTheShotIsSavedBeforeThePreviewReturns) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.m_prefs.SetActionScreenOn(false);
  Shoot();
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW) << Trace();
  EXPECT_FALSE(HasMode(CM_REVIEW));
  EXPECT_FALSE(TraceHas("  +Switch2Review()"));
  EXPECT_FALSE(TraceHas("WaitForSingleObject(m_htEncodeImage)"));
  // Acknowledged at once: the driver's wait ends before anything is encoded.
  EXPECT_LT(TraceAt(" SetEvent CB sync"), TraceAt("[Camera-AP] : +++++++++EncodeImage+++++++++++++"));
  EXPECT_FALSE(OnlyPicture("2048 1536").empty());
}

// The driver encodes frames of its own format at the picture's size; capture-size code 4 goes
// planar to the program's encoder. Either writes the device's EXIF configuration.
struct EncoderCase {
  int nCode;
  const char* pszSize;
  const char* pszFormat;
};

class StillEncoderThreads : public StillPipelineThreads, public ::testing::WithParamInterface<EncoderCase> {};

TEST_P(StillEncoderThreads, ChoosesTheEncoderByFormatAndSize) {
  const EncoderCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SetCaptureSize(1, c.nCode));
  ASSERT_TRUE(RegWriteString(u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo\\Model", u"Model Nine",
                             HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(RegWriteDword(u"Software\\Tarsk\\Camera\\P9\\Enable", 1, HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(
      RegWriteDword(u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo\\ColorSpace", 1, HKEY_LOCAL_MACHINE));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.SetActionScreenOn(false);
  Shoot();
  EXPECT_TRUE(TraceHas(std::string("[Camera-AP] : Encode format : ") + c.pszFormat)) << Trace();
  const std::string path = OnlyPicture(c.pszSize);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(Shell("exiftool -s -s -s -Make -Model -ExifVersion -ColorSpace '" + path + "'"),
            "TARSK\nModel Nine\n0220\nsRGB\n");
  EXPECT_EQ(Shell("exiftool -validate -warning -a -s -s -s '" + path + "'"), "OK\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, StillEncoderThreads,
                         ::testing::Values(EncoderCase{1024, "2048 1536", "65537"},
                                           EncoderCase{64, "640 480", "65537"},
                                           EncoderCase{4, "160 120", "131073"}));

// A large picture from the driver's encoder and one from the program's, for the same picture
// information, carry the same EXIF fields and the same screen-size thumbnail.
TEST_F(StillPipelineThreads, BothEncodersWriteTheSameExifForTheSameRecord) {
  ASSERT_NO_FATAL_FAILURE(SetCaptureSize(1, 128));
  ASSERT_TRUE(
      RegWriteDword(u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo\\ColorSpace", 2, HKEY_LOCAL_MACHINE));
  const std::u16string owner = u"Ann Owner";
  ASSERT_TRUE(RegWriteBinary(u"ControlPanel\\Owner\\Owner", owner.c_str(),
                             static_cast<DWORD>((owner.size() + 1) * sizeof(char16_t)), HKEY_CURRENT_USER));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.m_prefs.SetActionScreenOn(false);
  Shoot();
  ASSERT_TRUE(TraceHas("[Camera-AP] : Encode format : 65537")) << Trace();
  const std::string driverPath = OnlyPicture("1280 960");
  ASSERT_FALSE(driverPath.empty());
  // The same picture through the program's encoder, with the settings the shot was taken with.
  std::vector<BYTE> planar(1280 * 960 * 3 / 2, 128);
  std::vector<BYTE> thumbSource(320 * 240 * 3 / 2, 100);
  JpegPictureInput input;
  input.pFrame = planar.data();
  input.nFrameBytes = planar.size();
  input.nWidth = 1280;
  input.nHeight = 960;
  input.dwFormat = STILL_FORMAT_PLANAR;
  input.dwQualityBit = JpegQualityBitFromLetter('U');
  input.pThumbSrc = thumbSource.data();
  input.nThumbSrcBytes = thumbSource.size();
  input.nThumbWidth = 320;
  input.nThumbHeight = 240;
  SYSTEMTIME st{};
  GetLocalTime(&st);
  std::vector<BYTE> out(planar.size() + 256 * 1024);
  size_t nOut = 0;
  ASSERT_EQ(EncodePictureWithExif(input, LoadExifSettings(), st, out.data(), out.size(), &nOut),
            JPEG_ENCODE_OK);
  const std::string programPath = (Device().root() / "program.jpg").string();
  {
    std::FILE* pFile = std::fopen(programPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    ASSERT_EQ(std::fwrite(out.data(), 1, nOut, pFile), nOut);
    std::fclose(pFile);
  }
  const std::string fields = "-Make -Model -Artist -ExifVersion -ColorSpace -ExifImageWidth -ExifImageHeight";
  const auto exif = [&](const std::string& path) {
    return Shell("exiftool -s -s -s " + fields + " '" + path + "'") +
           Shell("exiftool -b -ThumbnailImage '" + path + "' | identify -format '%w %h' -");
  };
  const std::string driver = exif(driverPath);
  EXPECT_EQ(driver, exif(programPath));
  // Colour space 2 is not written; the thumbnail is the screen-size copy.
  EXPECT_EQ(driver.find("Uncalibrated"), std::string::npos) << driver;
  EXPECT_NE(driver.find("Ann Owner\n"), std::string::npos) << driver;
  EXPECT_NE(driver.find("\n1280\n960\n320 240"), std::string::npos) << driver;
}

// With the sliding keyboard out and the OSD turned, the picture is written the other way up, by
// either encoder: close to the upright shot turned half a circle, far from it unturned.
class StillUpsideDownThreads : public StillPipelineThreads, public ::testing::WithParamInterface<int> {};

TEST_P(StillUpsideDownThreads, TheTurnedShotIsWrittenUpsideDown) {
  ASSERT_NO_FATAL_FAILURE(SetCaptureSize(1, GetParam()));
  // A still picture: the animated parts of the scene would blur the comparison.
  const std::string still = (Device().root() / "still.png").string();
  ASSERT_EQ(Shell("convert -size 320x240 gradient:red-blue -fill yellow -draw 'rectangle 10,10 120,80' '" +
                  still + "' && echo ok"),
            "ok\n");
  ASSERT_TRUE(platform::cameraSettings().set("source", still));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.m_prefs.SetActionScreenOn(false);
  Shoot();
  ASSERT_EQ(Pictures().size(), 1u) << Trace();
  const std::string upright = Pictures()[0].string();
  app.m_bChangeOsdOrientation = 1;
  app.m_anOrientationCode = {3, 2, 3};
  Shoot();
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 2u) << Trace();
  const std::string turned = pictures[0].string() == upright ? pictures[1].string() : pictures[0].string();
  const auto difference = [&](const std::string& rotate) {
    const std::string a = Shell("convert '" + upright + "' " + rotate + " -resize '64x48!' -depth 8 rgb:-");
    const std::string b = Shell("convert '" + turned + "' -resize '64x48!' -depth 8 rgb:-");
    if (a.size() != 64u * 48 * 3 || b.size() != a.size()) return 1e9;
    double dSum = 0;
    for (size_t i = 0; i < a.size(); ++i)
      dSum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    return dSum / static_cast<double>(a.size());
  };
  const double dTurned = difference("-rotate 180"), dUnturned = difference("");
  EXPECT_LT(dTurned * 3, dUnturned) << dTurned << " " << dUnturned;
  EXPECT_TRUE(platform::cameraSettings().clear("source"));
}

INSTANTIATE_TEST_SUITE_P(Encoders, StillUpsideDownThreads, ::testing::Values(1024, 4));

// The driver writes its EXIF from the picture information of the shot: the owner is the Artist.
TEST_F(StillPipelineThreads, TheDriversPictureNamesTheOwner) {
  const std::u16string owner = u"Ann Owner";
  ASSERT_TRUE(RegWriteBinary(u"ControlPanel\\Owner\\Owner", owner.c_str(),
                             static_cast<DWORD>((owner.size() + 1) * sizeof(char16_t)), HKEY_CURRENT_USER));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.SetActionScreenOn(false);
  Shoot();
  EXPECT_TRUE(TraceHas("[Camera-AP] : Encode format : 65537"));
  const std::string path = OnlyPicture("2048 1536");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(Shell("exiftool -s -s -s -Artist '" + path + "'"), "Ann Owner\n");
}

// A packed 4:2:2 frame (the camera's byte order) is scaled to the picture size, turned to the
// encoder's order and written by the program: the file has the picture's size and colour.
TEST_F(StillPipelineThreads, APackedFrameIsScaledAndEncodedByTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  // Red: Y 81, U 90, V 240, as Y0 U Y1 V groups.
  std::vector<BYTE> frame;
  for (int i = 0; i < 64 * 48 / 2; ++i) frame.insert(frame.end(), {81, 90, 81, 240});
  StillFrameRecord& rec = app.m_still.Record();
  rec = StillFrameRecord{};
  rec.nFrameWidth = 64;
  rec.nFrameHeight = 48;
  rec.nPictureWidth = 32;
  rec.nPictureHeight = 24;
  rec.pFrame = frame.data();
  rec.nFrameBytes = frame.size();
  rec.bScaleDone = FALSE;
  rec.dwFrameFormat = STILL_FORMAT_PACKED422;
  ASSERT_EQ(app.BeginSnapSave(TRUE), 0);
  const int nResult = app.EncodeImage(nullptr);
  app.FinishSnapSave(nResult, TRUE);
  ASSERT_EQ(nResult, 0) << Trace();
  EXPECT_TRUE(TraceHas("[Camera-AP] : Encode format : 262146"));
  const std::string path = OnlyPicture("32 24");
  ASSERT_FALSE(path.empty());
  const std::string mean =
      Shell("convert '" + path +
            "' -resize '1x1!' -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:");
  int r = 0, g = 0, b = 0;
  ASSERT_EQ(std::sscanf(mean.c_str(), "%d %d %d", &r, &g, &b), 3) << mean;
  EXPECT_GT(r, 200) << mean;
  EXPECT_LT(g, 60) << mean;
  EXPECT_LT(b, 60) << mean;
}

// The GPS time and date stamps as exiftool prints them for a fix's UTC time: whole seconds, and the
// date without zero padding and with its closing period.
std::string UtcTexts(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u\n%u:%u:%u.\n", unsigned{t.wHour}, unsigned{t.wMinute},
                unsigned{t.wSecond}, unsigned{t.wYear}, unsigned{t.wMonth}, unsigned{t.wDay});
  return text;
}

// A GPS photo with a position carries it in its GPS directory, whichever encoder wrote it.
class StillGpsThreads : public StillPipelineThreads, public ::testing::WithParamInterface<int> {};

TEST_P(StillGpsThreads, TheGpsDirectoryHoldsThePosition) {
  ASSERT_NO_FATAL_FAILURE(SetCaptureSize(9, GetParam()));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // The receiver has a fix before the type is chosen: the first search step takes it.
  platform::GpsReceiverState receiver;
  receiver.mode = platform::GpsReceiverMode::kFix;
  receiver.latitude = -33.8568;
  receiver.longitude = 151.2153;
  receiver.hadFix = true;
  ASSERT_TRUE(platform::setGpsReceiverState(receiver));
  App().m_bStartupChecked = 1;
  ASSERT_NO_FATAL_FAILURE(UseProfile(kGpsPhoto));
  ASSERT_TRUE(PumpUntil([&] { return App().m_gps.HasPosition(); })) << Trace();
  ASSERT_FALSE(HasMode(CM_MSGBOX)) << "a fix at once needs no search box";
  GPS_POSITION held{};
  ASSERT_TRUE(App().m_gps.GetPositionCopy(&held));
  App().m_prefs.SetActionScreenOn(false);
  Shoot();
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 1u) << Trace();
  const std::string path = pictures[0].string();
  EXPECT_EQ(Shell("exiftool -n -s -s -s -GPSLatitudeRef -GPSLatitude -GPSLongitudeRef -GPSLongitude "
                  "-GPSTimeStamp -GPSDateStamp '" +
                  path + "'"),
            "S\n-33.8566666666667\nE\n151.215277777778\n" + UtcTexts(held.stUTCTime))
      << Trace();
  EXPECT_EQ(Shell("exiftool -validate -warning -a -s -s -s '" + path + "'"), "OK\n");
}

INSTANTIATE_TEST_SUITE_P(Encoders, StillGpsThreads, ::testing::Values(1024, 4));

TEST_F(StillPipelineThreads, AFailedWriteLeavesNoFileAndTheNumbersAsTheyWere) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  const int32_t nNumber = app.Settings().nImageFileNumber;
  const CWString strLast = app.m_strLastCapture;
  // The space runs out after the shutter's check: the shot is taken, its write fails. The encode
  // thread starts only from the UI thread, after this.
  Shoot();
  platform::setStorageLimit(u"", 1000);
  // The thread's failure ends the review by itself.
  for (int i = 0; i < 1000 && app.IsSavingPicture(); ++i) Sleep(10);
  Pump();
  EXPECT_FALSE(HasMode(CM_REVIEW)) << Trace();
  EXPECT_TRUE(Pictures().empty()) << Trace();
  EXPECT_FALSE(TraceHas("    Save Image OK"));
  EXPECT_EQ(app.Settings().nImageFileNumber, nNumber);
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(app.m_strLastCapture)),
            std::u16string(static_cast<LPCWSTR>(strLast)));
  // The failure is told, by its cause, when the review ends.
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_TRUE(TraceHas("[Cam-AP] : error box 30020, code 46022, last error 2006")) << Trace();
  CWString strFull;
  strFull.LoadString(46022);
  EXPECT_NE(app.m_pMsgBox->Body().Find(static_cast<LPCWSTR>(strFull)), -1) << Trace();
  EXPECT_EQ(app.m_pMsgBox->Body().Find(u"46022"), -1);
}

TEST_F(StillPipelineThreads, AStrayThirdFrameIsIgnored) {
  ASSERT_TRUE(platform::cameraSettings().set("still-fault", "third"));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  Shoot();
  LeaveReview();
  EXPECT_EQ(App().m_still.CallbacksTaken(), 2);
  EXPECT_FALSE(OnlyPicture("2048 1536").empty());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
  EXPECT_TRUE(platform::cameraSettings().clear("still-fault"));
}

// A second frame that never comes, or comes after the program stopped waiting, ends the shot with
// the missing-frame message: no file, no review left open, the preview running again.
class StillMissingFrameThreads : public StillPipelineThreads,
                                 public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    platform::setClockSpeed(1);
    EXPECT_TRUE(platform::cameraSettings().clearAll());
    StillPipelineThreads::TearDown();
  }
};

TEST_P(StillMissingFrameThreads, EndsTheShotWithItsMessage) {
  ASSERT_TRUE(platform::cameraSettings().set("still-fault", GetParam()));
  ASSERT_TRUE(platform::cameraSettings().set("still-late-ms", "12000"));
  // A small picture keeps the driver's frames quick while the program's 10000 ms wait is sped up.
  ASSERT_NO_FATAL_FAILURE(SetCaptureSize(1, 4));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_TRUE(platform::setClockSpeed(10));
  Shoot();
  Pump();
  EXPECT_TRUE(TraceHas("[Cam-AP] : Can't get image 2nd callback")) << Trace();
  EXPECT_TRUE(Pictures().empty());
  // The error box holds the camera: the preview stops behind it.
  EXPECT_EQ(App().BaseModeBits(), CM_IDLE) << Trace();
  EXPECT_FALSE(HasMode(CM_REVIEW));
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_TRUE(TraceHas("[Cam-AP] : error box 30020")) << Trace();
  EXPECT_FALSE(App().m_still.IsShotOpen());
  // The next shot starts its handshake afresh and is saved.
  KeyDown(VK_RETURN);
  ASSERT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
  ASSERT_TRUE(platform::cameraSettings().clear("still-fault"));
  App().m_prefs.SetActionScreenOn(false);
  Shoot();
  EXPECT_EQ(Pictures().size(), 1u) << Trace();
  EXPECT_EQ(App().m_still.CallbacksTaken(), 2);
}

INSTANTIATE_TEST_SUITE_P(Faults, StillMissingFrameThreads, ::testing::Values("no-second", "late"));

}  // namespace
}  // namespace app_test

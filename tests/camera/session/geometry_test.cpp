// The begin record FillCameraParameter builds for every capture type, camera and mode, the picture
// sizes, the frame flags, and the requests it refuses.
#include <gtest/gtest.h>

#include <string>

#include "session_fixture.h"

namespace camera_test {
namespace {

using CT = CameraCaptureType;
using CK = CameraCallbackKind;
// One-letter modes keep the rows of the tables below short enough to be read as columns.
constexpr CameraMode P = CameraMode::PREVIEW;
constexpr CameraMode I = CameraMode::REC_IMAGE;
constexpr CameraMode V = CameraMode::REC_VIDEO;

// What the record says about the stream: its session kind, who gets the frames, who draws them.
struct Stream {
  BYTE bySessionKind;
  CK callback;
  BYTE bDriverDraws;
  BYTE byEncodeKind;
};
// The kinds 2, 4 and 6 belong to preview, still and recording without light. With the light on,
// each is one lower, as the test of the light and the flash shows, so these constants fit only
// while the host's flash is off.
constexpr Stream kPreview{2, CK::NONE, 1, 0};
constexpr Stream kStillShot{4, CK::CAPTURE, 0, 2};
constexpr Stream kRecording{6, CK::RECORD, 1, 3};

// One request and the record expected for it. Both rectangles name their last column and row, so
// the size is right - left + 1. In the 6.4x preview the crop runs from 848 to 1199, which is 352
// columns, and 2048 - 1200 leaves 848 on the other side as well: the crop is centred in the
// source.
struct GeometryCase {
  const char* name;
  CameraMode mode;
  int nCamera;
  CT type;
  DWORD dwProperty;
  int nSize;
  // An index into a zoom list, not a factor. Some rows go past the end of their list on purpose:
  // index 7 with six steps gives the crop of the last step, 320 x 240 out of 640 x 480, which is
  // 2.0x.
  int nZoom;
  SIZE source;
  RECT crop;    // inclusive
  RECT screen;  // inclusive
  // The frame size, lying on its side compared with the upright screen. At 8x the frame is 272 x
  // 208 and the screen rectangle becomes 208 wide and 272 high, the same picture turned by a
  // quarter.
  SIZE sensor;
  Stream stream;
};

// Display 240 x 320: the view is (0, 0)-(240, 320), (0, 16)-(240, 304) for the sizes 8 and 32, and
// (0, 72)-(240, 248) for the contact picture.
// clang-format off
const GeometryCase kGeometry[] = {
    // mode, camera, type, property, size, zoom, source, crop, screen, sensor, stream
    {"photo 64 main preview",
     P, 1, CT::PHOTO,           kStill, 64,   0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {320, 240},   kPreview},
    {"photo 64 main preview at 6.4x (crop from the larger source)",
     P, 1, CT::PHOTO,           kStill, 64,   13, {2048, 1536}, {848, 633, 1199, 902},  {0, 0, 239, 319},  {320, 240},   kPreview},
    {"photo 64 second preview",
     P, 2, CT::PHOTO,           kStill, 64,   0,  {640, 480},   {0, 0, 639, 479},       {0, 0, 239, 319},  {320, 240},   kPreview},
    {"photo 8 main preview",
     P, 1, CT::PHOTO,           kStill, 8,    0,  {1024, 768},  {40, 0, 983, 767},      {0, 16, 239, 303}, {288, 240},   kPreview},
    {"photo 32 second preview",
     P, 2, CT::PHOTO,           kStill, 32,   0,  {640, 480},   {32, 0, 607, 479},      {0, 16, 239, 303}, {288, 240},   kPreview},
    {"photo 64 main still",
     I, 1, CT::PHOTO,           kStill, 64,   0,  {2048, 1536}, {0, 0, 2047, 1535},     {0, 0, 239, 319},  {640, 480},   kStillShot},
    {"photo 4 main still: frames capped at 320 x 240",
     I, 1, CT::PHOTO,           kStill, 4,    0,  {2048, 1536}, {0, 0, 2047, 1535},     {0, 0, 239, 319},  {320, 240},   kStillShot},
    {"photo 4 main still at 3.6x",
     I, 1, CT::PHOTO,           kStill, 4,    9,  {2048, 1536}, {736, 552, 1311, 983},  {0, 0, 239, 319},  {320, 240},   kStillShot},
    {"photo 4 main still at 8x: the crop itself, screen moved to the corner",
     I, 1, CT::PHOTO,           kStill, 4,    15, {2048, 1536}, {888, 664, 1159, 871},  {0, 0, 207, 271},  {272, 208},   kStillShot},
    {"photo 8 second still: small frame, screen moved to the corner",
     I, 2, CT::PHOTO,           kStill, 8,    0,  {640, 480},   {144, 96, 495, 383},    {0, 0, 143, 175},  {176, 144},   kStillShot},
    {"photo 1024 main still",
     I, 1, CT::PHOTO,           kStill, 1024, 0,  {2048, 1536}, {0, 0, 2047, 1535},     {0, 0, 239, 319},  {2048, 1536}, kStillShot},
    {"photo 512 still, stored zoom beyond its one step",
     I, 1, CT::PHOTO,           kStill, 512,  3,  {2048, 1536}, {0, 0, 2047, 1535},     {0, 0, 239, 319},  {1600, 1200}, kStillShot},
    {"video 16 main preview",
     P, 1, CT::VIDEO,           kVideo, 16,   0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {320, 240},   kPreview},
    {"video 16 main preview at 1.2x",
     P, 1, CT::VIDEO,           kVideo, 16,   1,  {2048, 1536}, {496, 128, 1551, 1407}, {0, 0, 239, 319},  {320, 240},   kPreview},
    {"video 8 second preview: full screen whatever the view",
     P, 2, CT::VIDEO,           kVideo, 8,    0,  {640, 480},   {0, 0, 639, 479},       {0, 0, 239, 319},  {288, 240},   kPreview},
    {"video 16 main recording",
     V, 1, CT::VIDEO,           kVideo, 16,   0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {320, 240},   kRecording},
    {"video 32 second recording",
     V, 2, CT::VIDEO,           kVideo, 32,   0,  {640, 480},   {32, 0, 607, 479},      {0, 16, 239, 303}, {352, 288},   kRecording},
    {"video 8 main recording at 1.4x",
     V, 1, CT::VIDEO,           kVideo, 8,    2,  {1024, 768},  {248, 64, 775, 703},    {0, 16, 239, 303}, {176, 144},   kRecording},
    {"theme 16 main preview",
     P, 1, CT::PICTURE_THEME,   kStill, 16,   0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {320, 240},   kPreview},
    {"theme 16 second preview, zoom beyond its six steps",
     P, 2, CT::PICTURE_THEME,   kStill, 16,   7,  {640, 480},   {160, 120, 479, 359},   {0, 0, 239, 319},  {320, 240},   kPreview},
    {"theme 16 main still",
     I, 1, CT::PICTURE_THEME,   kStill, 16,   0,  {2048, 1536}, {0, 0, 2047, 1535},     {0, 0, 239, 319},  {320, 240},   kStillShot},
    {"theme 16 second still, zoom beyond its six steps",
     I, 2, CT::PICTURE_THEME,   kStill, 16,   7,  {640, 480},   {160, 120, 479, 359},   {0, 0, 239, 319},  {320, 240},   kStillShot},
    {"contact 8 main preview: the short list whatever the size",
     P, 1, CT::CONTACT_PICTURE, kStill, 8,    12, {2048, 1536}, {768, 576, 1279, 959},  {0, 0, 239, 319},  {176, 240},   kPreview},
    {"contact 64 second preview",
     P, 2, CT::CONTACT_PICTURE, kStill, 64,   0,  {640, 480},   {0, 0, 639, 479},       {0, 0, 239, 319},  {176, 240},   kPreview},
    {"contact 64 main still, zoom beyond its six steps",
     I, 1, CT::CONTACT_PICTURE, kStill, 64,   8,  {2048, 1536}, {736, 384, 1311, 1151}, {0, 72, 239, 247}, {480, 640},   kStillShot},
    {"contact 16 main still at 3.2x",
     I, 1, CT::CONTACT_PICTURE, kStill, 16,   8,  {2048, 1536}, {824, 496, 1223, 1039}, {0, 72, 239, 247}, {240, 320},   kStillShot},
    {"contact 16 second still",
     I, 2, CT::CONTACT_PICTURE, kStill, 16,   0,  {640, 480},   {136, 0, 503, 479},     {0, 72, 239, 247}, {240, 320},   kStillShot},
    {"mms video 8 main preview",
     P, 1, CT::MMS_VIDEO,       kVideo, 8,    0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {288, 240},   kPreview},
    {"mms video 2 second recording",
     V, 2, CT::MMS_VIDEO,       kVideo, 2,    0,  {640, 480},   {0, 0, 639, 479},       {0, 0, 239, 319},  {128, 96},    kRecording},
    {"panorama 64 main preview",
     P, 1, CT::PANORAMA,        kStill, 64,   0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {320, 240},   kPreview},
    {"panorama 16 main still",
     I, 1, CT::PANORAMA,        kStill, 16,   0,  {2048, 1536}, {0, 0, 2047, 1535},     {0, 0, 239, 319},  {320, 240},   kStillShot},
    {"panorama 16 second still",
     I, 2, CT::PANORAMA,        kStill, 16,   0,  {640, 480},   {0, 0, 639, 479},       {0, 0, 239, 319},  {320, 240},   kStillShot},
    {"burst 16 main preview",
     P, 1, CT::BURST,           kStill, 16,   0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {320, 240},   kPreview},
    {"burst 8 main still: drawn by the driver, screen kept",
     I, 1, CT::BURST,           kStill, 8,    0,  {1024, 768},  {0, 0, 1023, 767},      {0, 16, 239, 303}, {176, 144},   {4, CK::BURST, 1, 2}},
    {"sports 16 second still",
     I, 2, CT::SPORTS,          kStill, 16,   0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {320, 240},   {4, CK::SPORTS, 1, 2}},
    {"gps photo 128 main still",
     I, 1, CT::GPS_PHOTO,       kStill, 128,  0,  {2048, 1536}, {0, 0, 2047, 1535},     {0, 0, 239, 319},  {1280, 960},  kStillShot},
    {"gps photo 64 second preview",
     P, 2, CT::GPS_PHOTO,       kStill, 64,   0,  {640, 480},   {0, 0, 639, 479},       {0, 0, 239, 319},  {320, 240},   kPreview},
    {"video share 16 main preview",
     P, 1, CT::VIDEO_SHARE,     kVideo, 16,   0,  {1024, 768},  {0, 0, 1023, 767},      {0, 0, 239, 319},  {320, 240},   kPreview},
    {"video share 16 second recording",
     V, 2, CT::VIDEO_SHARE,     kVideo, 16,   0,  {640, 480},   {0, 0, 639, 479},       {0, 0, 239, 319},  {320, 240},   kRecording},
};
// clang-format on

class FillCameraParameter : public SessionTest {
 protected:
  // Fills the record for the profile in the mode; false when refused.
  bool Fill(CameraMode mode, const CameraProfileInfo& profile, CameraBeginParams& params,
            CK* pKind = nullptr) {
    // Profile and mode go to the host first, because the call below takes neither as an argument;
    // whatever else a test has set on the host stays in force.
    Use(profile);
    host.mode = mode;
    return session->FillCameraParameter(params, pKind);
  }
};

// Runs the whole table through one session. Camera, view type, zoom, profile and mode are set anew
// for each row, so no row depends on the one before it; a new host setting that affects the
// geometry would have to be set here too.
TEST_F(FillCameraParameter, EveryTypeCameraAndMode) {
  for (const GeometryCase& c : kGeometry) {
    SCOPED_TRACE(c.name);
    host.nActiveCamera = c.nCamera;
    host.dwViewCaptureType = static_cast<DWORD>(c.type);
    host.settings.byZoomIndex = static_cast<uint8_t>(c.nZoom);
    CameraBeginParams p{};
    // Preview expects an encode rectangle of zeros, which a zeroed record would show even if
    // nobody had written it. The 77 makes a skipped field visible.
    p.nEncodeLeft = 77;  // every field is written
    CK kind = CK::NONE;
    // A refusal ends the whole test at this row, since the checks below would only compare an
    // unfilled record.
    ASSERT_TRUE(Fill(c.mode, Profile(c.type, c.dwProperty, c.nSize), p, &kind));
    EXPECT_EQ(p.bySessionKind, c.stream.bySessionKind);
    EXPECT_EQ(p.nSourceWidth, static_cast<DWORD>(c.source.cx));
    EXPECT_EQ(p.nSourceHeight, static_cast<DWORD>(c.source.cy));
    // Comparing the four edges as one array prints them together on a failure, which shows at once
    // whether a crop is shifted or has the wrong size.
    EXPECT_EQ((std::array{p.nCropLeft, p.nCropTop, p.nCropRight, p.nCropBottom}),
              (std::array{c.crop.left, c.crop.top, c.crop.right, c.crop.bottom}));
    EXPECT_EQ(p.bDriverDraws, c.stream.bDriverDraws);
    EXPECT_EQ((std::array{p.nScreenLeft, p.nScreenTop, p.nScreenRight, p.nScreenBottom}),
              (std::array{c.screen.left, c.screen.top, c.screen.right, c.screen.bottom}));
    EXPECT_EQ((std::array{p.abyReserved[0], p.abyReserved[1], p.abyReserved[2]}),
              (std::array<BYTE, 3>{0, 8, 0}));
    EXPECT_EQ(kind, c.stream.callback);
    // Comparing two conditions checks both directions: a stream with frames must have a callback,
    // and a preview must not have one.
    EXPECT_EQ(p.pfnFrameCallback == nullptr, c.stream.callback == CK::NONE);
    EXPECT_EQ(p.byEncodeKind, c.stream.byEncodeKind);
    // Preview delivers no frames to the program; the others deliver frames of m_sizeSensor.
    const bool bFrames = c.stream.byEncodeKind != 0;
    // The encode rectangle is inclusive too and starts at the corner. A 640 x 480 still gives 0,
    // 0, 639, 479, while a preview gives four zeros although its frame size is set.
    EXPECT_EQ((std::array{p.nEncodeLeft, p.nEncodeTop, p.nEncodeRight, p.nEncodeBottom}),
              (std::array<LONG, 4>{0, 0, bFrames ? c.sensor.cx - 1 : 0, bFrames ? c.sensor.cy - 1 : 0}));
    // Checked for previews as well: the session works out the frame size there even though the
    // record does not carry it.
    EXPECT_EQ(session->m_sizeSensor.cx, c.sensor.cx);
    EXPECT_EQ(session->m_sizeSensor.cy, c.sensor.cy);
  }
}

// Uses the row of the small still at 8x because it passes through the step that changes the screen
// rectangle. The trace therefore holds two screens, first the full 239 x 319 edges and then the
// modified 207 x 271. The frame edges 271 and 207 follow from the crop: 1159 - 888 = 271 and 871 -
// 664 = 207.
TEST_F(FillCameraParameter, TracesTheGeometryWithTheSystemsTexts) {
  host.settings.byZoomIndex = 15;
  CameraBeginParams p{};
  ASSERT_TRUE(Fill(I, Profile(CT::PHOTO, kStill, 4), p));
  for (const char* line :
       {"nScreenLeft = 0, nScreenTop = 0", "nScreenRight = 239, nScreenBottom = 319",
        "[Cam-AP] : FillCameraParameter : nSourceWidth = 2048, nSourceHeight = 1536",
        "[Cam-AP] : FillCameraParameter : nCropLeft : 888, nCropRight : 1159, nCropTop : 664, "
        "nCropBottom : 871",
        "[Cam-AP] : Modified screen left : 0, top : 0, right : 207, bottom : 271",
        "[Cam-AP] : FillCameraParameter : nEncodeLeft : 0, nEncodeRight : 271, nEncodeTop : 0, "
        "nEncodeBottom : 207",
        "[Cam-AP] : FillCameraParameter : m_sizeSensor.cx : 272, m_sizeSensor.cy : 208"}) {
    EXPECT_TRUE(TraceHas(line)) << line;
  }
}

// Bit 0x1 of the flash mode is the switch for still profiles and bit 0x2 the one for video
// profiles. The light counts only if the device has one and the bit of the profile's own kind is
// set: a still preview with 0x1 gives kind 1, but with 0x2 it stays at kind 2.
TEST_F(FillCameraParameter, TheLightAndTheFlashChooseTheSessionKind) {
  const struct {
    CameraMode mode;
    DWORD dwProperty;
    bool bFlashLight;
    DWORD dwFlashMode;
    BYTE kind;
  } cases[] = {
      {P, kStill, true, 0x1, 1}, {P, kStill, true, 0x2, 2},  {P, kStill, false, 0x3, 2},
      {P, kVideo, true, 0x2, 1}, {P, kVideo, true, 0x1, 2},  {I, kStill, true, 0x1, 3},
      {I, kStill, true, 0x2, 4}, {I, kStill, false, 0x1, 4}, {V, kVideo, true, 0x2, 5},
      {V, kVideo, true, 0x1, 6}, {V, kVideo, false, 0x2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << static_cast<DWORD>(c.mode) << " property "
                                    << c.dwProperty << " light " << c.bFlashLight << " switches "
                                    << c.dwFlashMode);
    // Both host values are written for each case, so a light left on by one case cannot leak into
    // the next.
    host.bFlashLight = c.bFlashLight;
    host.dwFlashMode = c.dwFlashMode;
    CameraBeginParams p{};
    // The capture type has to match the kind of property, and size 16 is used because it is valid
    // for photos and videos alike.
    ASSERT_TRUE(Fill(c.mode, Profile(c.dwProperty == kStill ? CT::PHOTO : CT::VIDEO, c.dwProperty, 16), p));
    EXPECT_EQ(p.bySessionKind, c.kind);
  }
}

// The flags are sums of independent parts. Rotations 1 and 3 add 0x1000000 to the 0x1120 of an
// unrotated preview. The frame-rate text adds 0x6000 in a preview, from 0x1001120 to 0x1007120,
// but the still expects 0x3120, just 0x2000 above the unrotated preview.
TEST_F(FillCameraParameter, FrameFlagsFollowTheOrientationAndTheFrameRateText) {
  const struct {
    CameraMode mode;
    int nRotation;
    bool bFrameRate;
    DWORD dwFlags;
  } cases[] = {
      {P, 1, false, 0x1001120}, {P, 3, false, 0x1001120}, {P, 0, false, 0x1120},   {P, 2, false, 0x1120},
      {P, 1, true, 0x1007120},  {I, 0, true, 0x3120},     {V, 1, true, 0x1007120},
  };
  for (const auto& c : cases) {
    // The switch back to decimal matters because a stream manipulator stays in force for the
    // numbers that follow.
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << static_cast<DWORD>(c.mode) << std::dec
                                    << " rotation " << c.nRotation << " frame rate " << c.bFrameRate);
    host.nRotation = c.nRotation;
    host.bFrameRateInfo = c.bFrameRate;
    CameraBeginParams p{};
    ASSERT_TRUE(
        Fill(c.mode, Profile(c.mode == V ? CT::VIDEO : CT::PHOTO, c.mode == V ? kVideo : kStill, 16), p));
    EXPECT_EQ(session->m_dwFrameFlags, c.dwFlags);
  }
}

// One record goes through six refusals in a row, and the mark set in it is checked once at the
// end, so a write by any of them would be noticed. The order counts: the callback and the profile
// are taken away late because nothing puts them back.
TEST_F(FillCameraParameter, RefusesWhatHasNoGeometry) {
  CameraBeginParams p{};
  p.nSourceWidth = 1234;
  host.mode = CameraMode::IDLE;
  EXPECT_FALSE(session->FillCameraParameter(p)) << "no stream in the idle mode";
  EXPECT_FALSE(Fill(I, Profile(static_cast<CT>(10), kStill, 64), p)) << "a capture type beyond the table";
  EXPECT_FALSE(Fill(I, Profile(CT::PHOTO, kStill, 7), p)) << "a still size without a zoom list";
  EXPECT_FALSE(Fill(V, Profile(CT::VIDEO, kVideo, 64), p)) << "a video size without a picture size";
  // The same still of size 64 is filled without trouble in the table above, so the missing
  // callback is the one thing that can refuse it here.
  host.callbacks.pfnCapture = nullptr;
  EXPECT_FALSE(Fill(I, Profile(CT::PHOTO, kStill, 64), p)) << "no capture callback";
  host.profile.reset();
  // The last still left the host in the image mode. Preview needs no callback, so going back to it
  // makes the missing profile the reason for the refusal rather than the callback removed above.
  host.mode = P;
  EXPECT_FALSE(session->FillCameraParameter(p)) << "no profile";
  EXPECT_EQ(p.nSourceWidth, 1234u) << "a refused record is left alone";
  EXPECT_TRUE(TraceHas("[Cam-AP] : FillCameraParameter : no zoom list for capture size 7"));
}

// The size code has no meaning of its own: 64 is 640 x 480 for a photo, 480 x 640 for a contact
// picture and unknown for a video. Contact pictures are upright, so their sizes have width and
// height exchanged.
TEST(GetImageCaptureSize, PictureSizesByTypeAndCode) {
  const struct {
    CT type;
    DWORD dwProperty;
    int nCode;
    bool bKnown;
    SIZE size;
  } cases[] = {
      {CT::PHOTO, kStill, 4, true, {160, 120}},
      {CT::PHOTO, kStill, 8, true, {176, 144}},
      {CT::PHOTO, kStill, 16, true, {320, 240}},
      {CT::PANORAMA, kStill, 32, true, {352, 288}},
      {CT::PHOTO, kStill, 64, true, {640, 480}},
      {CT::GPS_PHOTO, kStill, 128, true, {1280, 960}},
      {CT::PHOTO, kStill, 512, true, {1600, 1200}},
      {CT::BURST, kStill, 1024, true, {2048, 1536}},
      {CT::PHOTO, kStill, 2, false, {0, 0}},
      {CT::CONTACT_PICTURE, kStill, 16, true, {240, 320}},
      {CT::CONTACT_PICTURE, kStill, 64, true, {480, 640}},
      {CT::CONTACT_PICTURE, kStill, 4, true, {120, 160}},
      {CT::VIDEO, kVideo, 2, true, {128, 96}},
      {CT::MMS_VIDEO, kVideo, 8, true, {176, 144}},
      {CT::VIDEO, kVideo, 16, true, {320, 240}},
      {CT::VIDEO_SHARE, kVideo, 32, true, {352, 288}},
      {CT::VIDEO, kVideo, 64, false, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<DWORD>(c.type) << " code " << c.nCode);
    // Starting from 99 shows that an unknown code sets the size to 0 x 0 instead of leaving the
    // caller's old values in place.
    SIZE size{99, 99};
    EXPECT_EQ(CCameraSession::GetImageCaptureSize(Profile(c.type, c.dwProperty, c.nCode), size), c.bKnown);
    EXPECT_EQ(size.cx, c.size.cx);
    EXPECT_EQ(size.cy, c.size.cy);
  }
}

// Code 3 is no still size. The caller learns it from the result, and the trace keeps a line about
// it.
TEST_F(FillCameraParameter, AnUnknownStillSizeIsTraced) {
  SIZE size{};
  EXPECT_FALSE(CCameraSession::GetImageCaptureSize(Profile(CT::PHOTO, kStill, 3), size));
  EXPECT_TRUE(TraceHas("[Cam-AP] : Get Image Capture Size Error"));
}

// Adds nothing to the fixture; the separate class gives the zoom tests a suite name of their own.
class ZoomControl : public SessionTest {};

// The step count belongs to the list for capturing, not to the one for the preview. A photo of
// size 64 has six steps here, yet the geometry table previews the same size at index 13. The
// camera matters as well: a contact picture of size 16 has 11 steps on the main camera and 6 on
// the second. Size 7 has no list and counts as one step, although filling a record for it is
// refused.
TEST_F(ZoomControl, StepsComeFromTheListTheProfileCapturesWith) {
  const struct {
    CT type;
    DWORD dwProperty;
    int nSize;
    int nCamera;
    int nSteps;
  } cases[] = {
      {CT::PHOTO, kStill, 4, 1, 16},
      {CT::PHOTO, kStill, 512, 1, 1},
      {CT::PHOTO, kStill, 1024, 2, 1},
      {CT::PHOTO, kStill, 64, 1, 6},
      {CT::PHOTO, kStill, 16, 1, 11},
      {CT::CONTACT_PICTURE, kStill, 16, 2, 6},
      {CT::CONTACT_PICTURE, kStill, 16, 1, 11},
      {CT::BURST, kStill, 16, 2, 11},
      {CT::VIDEO, kVideo, 16, 1, 6},
      {CT::VIDEO, kVideo, 16, 2, 11},
      {CT::PHOTO, kStill, 7, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<DWORD>(c.type) << " size " << c.nSize
                                    << " camera " << c.nCamera);
    // The camera is chosen along with the profile before the count is read, since the same profile
    // can lead to different lists.
    host.nActiveCamera = c.nCamera;
    Use(Profile(c.type, c.dwProperty, c.nSize));
    EXPECT_EQ(session->ZoomStepCount(), c.nSteps);
  }
}

TEST_F(ZoomControl, StepsStopAtTheEndsAndShowTheFactor) {
  Use(Profile(CT::PHOTO, kStill, 64));  // Z5: 1.0 .. 2.0 in six steps
  EXPECT_FALSE(session->StepZoom(false));
  EXPECT_EQ(session->ZoomFactorX10(), 10);
  // Five steps lead from index 0 to 5, the last of the six entries, so the next step up has to
  // fail.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(session->StepZoom(true));
  EXPECT_EQ(host.settings.byZoomIndex, 5);
  EXPECT_EQ(session->ZoomFactorX10(), 20);
  EXPECT_FALSE(session->StepZoom(true));
  EXPECT_FALSE(session->SetZoomIndex(5)) << "unchanged";
  // Going back to 0 first makes the clamped request below a real change. From index 5 the request
  // for 15 would end at 5 again and count as unchanged.
  EXPECT_TRUE(session->SetZoomIndex(0));
  EXPECT_TRUE(session->SetZoomIndex(15)) << "beyond the list: its last step";
  EXPECT_EQ(host.settings.byZoomIndex, 5);
  // A negative index is refused, unlike one beyond the end, which is cut down to the last step.
  EXPECT_FALSE(session->SetZoomIndex(-1));
}

}  // namespace
}  // namespace camera_test

// The recording settings: the "Recparam" keys with their defaults and clamps, the byte rate, the
// driver's bit rate, the limits from the free space and the profile, and the result texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/registry_path.h"
#include "media/record_params.h"
#include "media/record_settings.h"
#include "platform/camera_driver.h"
#include "support/temp_device.h"

namespace {

// Compares settings worked out from the registry, the free space and the user's limits with tables
// of expected values. The fixture tests run on a TempDevice of their own and store values through
// Write, which stay for the rest of that test, so defaults are checked before the first Write. The
// limit, clamp and result tests need no device, as their inputs are plain arguments.
constexpr LPCWSTR kRoot = u"Software\\Tarsk\\Camera\\Recparam\\";

class RecordSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_device.ok()); }
  static void Write(const std::u16string& path, DWORD dwValue) {
    // The root ends in a backslash, so path is either a folder with a value name or a bare value
    // name directly under Recparam. A failing ASSERT_TRUE returns from this helper alone: the
    // calling test is marked failed but goes on.
    ASSERT_TRUE(RegWriteDword((std::u16string(kRoot) + path).c_str(), dwValue, HKEY_LOCAL_MACHINE));
  }
  TempDevice m_device{false};
};

TEST_F(RecordSettingsTest, FormatTableMapsEachFormatToItsWriterCodecAndContainer) {
  struct Row {
    int nFormat;
    WORD wType, wSubtype, wCodec;
    DWORD dwContainer;
    int nFileFormat;
  };
  // 3G2 shares the MP4 writer type and driver container and differs in subtype 3 and file format
  // 4096. The last two rows pin the fallback on both sides: 4 and -1 give the same values as MP4.
  const Row rows[] = {
      {VIDEO_FORMAT_AVI, 1, 1, RECORD_CODEC_JPEG, CAMERA_RECORD_AVI, 8},
      {VIDEO_FORMAT_MP4, 2, 1, RECORD_CODEC_CONTAINER, CAMERA_RECORD_MP4, 16},
      {VIDEO_FORMAT_3GP, 4, 1, RECORD_CODEC_CONTAINER, CAMERA_RECORD_3GP, 32},
      {VIDEO_FORMAT_3G2, 2, 3, RECORD_CODEC_CONTAINER, CAMERA_RECORD_MP4, 4096},
      {4, 2, 1, RECORD_CODEC_CONTAINER, CAMERA_RECORD_MP4, 16},  // above 3 reads as MP4
      {-1, 2, 1, RECORD_CODEC_CONTAINER, CAMERA_RECORD_MP4, 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.nFormat);
    const VideoFormatInfo& f = GetVideoFormat(r.nFormat);
    EXPECT_EQ(f.wWriterType, r.wType);
    EXPECT_EQ(f.wWriterSubtype, r.wSubtype);
    EXPECT_EQ(f.wCodec, r.wCodec);
    EXPECT_EQ(f.dwDriverContainer, r.dwContainer);
    EXPECT_EQ(f.nFileFormat, r.nFileFormat);
  }
}

TEST_F(RecordSettingsTest, RecordParamsTakeTheSizeDefaultsWhenMissingOrOutOfRange) {
  struct Row {
    int nFormat, nSize, nWhat;
    DWORD dwExpected;
  };
  // An empty registry: the defaults of each size class; code 4 counts as medium.
  const Row defaults[] = {
      {VIDEO_FORMAT_MP4, 2, RECORD_PARAM_FRAME_RATE, 20},   {VIDEO_FORMAT_MP4, 4, RECORD_PARAM_FRAME_RATE, 15},
      {VIDEO_FORMAT_MP4, 8, RECORD_PARAM_FRAME_RATE, 15},   {VIDEO_FORMAT_3GP, 16, RECORD_PARAM_FRAME_RATE, 10},
      {VIDEO_FORMAT_3G2, 32, RECORD_PARAM_FRAME_RATE, 10},  {VIDEO_FORMAT_MP4, 2, RECORD_PARAM_BIT_RATE, 64000},
      {VIDEO_FORMAT_3GP, 8, RECORD_PARAM_BIT_RATE, 96000},  {VIDEO_FORMAT_MP4, 32, RECORD_PARAM_BIT_RATE, 128000},
      {VIDEO_FORMAT_MP4, 8, RECORD_PARAM_RATE_CONTROL, 1},  {VIDEO_FORMAT_AVI, 8, RECORD_PARAM_FRAME_RATE, 15},
      {VIDEO_FORMAT_AVI, 8, RECORD_PARAM_BIT_RATE, 0},      {VIDEO_FORMAT_AVI, 8, RECORD_PARAM_RATE_CONTROL, 0},
  };
  // Runs before the writes below so that the defaults are checked with no stored value at all, not
  // with one that was refused.
  for (const Row& r : defaults) {
    SCOPED_TRACE(testing::Message() << r.nFormat << " size " << r.nSize << " what " << r.nWhat);
    EXPECT_EQ(GetRecordParam(r.nFormat, r.nSize, r.nWhat, false), r.dwExpected);
  }

  // Values in range are taken from the format's folder (3G2 shares MP4's), out of range not.
  Write(u"Mp4Large\\FrameRate", 30);
  // 31 is one above the highest frame rate accepted, so size 2 keeps its default of 20. The 0
  // stored next for medium 3GP is refused as well and gives 15.
  Write(u"Mp4Small\\FrameRate", 31);
  Write(u"3GPMedium\\FrameRate", 0);
  Write(u"Mp4Medium\\BitRate", 2048);
  Write(u"Mp4Medium\\VSBitRate", 1048576);
  // One above 1048576, which is still accepted: the value is dropped for the default of 64000, not
  // cut down to the limit.
  Write(u"3GPSmall\\BitRate", 1048577);
  Write(u"Mp4Small\\RCModel", 2);
  Write(u"AVIMedium\\BitRate", 500000);
  EXPECT_EQ(GetRecordParam(VIDEO_FORMAT_3G2, 16, RECORD_PARAM_FRAME_RATE, false), 30u);
  EXPECT_EQ(GetRecordParam(VIDEO_FORMAT_MP4, 2, RECORD_PARAM_FRAME_RATE, false), 20u);
  EXPECT_EQ(GetRecordParam(VIDEO_FORMAT_3GP, 8, RECORD_PARAM_FRAME_RATE, false), 15u);
  EXPECT_EQ(GetRecordParam(VIDEO_FORMAT_MP4, 8, RECORD_PARAM_BIT_RATE, false), 2048u);
  EXPECT_EQ(GetRecordParam(VIDEO_FORMAT_MP4, 8, RECORD_PARAM_BIT_RATE, true), 1048576u);
  EXPECT_EQ(GetRecordParam(VIDEO_FORMAT_3GP, 2, RECORD_PARAM_BIT_RATE, false), 64000u);
  EXPECT_EQ(GetRecordParam(VIDEO_FORMAT_MP4, 2, RECORD_PARAM_RATE_CONTROL, false), 1u);
  EXPECT_EQ(GetRecordParam(VIDEO_FORMAT_AVI, 8, RECORD_PARAM_BIT_RATE, false), 0u);
}

TEST_F(RecordSettingsTest, WriteTimesHaveMainMemoryAndCardDefaultsAndRanges) {
  struct Row {
    int nFormat, nSize, nStorage;
    DWORD dwExpected;
  };
  // Storage 0 gives 200 for AVI and 100 for the others; storage 1 and 2 give longer times, and AVI
  // goes from 2000 at size 2 to 5000 at size 16. One expected value serves both audio and video,
  // as their defaults match.
  const Row defaults[] = {
      {VIDEO_FORMAT_AVI, 8, 0, 200},   {VIDEO_FORMAT_AVI, 2, 1, 2000}, {VIDEO_FORMAT_AVI, 16, 1, 5000},
      {VIDEO_FORMAT_MP4, 8, 0, 100},   {VIDEO_FORMAT_MP4, 2, 2, 2000}, {VIDEO_FORMAT_3G2, 32, 1, 3000},
      {VIDEO_FORMAT_3GP, 4, 0, 100},   {VIDEO_FORMAT_3GP, 8, 1, 3000},
  };
  for (const Row& r : defaults) {
    SCOPED_TRACE(testing::Message() << r.nFormat << " size " << r.nSize << " storage " << r.nStorage);
    const RecordWriteTimes t = GetRecordWriteTimes(r.nFormat, r.nSize, r.nStorage);
    EXPECT_EQ(t.dwAudioMs, r.dwExpected);
    EXPECT_EQ(t.dwVideoMs, r.dwExpected);
  }

  Write(u"AVIMedium\\ATimetoWrite", 10000);
  Write(u"AVIMedium\\VTimetoWrite", 20000);       // above the range
  Write(u"AVIMedium\\ATimetoWriteCard", 1000);    // below the card's range for AVI
  Write(u"AVIMedium\\VTimetoWriteCard", 1500);
  Write(u"MP4Medium\\VTimetoWriteCard", 0);       // MP4 cards accept 0
  Write(u"ATimetoWrite", 700);                     // size code 4 has no folder of its own
  // Audio and video are judged apart: the 10000 stands although the 20000 beside it is refused and
  // video falls back to 200. On the card audio falls back and video keeps its 1500.
  EXPECT_EQ(GetRecordWriteTimes(VIDEO_FORMAT_AVI, 8, 0).dwAudioMs, 10000u);
  EXPECT_EQ(GetRecordWriteTimes(VIDEO_FORMAT_AVI, 8, 0).dwVideoMs, 200u);
  EXPECT_EQ(GetRecordWriteTimes(VIDEO_FORMAT_AVI, 8, 1).dwAudioMs, 5000u);
  EXPECT_EQ(GetRecordWriteTimes(VIDEO_FORMAT_AVI, 8, 1).dwVideoMs, 1500u);
  // A stored 0 has to be told apart from a missing value, or a default would come back here. It
  // was written for MP4 and is read through 3G2.
  EXPECT_EQ(GetRecordWriteTimes(VIDEO_FORMAT_3G2, 8, 1).dwVideoMs, 0u);
  EXPECT_EQ(GetRecordWriteTimes(VIDEO_FORMAT_AVI, 4, 0).dwAudioMs, 700u);
}

TEST_F(RecordSettingsTest, ByteRateIsFrameBytesForAviAndTheBitRateOtherwise) {
  // Frame rate times bytes per frame: size 2 gives 20 * 2872 = 57440. Size 4 gives 0, so a caller
  // that divides by the rate has to allow for it.
  EXPECT_EQ(EstimateRecordByteRate(VIDEO_FORMAT_AVI, 2), 20u * 2872);
  EXPECT_EQ(EstimateRecordByteRate(VIDEO_FORMAT_AVI, 8), 15u * 4852);
  EXPECT_EQ(EstimateRecordByteRate(VIDEO_FORMAT_AVI, 16), 10u * 17920);
  EXPECT_EQ(EstimateRecordByteRate(VIDEO_FORMAT_AVI, 32), 10u * 18432);
  EXPECT_EQ(EstimateRecordByteRate(VIDEO_FORMAT_AVI, 4), 0u);
  EXPECT_EQ(EstimateRecordByteRate(VIDEO_FORMAT_MP4, 8), 96000u / 8);
  Write(u"3GPSmall\\BitRate", 80000);
  EXPECT_EQ(EstimateRecordByteRate(VIDEO_FORMAT_3GP, 2), 10000u);
}

TEST(RecordLimitsTest, DriverBitRateIsClamped) {
  // The lower bound replaces rather than raises: values up to 2048 become 64000, yet 2049 passes
  // unchanged although it is below 64000. Above 384000 the rate is cut to that value, one step
  // over or far beyond.
  const std::pair<DWORD, DWORD> rows[] = {{0, 64000},        {2048, 64000},      {2049, 2049},
                                          {128000, 128000},  {384000, 384000},   {384001, 384000},
                                          {1048576, 384000}};
  for (const auto& [dwIn, dwOut] : rows) EXPECT_EQ(ClampDriverBitRate(dwIn), dwOut) << dwIn;
}

TEST(RecordLimitsTest, LimitsFollowTheFreeSpaceAndTheProfile) {
  constexpr uint64_t kGiB = 1ull << 30;
  constexpr DWORD kOn = RECORD_USER_LIMIT_ON;
  constexpr DWORD kTime = RECORD_USER_LIMIT_ON | RECORD_USER_LIMIT_TIME;
  struct Row {
    const char* name;
    uint64_t qwFree;
    DWORD dwRecLimit;
    int nSize;
    WORD wEngineType;
    DWORD dwEngine;
    DWORD dwDriverKind;
    // Differs from dwEngine in one row, the user size above the free space, where just the
    // engine's limit is brought down to the space left.
    DWORD dwDriver;
  };
  // Without a user limit 1024000 bytes are held back, so 50000000 gives 48976000, but exactly
  // 1024000 free is passed on whole. A user size is taken in KiB less 2: 250 gives 248 * 1024 =
  // 253952, and 2, 0 and -5 end at RECORD_MIN_SIZE_LIMIT. A time of 10 becomes 10000, and results
  // beyond 32 bits stop at 0xFFFFFFFF.
  const Row rows[] = {
      {"no limit", 50000000, 0, 250, RECORD_LIMIT_SIZE, 50000000 - 1024000, CAMERA_RECORD_LIMIT_SIZE,
       50000000 - 1024000},
      {"little space stays itself", 1024000, 0, 0, RECORD_LIMIT_SIZE, 1024000, CAMERA_RECORD_LIMIT_SIZE, 1024000},
      {"just above the reserve", 1024001, 0, 0, RECORD_LIMIT_SIZE, 1, CAMERA_RECORD_LIMIT_SIZE, 1},
      {"more than 4 GiB is not cut to its low bits", 5 * kGiB, 0, 0, RECORD_LIMIT_SIZE, 0xFFFFFFFF,
       CAMERA_RECORD_LIMIT_SIZE, 0xFFFFFFFF},
      {"exactly 4 GiB plus the reserve", 4 * kGiB + 1024000, 0, 0, RECORD_LIMIT_SIZE, 0xFFFFFFFF,
       CAMERA_RECORD_LIMIT_SIZE, 0xFFFFFFFF},
      {"user size below the free space", 50000000, kOn, 250, RECORD_LIMIT_SIZE, 248 * 1024,
       CAMERA_RECORD_LIMIT_SIZE, 248 * 1024},
      {"user size above the free space", 200000 + 1024000, kOn, 250, RECORD_LIMIT_SIZE, 200000,
       CAMERA_RECORD_LIMIT_SIZE, 248 * 1024},
      {"user size of 2 KiB does not wrap", 50000000, kOn, 2, RECORD_LIMIT_SIZE, RECORD_MIN_SIZE_LIMIT,
       CAMERA_RECORD_LIMIT_SIZE, RECORD_MIN_SIZE_LIMIT},
      {"user size of 0 does not wrap", 50000000, kOn, 0, RECORD_LIMIT_SIZE, RECORD_MIN_SIZE_LIMIT,
       CAMERA_RECORD_LIMIT_SIZE, RECORD_MIN_SIZE_LIMIT},
      {"negative user size", 50000000, kOn, -5, RECORD_LIMIT_SIZE, RECORD_MIN_SIZE_LIMIT,
       CAMERA_RECORD_LIMIT_SIZE, RECORD_MIN_SIZE_LIMIT},
      {"time limit", 50000000, kTime, 10, RECORD_LIMIT_TIME, 10000, CAMERA_RECORD_LIMIT_TIME, 10000},
      {"huge time limit saturates", 50000000, kTime, 0x7FFFFFFF, RECORD_LIMIT_TIME, 0xFFFFFFFF,
       CAMERA_RECORD_LIMIT_TIME, 0xFFFFFFFF},
      {"time bit without the on bit", 50000000, RECORD_USER_LIMIT_TIME, 10, RECORD_LIMIT_SIZE, 50000000 - 1024000,
       CAMERA_RECORD_LIMIT_SIZE, 50000000 - 1024000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const RecordLimits l = ComputeRecordLimits(r.qwFree, r.dwRecLimit, r.nSize);
    EXPECT_EQ(l.wEngineLimitType, r.wEngineType);
    EXPECT_EQ(l.dwEngineLimitValue, r.dwEngine);
    EXPECT_EQ(l.dwDriverLimitKind, r.dwDriverKind);
    EXPECT_EQ(l.dwDriverLimitValue, r.dwDriver);
    // The division comes first and drops the remainder: 1024001 gives 10240 * 5 + 1024000 =
    // 1075200. The user's limit plays no part in it.
    EXPECT_EQ(l.qwMetaDataReserve, r.qwFree / 100 * 5 + 1024000);
  }
  // The reserve is worked out on the whole free space, beyond 32 bits.
  EXPECT_EQ(ComputeRecordLimits(100 * kGiB, 0, 0).qwMetaDataReserve, 100 * kGiB / 100 * 5 + 1024000);
}

TEST(RecordLimitsTest, ResultsNameTheirMessagesAndSomeKeepTheFile) {
  struct Row {
    int nResult;
    UINT nMessage;
    bool bKept;
  };
  // Five results keep the file: -1, -31, -114, -115 and -151. The codes -2, -101 and 1 have no
  // message of their own, so they get 46000 and do not keep it.
  const Row rows[] = {
      {-1, 46002, true},    {-11, 46025, false},  {-21, 46011, false},  {-24, 46018, false},
      {-26, 30013, false},  {-27, 30014, false},  {-31, 46040, true},   {-102, 46014, false},
      {-103, 30016, false}, {-111, 30015, false}, {-112, 30017, false}, {-113, 30018, false},
      {-114, 30006, true},  {-115, 30007, true},  {-121, 30008, false}, {-122, 30009, false},
      {-141, 30010, false}, {-142, 30011, false}, {-151, 30012, true},  {-2, 46000, false},
      {-101, 46000, false}, {1, 46000, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.nResult);
    EXPECT_EQ(RecordResultMessage(r.nResult), r.nMessage);
    EXPECT_EQ(IsKeptRecordResult(r.nResult), r.bKept);
  }
}

}  // namespace

// The recording settings: format table, "Recparam" lookups, byte rate, limits and result texts.
#include "media/record_settings.h"

#include <algorithm>
#include <limits>

#include "base/registry_path.h"
#include "base/wstring.h"
#include "media/media_file_writer.h"
#include "media/record_params.h"
#include "platform/camera_driver.h"
#include "platform/registry.h"

namespace {

constexpr LPCWSTR kRecparamRoot = u"Software\\Tarsk\\Camera\\Recparam\\";

constexpr std::array<VideoFormatInfo, VIDEO_FORMAT_COUNT> kVideoFormats = {{
    {.nFormat = VIDEO_FORMAT_AVI,
     .wWriterType = MFW_TYPE_AVI,
     .wWriterSubtype = 1,
     .wCodec = RECORD_CODEC_JPEG,
     .dwDriverContainer = CAMERA_RECORD_AVI,
     .nFileFormat = 8,
     .pszParamFolder = u"AVI",
     .apszWriteFolder = {u"AVISmall\\", u"AVIMedium\\", u"AVILarge\\"},
     .dwWriteMsMain = 200,
     .dwWriteMsCardSmall = 2000,
     .dwWriteMsCardOther = 5000,
     .dwWriteMsCardMin = 1500},
    {.nFormat = VIDEO_FORMAT_MP4,
     .wWriterType = MFW_TYPE_POSITIONED,
     .wWriterSubtype = 1,
     .wCodec = RECORD_CODEC_CONTAINER,
     .dwDriverContainer = CAMERA_RECORD_MP4,
     .nFileFormat = 16,
     .pszParamFolder = u"Mp4",
     .apszWriteFolder = {u"Mp4Small\\", u"MP4Medium\\", u"MP4Large\\"},
     .dwWriteMsMain = 100,
     .dwWriteMsCardSmall = 2000,
     .dwWriteMsCardOther = 3000,
     .dwWriteMsCardMin = 0},
    {.nFormat = VIDEO_FORMAT_3GP,
     .wWriterType = MFW_TYPE_POSITIONED_3GP,
     .wWriterSubtype = 1,
     .wCodec = RECORD_CODEC_CONTAINER,
     .dwDriverContainer = CAMERA_RECORD_3GP,
     .nFileFormat = 32,
     .pszParamFolder = u"3GP",
     .apszWriteFolder = {u"3GPSmall\\", u"3GPMedium\\", u"3GPLarge\\"},
     .dwWriteMsMain = 100,
     .dwWriteMsCardSmall = 2000,
     .dwWriteMsCardOther = 3000,
     .dwWriteMsCardMin = 0},
    {.nFormat = VIDEO_FORMAT_3G2,
     .wWriterType = MFW_TYPE_POSITIONED,
     .wWriterSubtype = 3,
     .wCodec = RECORD_CODEC_CONTAINER,
     .dwDriverContainer = CAMERA_RECORD_MP4,
     .nFileFormat = 4096,
     .pszParamFolder = u"Mp4",
     .apszWriteFolder = {u"Mp4Small\\", u"MP4Medium\\", u"MP4Large\\"},
     .dwWriteMsMain = 100,
     .dwWriteMsCardSmall = 2000,
     .dwWriteMsCardOther = 3000,
     .dwWriteMsCardMin = 0},
}};
static_assert([] {
  for (int i = 0; i < VIDEO_FORMAT_COUNT; ++i)
    if (kVideoFormats[static_cast<size_t>(i)].nFormat != i) return false;
  return true;
}());

constexpr DWORD kMaxWriteMs = 10000;

// One "Recparam" size class: its key word and defaults.
struct SizeClass {
  LPCWSTR pszWord;
  DWORD dwFrameRate;
  DWORD dwBitRate;
};
constexpr SizeClass kSmall{u"Small", 20, 64000};
constexpr SizeClass kMedium{u"Medium", 15, 96000};
constexpr SizeClass kLarge{u"Large", 10, 128000};

const SizeClass& SizeClassOf(int nSizeCode) {
  if (nSizeCode == 2) return kSmall;
  if (nSizeCode == 16 || nSizeCode == 32) return kLarge;
  return kMedium;
}

// The write-time folder index of a size code: 0 small, 1 medium, 2 large, -1 none (these keys
// know only the codes 2, 8, 16 and 32).
int WriteFolderIndex(int nSizeCode) {
  switch (nSizeCode) {
    case 2:
      return 0;
    case 8:
      return 1;
    case 16:
    case 32:
      return 2;
    default:
      return -1;
  }
}

DWORD ReadClamped(const CWString& strPath, DWORD dwMin, DWORD dwMax, DWORD dwDefault) {
  DWORD dwValue = 0;
  if (!RegReadDword(strPath, &dwValue, HKEY_LOCAL_MACHINE)) return dwDefault;
  return dwValue >= dwMin && dwValue <= dwMax ? dwValue : dwDefault;
}

struct ResultMessage {
  int nResult;
  UINT nMessageId;
};
constexpr std::array<ResultMessage, 19> kResultMessages = {{
    {.nResult = -1, .nMessageId = 46002},    {.nResult = -11, .nMessageId = 46025},
    {.nResult = -21, .nMessageId = 46011},   {.nResult = -24, .nMessageId = 46018},
    {.nResult = -26, .nMessageId = 30013},   {.nResult = -27, .nMessageId = 30014},
    {.nResult = -31, .nMessageId = 46040},   {.nResult = -102, .nMessageId = 46014},
    {.nResult = -103, .nMessageId = 30016},  {.nResult = -111, .nMessageId = 30015},
    {.nResult = -112, .nMessageId = 30017},  {.nResult = -113, .nMessageId = 30018},
    {.nResult = -114, .nMessageId = 30006},  {.nResult = -115, .nMessageId = 30007},
    {.nResult = -121, .nMessageId = 30008},  {.nResult = -122, .nMessageId = 30009},
    {.nResult = -141, .nMessageId = 30010},  {.nResult = -142, .nMessageId = 30011},
    {.nResult = -151, .nMessageId = 30012},
}};
constexpr UINT kUnknownResultMessage = 46000;

constexpr DWORD Saturate32(uint64_t qw) {
  return qw > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max() : static_cast<DWORD>(qw);
}

}  // namespace

const VideoFormatInfo& GetVideoFormat(int nVideoFormat) {
  if (nVideoFormat < 0 || nVideoFormat >= VIDEO_FORMAT_COUNT) nVideoFormat = VIDEO_FORMAT_MP4;
  return kVideoFormats[static_cast<size_t>(nVideoFormat)];
}

DWORD GetRecordParam(int nVideoFormat, int nSizeCode, int nWhat, bool bVideoShare) {
  const VideoFormatInfo& format = GetVideoFormat(nVideoFormat);
  const SizeClass& size = SizeClassOf(nSizeCode);
  const bool bAvi = format.nFormat == VIDEO_FORMAT_AVI;
  CWString strPath = CWString(kRecparamRoot) + format.pszParamFolder + size.pszWord;
  switch (nWhat) {
    case RECORD_PARAM_FRAME_RATE:
      return ReadClamped(strPath + u"\\FrameRate", 1, 30, size.dwFrameRate);
    case RECORD_PARAM_BIT_RATE:
      if (bAvi) return 0;
      return ReadClamped(strPath + (bVideoShare ? u"\\VSBitRate" : u"\\BitRate"), 2048, 1048576, size.dwBitRate);
    case RECORD_PARAM_RATE_CONTROL:
      if (bAvi) return 0;
      return ReadClamped(strPath + u"\\RCModel", 0, 1, 1);
    default:
      return 0;
  }
}

RecordWriteTimes GetRecordWriteTimes(int nVideoFormat, int nSizeCode, int nStorageIndex) {
  const VideoFormatInfo& format = GetVideoFormat(nVideoFormat);
  const int nFolder = WriteFolderIndex(nSizeCode);
  CWString strKey(kRecparamRoot);
  if (nFolder >= 0) strKey += format.apszWriteFolder[static_cast<size_t>(nFolder)];
  const bool bCard = nStorageIndex != 0;
  const DWORD dwDefault =
      !bCard ? format.dwWriteMsMain : (nSizeCode == 2 ? format.dwWriteMsCardSmall : format.dwWriteMsCardOther);
  const DWORD dwMin = bCard ? format.dwWriteMsCardMin : 0;
  const LPCWSTR pszSuffix = bCard ? u"Card" : u"";
  return RecordWriteTimes{
      .dwAudioMs = ReadClamped(strKey + u"ATimetoWrite" + pszSuffix, dwMin, kMaxWriteMs, dwDefault),
      .dwVideoMs = ReadClamped(strKey + u"VTimetoWrite" + pszSuffix, dwMin, kMaxWriteMs, dwDefault),
  };
}

DWORD EstimateRecordByteRate(int nVideoFormat, int nSizeCode) {
  if (GetVideoFormat(nVideoFormat).nFormat != VIDEO_FORMAT_AVI)
    return GetRecordParam(nVideoFormat, nSizeCode, RECORD_PARAM_BIT_RATE, false) / 8;
  // Typical JPEG frame sizes of the AVI sizes.
  DWORD dwFrameBytes = 0;
  switch (nSizeCode) {
    case 2:
      dwFrameBytes = 2872;
      break;
    case 8:
      dwFrameBytes = 4852;
      break;
    case 16:
      dwFrameBytes = 17920;
      break;
    case 32:
      dwFrameBytes = 18432;
      break;
    default:
      return 0;
  }
  return GetRecordParam(nVideoFormat, nSizeCode, RECORD_PARAM_FRAME_RATE, false) * dwFrameBytes;
}

DWORD ClampDriverBitRate(DWORD dwBitRate) {
  if (dwBitRate <= 2048) return 64000;
  return std::min<DWORD>(dwBitRate, 384000);
}

RecordLimits ComputeRecordLimits(uint64_t qwFreeBytes, DWORD dwRecLimit, int nRecLimitSize) {
  RecordLimits limits{};
  // The free space less the reserve, in 64 bits, then held to the 32 bits a size limit has: a
  // card with more than 4 GiB free must not look nearly full. Little free space stays as it is.
  const uint64_t qwUsable = qwFreeBytes > RECORD_FREE_RESERVE ? qwFreeBytes - RECORD_FREE_RESERVE : qwFreeBytes;
  limits.dwFreeLimit = Saturate32(qwUsable);
  limits.qwMetaDataReserve = qwFreeBytes / 100 * 5 + RECORD_FREE_RESERVE;
  limits.wEngineLimitType = RECORD_LIMIT_SIZE;
  limits.dwEngineLimitValue = limits.dwFreeLimit;
  limits.dwDriverLimitKind = CAMERA_RECORD_LIMIT_SIZE;
  limits.dwDriverLimitValue = limits.dwFreeLimit;
  if (!(dwRecLimit & RECORD_USER_LIMIT_ON)) return limits;

  const uint64_t qwUser = static_cast<uint64_t>(std::max(nRecLimitSize, 0));
  if (dwRecLimit & RECORD_USER_LIMIT_TIME) {
    limits.wEngineLimitType = RECORD_LIMIT_TIME;
    limits.dwEngineLimitValue = Saturate32(qwUser * 1000);
    limits.dwDriverLimitKind = CAMERA_RECORD_LIMIT_TIME;
    limits.dwDriverLimitValue = limits.dwEngineLimitValue;
    return limits;
  }
  // Two KiB of the user's size stay free for the end of the file; a limit that small leaves the
  // smallest one instead of wrapping round to a huge one.
  const DWORD dwUserBytes = qwUser > 2 ? Saturate32((qwUser - 2) * 1024) : RECORD_MIN_SIZE_LIMIT;
  const DWORD dwUserLimit = std::max(dwUserBytes, RECORD_MIN_SIZE_LIMIT);
  if (static_cast<uint64_t>(limits.dwFreeLimit) > qwUser * 1024) limits.dwEngineLimitValue = dwUserLimit;
  limits.dwDriverLimitValue = dwUserLimit;
  return limits;
}

UINT RecordResultMessage(int nResult) {
  const auto it = std::find_if(kResultMessages.begin(), kResultMessages.end(),
                               [&](const ResultMessage& row) { return row.nResult == nResult; });
  return it != kResultMessages.end() ? it->nMessageId : kUnknownResultMessage;
}

bool IsKeptRecordResult(int nResult) {
  return nResult == -31 || nResult == -1 || nResult == -114 || nResult == -115 || nResult == -151;
}

// The EXIF segment from the settings, and the encode of one picture into a complete JPEG file image.
#include "camera/jpeg_exif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/registry_path.h"
#include "camera/jpeg_encoder.h"
#include "platform/debug.h"
#include "platform/registry.h"
#include "platform/winuser.h"

namespace {

constexpr const char16_t* kOwnerKey = u"ControlPanel\\Owner";
constexpr const char16_t* kOwnerValue = u"Owner";
// 640 bytes are 320 characters, more than szOwner holds, so the final cut is made by the copy loop
// in ReadOwnerName.
constexpr DWORD kOwnerMaxBytes = 640;
constexpr const char16_t* kMakePath = u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo\\Make";
constexpr const char16_t* kModelPath = u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo\\Model";
constexpr const char16_t* kColorSpacePath = u"SOFTWARE\\TARSK\\CAMERA\\Captparam\\ExifInfo\\ColorSpace";
constexpr const char16_t* kVersionSwitchPath = u"Software\\Tarsk\\Camera\\P9\\Enable";
constexpr const char16_t* kDefaultMake = u"TARSK";
constexpr int kMakeMaxChars = 260;
constexpr UINT kOemInfoChars = 256;

// Where the thumbnail is encoded, and how much it may take.
constexpr DWORD kThumbnailRoom = 20480;
constexpr DWORD kThumbnailQuality = JPEG_QUALITY_NORMAL;

// Input bytes and type bit of a frame format at a size.
struct FormatInput {
  ULONGLONG nBytes;
  DWORD dwTypeBit;
};

// An unknown format yields type bit 0 with a size of two bytes per pixel. The size means nothing
// then; Configure refuses the bit. For 320 x 240 the results are 230400 bytes for RGB888, 115200
// for planar 4:2:0 and 153600 for packed 4:2:2.
FormatInput InputOf(DWORD dwFormat, int nWidth, int nHeight) {
  const auto w = static_cast<ULONGLONG>(nWidth);
  const auto h = static_cast<ULONGLONG>(nHeight);
  const DWORD dwType = JpegInputTypeFromFormat(dwFormat);
  switch (dwType) {
    case JPEG_INPUT_RGB888:
      return {w * h * 3, dwType};
    case JPEG_INPUT_YUV420_PLANAR:
      return {w * (h / 2) * 3, dwType};
    default:
      return {w * h * 2, dwType};
  }
}

std::u16string Wide(const CWString& str) {
  return std::u16string(static_cast<LPCWSTR>(str), static_cast<size_t>(str.GetLength()));
}

// The thumbnail as a JPEG stream into thumb; its size, or 0 when it cannot be made.
DWORD EncodeThumbnail(const JpegPictureInput& input, std::vector<BYTE>& thumb) {
  if (input.pThumbSrc == nullptr || input.nThumbWidth <= 0 || input.nThumbHeight <= 0) return 0;
  const FormatInput in = InputOf(input.dwFormat, input.nThumbWidth, input.nThumbHeight);
  // Checked before an encoder is created, so a source that is too short costs no library object.
  if (input.nThumbSrcBytes < in.nBytes) return 0;
  CJpegEncoder encoder;
  const JpegEncodeSettings settings{
      .cbSize = sizeof(JpegEncodeSettings),
      .nWidth = static_cast<DWORD>(input.nThumbWidth),
      .nHeight = static_cast<DWORD>(input.nThumbHeight),
      .dwInputType = in.dwTypeBit,
      .dwQuality = kThumbnailQuality,
      .nSampling = 1,
      .bOption = 0,
      .nMode = JPEG_MODE_THUMBNAIL,
      .bStreaming = 0,
  };
  if (encoder.Configure(settings, nullptr) != JPEG_OK) return 0;
  // Sized only once the encoder is configured. The vector belongs to the caller and stays at full
  // room; the returned count says how much of it is the stream.
  thumb.resize(kThumbnailRoom);
  DWORD nBytes = kThumbnailRoom;
  if (encoder.EncodeOnce(input.pThumbSrc, input.nThumbSrcBytes, thumb.data(), &nBytes) != JPEG_OK) return 0;
  return nBytes;
}

}  // namespace

// The name starts out empty, so each early exit leaves a valid string.
void ReadOwnerName(WCHAR (&szOwner)[EXIF_OWNER_CHARS]) {
  szOwner[0] = 0;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kOwnerKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
  DWORD dwType = 0;
  DWORD cbData = 0;
  std::vector<BYTE> data;
  // The first query asks only for type and size; the second fetches the data into a buffer of that
  // size.
  LONG rc = RegQueryValueExW(hKey, kOwnerValue, nullptr, &dwType, nullptr, &cbData);
  if (rc == ERROR_SUCCESS && dwType == REG_BINARY && cbData > 0) {
    data.resize(cbData);
    rc = RegQueryValueExW(hKey, kOwnerValue, nullptr, &dwType, data.data(), &cbData);
    // Type and result are tested again because the value can change between the two queries. A
    // failed second read empties the buffer and so gives an empty name.
    data.resize(rc == ERROR_SUCCESS && dwType == REG_BINARY ? std::min<DWORD>(cbData, kOwnerMaxBytes) : 0);
  }
  RegCloseKey(hKey);
  int n = 0;
  // The bytes are read as UTF-16 with the low byte first: 0x41 0x00 becomes 'A'. An odd last byte
  // is ignored, and the index stops at the array's end even without a zero in the data.
  for (size_t i = 0; i + 1 < data.size() && n < EXIF_OWNER_CHARS; i += 2) {
    const auto ch = static_cast<WCHAR>(data[i] | (data[i + 1] << 8));
    if (ch == 0) break;
    szOwner[n++] = ch;
  }
  // With 260 characters copied, n is 260 and index 259 is overwritten; a shorter name of 5
  // characters gets its terminator at index 5.
  szOwner[n < EXIF_OWNER_CHARS ? n : EXIF_OWNER_CHARS - 1] = 0;
}

ExifSettings LoadExifSettings() {
  ExifSettings settings;
  RegReadString(kMakePath, settings.strMake, kMakeMaxChars, kDefaultMake, HKEY_LOCAL_MACHINE);
  RegReadString(kModelPath, settings.strModel, 0, nullptr, HKEY_LOCAL_MACHINE);
  // The device's own text is asked for only when no model is configured. If that call fails too,
  // the model stays empty.
  if (settings.strModel.IsEmpty()) {
    // uiParam is the buffer's size in bytes; the buffer has room for as many characters, so it
    // holds also where the size would be taken as characters.
    WCHAR szOem[kOemInfoChars * sizeof(WCHAR)] = {};
    if (SystemParametersInfoW(SPI_GETOEMINFO, kOemInfoChars * sizeof(WCHAR), szOem, 0)) {
      // Ends the text at 255 characters at the latest, whatever the call has written.
      szOem[kOemInfoChars - 1] = 0;
      settings.strModel = szOem;
    }
  }
  WCHAR szOwner[EXIF_OWNER_CHARS];
  ReadOwnerName(szOwner);
  settings.strArtist = szOwner;
  DWORD dwEnable = 0;
  // The switch must both exist and be nonzero; a missing value selects "0210".
  const bool bNewVersion = RegReadDword(kVersionSwitchPath, &dwEnable, HKEY_LOCAL_MACHINE) && dwEnable != 0;
  settings.strExifVersion = bNewVersion ? u"0220" : u"0210";
  DWORD dwColorSpace = EXIF_COLOR_SPACE_UNCALIBRATED;
  // The member is assigned only after a successful read, so otherwise the default from
  // ExifSettings stays.
  if (RegReadDword(kColorSpacePath, &dwColorSpace, HKEY_LOCAL_MACHINE)) settings.dwColorSpace = dwColorSpace;
  return settings;
}

void WriteExifSegment(const ExifSettings& settings, const SYSTEMTIME& stLocalTime, LPBYTE pData,
                      DWORD* pnBytes, int nWidth, int nHeight, BOOL bFlash, const BYTE* pThumb,
                      DWORD nThumbBytes, const ExifGpsPosition* pGps, const ExifInterop* pInterop) {
  if (pnBytes == nullptr) return;
  if (pData == nullptr) {
    *pnBytes = 0;
    return;
  }
  ExifPictureFields fields;
  fields.strMake = Wide(settings.strMake);
  fields.strModel = Wide(settings.strModel);
  fields.strArtist = Wide(settings.strArtist);
  fields.strExifVersion = Wide(settings.strExifVersion);
  fields.dwColorSpace = settings.dwColorSpace;
  fields.stLocalTime = stLocalTime;
  fields.bFlash = bFlash != FALSE;
  fields.nWidth = nWidth;
  fields.nHeight = nHeight;
  fields.pGps = pGps;
  fields.pInterop = pInterop;
  fields.pThumbnail = pThumb;
  fields.nThumbnailBytes = nThumbBytes;
  const ExifData data = PictureExifData(fields);
  *pnBytes = static_cast<DWORD>(WriteExifData(data, std::span<uint8_t>(pData, *pnBytes)));
}

// Builds the file in place: start-of-image, EXIF segment, then the stream chunk by chunk. Two
// encoders are used in turn, a single-shot one for the thumbnail and a streaming one for the
// picture. The picture's input type, quality and frame length are checked by the encoder, so pOut
// may already hold a partial file when a failure is returned; only *pnOutBytes tells whether it is
// valid.
int EncodePictureWithExif(const JpegPictureInput& input, const ExifSettings& settings,
                          const SYSTEMTIME& stLocalTime, LPBYTE pOut, size_t nOutCapacity,
                          size_t* pnOutBytes) {
  if (pnOutBytes != nullptr) *pnOutBytes = 0;
  // The two bytes are the start-of-image marker; without this check the subtraction for the
  // segment's room would wrap.
  if (input.pFrame == nullptr || pOut == nullptr || pnOutBytes == nullptr || nOutCapacity < 2)
    return JPEG_ENCODE_BAD_ARGUMENT;
  if (input.nWidth <= 0 || input.nHeight <= 0) return JPEG_ENCODE_FAILED;
  const FormatInput in = InputOf(input.dwFormat, input.nWidth, input.nHeight);

  std::vector<BYTE> thumb;
  // The thumbnail has to exist before the segment is written, as it is embedded there. The vector
  // must outlive that call because only its pointer is passed.
  const DWORD nThumbBytes = EncodeThumbnail(input, thumb);

  pOut[0] = 0xFF;
  pOut[1] = 0xD8;
  DWORD nSegment = static_cast<DWORD>(std::min(nOutCapacity - 2, EXIF_SEGMENT_MAX_BYTES));
  WriteExifSegment(settings, stLocalTime, pOut + 2, &nSegment, input.nWidth, input.nHeight, input.bFlash,
                   nThumbBytes != 0 ? thumb.data() : nullptr, nThumbBytes, input.pGps, input.pInterop);

  CJpegEncoder encoder;
  const JpegEncodeSettings picture{
      .cbSize = sizeof(JpegEncodeSettings),
      .nWidth = static_cast<DWORD>(input.nWidth),
      .nHeight = static_cast<DWORD>(input.nHeight),
      .dwInputType = in.dwTypeBit,
      .dwQuality = input.dwQualityBit,
      .nSampling = 1,
      .bOption = 0,
      .nMode = JPEG_MODE_PICTURE,
      .bStreaming = 1,
  };
  DWORD nMinChunk = 0;
  const int nConfigure = encoder.Configure(picture, &nMinChunk);
  // A minimum of 0 would give a chunk buffer without room, so it is treated as a failure.
  if (nConfigure != JPEG_OK || nMinChunk == 0) {
    NKDbgPrintfW(u"[Camera-AP] : JPEG encoder not configured for format %d (%d)", input.dwFormat, nConfigure);
    return JPEG_ENCODE_FAILED;
  }
  std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[nMinChunk]);
  if (!chunk) return JPEG_ENCODE_FAILED;

  // The stream's own start-of-image lands on the last two bytes of the segment (on the file's
  // start-of-image when there is no segment), which are put back afterwards.
  const size_t nStreamStart = nSegment;
  const BYTE abySaved[2] = {pOut[nStreamStart], pOut[nStreamStart + 1]};
  size_t nPos = nStreamStart;
  int rc = encoder.BeginStream();
  while (rc == JPEG_OK || rc == JPEG_MORE_OUTPUT) {
    DWORD nBytes = nMinChunk;
    // The whole frame is passed again for each chunk; the library keeps its own place in the
    // picture.
    rc = encoder.EncodeChunk(input.pFrame, input.nFrameBytes, chunk.get(), &nBytes);
    if (rc != JPEG_OK && rc != JPEG_MORE_OUTPUT) break;
    // nPos does not exceed nOutCapacity, so the subtraction cannot wrap. Encoding into a separate
    // chunk buffer allows this test before pOut is touched.
    if (nBytes > nOutCapacity - nPos) {
      NKDbgPrintfW(u"[Camera-AP] : JPEG output buffer full (%d bytes)", static_cast<int>(nOutCapacity));
      rc = JPEG_E_OUTPUT_TOO_SMALL;
      break;
    }
    std::memcpy(pOut + nPos, chunk.get(), nBytes);
    nPos += nBytes;
    if (rc == JPEG_OK) break;
  }
  // Reached from each exit of the loop; after an error or a full buffer it drops the unfinished
  // stream.
  encoder.EndStream();
  // The saved bytes may go back only over a start-of-image marker. If the stream began with
  // anything else, restoring them would destroy picture data, so the encode is failed instead.
  const bool bStreamStartsRight =
      nPos >= nStreamStart + 2 && pOut[nStreamStart] == 0xFF && pOut[nStreamStart + 1] == 0xD8;
  if (rc != JPEG_OK || !bStreamStartsRight) {
    NKDbgPrintfW(u"[Camera-AP] : JPEG encode failed (%d)", rc);
    return JPEG_ENCODE_FAILED;
  }
  pOut[nStreamStart] = abySaved[0];
  pOut[nStreamStart + 1] = abySaved[1];
  // Start-of-image, segment, stream less its start-of-image: exactly the bytes written.
  *pnOutBytes = nPos;
  return JPEG_ENCODE_OK;
}

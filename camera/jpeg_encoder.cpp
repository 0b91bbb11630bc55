// CJpegEncoder: settings checks, the library's settings record, single-shot and streaming encodes.
#include "camera/jpeg_encoder.h"

#include "platform/camera_driver.h"
#include "platform/debug.h"
#include "platform/kernel.h"

namespace {

constexpr DWORD kSettingsSize = 36;
// Fixed slots of the library's settings record.
constexpr DWORD kBitsPerSample = 8;
constexpr DWORD kAuxWidth = 160;
constexpr DWORD kAuxHeight = 120;

// The library's input type for a wrapper bit; 0 when the bit is not one of the eight.
DWORD LibraryInputType(DWORD dwInputType) {
  switch (dwInputType) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 8:
      return 4;
    case 16:
      return 5;
    case 32:
      return 6;
    case 64:
      return 7;
    case 128:
      return 9;
    // A combination of bits such as 3 matches no case, so it counts as unknown just like 0.
    default:
      return 0;
  }
}

// Zero doubles as the mark of an unsupported bit, which Configure turns into JPEG_E_QUALITY, so no
// supported bit may map to quality 0.
DWORD QualityFromBit(DWORD dwQuality) {
  switch (dwQuality) {
    case JPEG_QUALITY_BASIC:
      return 65;
    case JPEG_QUALITY_NORMAL:
      return 75;
    case JPEG_QUALITY_FINE:
      return 85;
    case JPEG_QUALITY_SUPERFINE:
      return 90;
    default:
      return 0;
  }
}

}  // namespace

DWORD JpegInputTypeFromFormat(DWORD dwFrameFormat) {
  switch (dwFrameFormat) {
    case CAMERA_FORMAT_YUV420_PLANAR:
      return JPEG_INPUT_YUV420_PLANAR;
    case CAMERA_FORMAT_RGB888:
      return JPEG_INPUT_RGB888;
    case CAMERA_FORMAT_YUV422_PACKED:
      return JPEG_INPUT_YUV422_PACKED;
    default:
      return 0;
  }
}

// The switch is on the library's type, not on the wrapper's bit. At 640 x 480, bit 1 needs 460800
// bytes, bit 8 (type 4) 307200, bit 128 (type 9) 614400 and bit 32 (type 6, the default case)
// 921600. The product is formed in 64 bits because two DWORD sizes multiplied can exceed 32.
ULONGLONG JpegInputBytes(DWORD dwInputType, DWORD nWidth, DWORD nHeight) {
  const ULONGLONG pixels = static_cast<ULONGLONG>(nWidth) * nHeight;
  switch (LibraryInputType(dwInputType)) {
    case 1:
      return pixels * 3 / 2;
    case 2:
    case 7:
    case 9:
      return pixels * 2;
    case 4:
      return pixels;
    case 0:
      return 0;
    default:
      return pixels * 3;
  }
}

CJpegEncoder::~CJpegEncoder() {
  ReleaseEncoder();
}

// Can be called repeatedly, since the pointer is cleared after the release. The settings members
// keep their values; only the encoder, its minimum chunk and the stream state go.
void CJpegEncoder::ReleaseEncoder() {
  if (m_pEncoder != nullptr && m_pEncoder->pfnRelease != nullptr) m_pEncoder->pfnRelease(m_pEncoder);
  m_pEncoder = nullptr;
  m_bConfigured = false;
  m_bStreamOpen = false;
  m_bStreamStarted = false;
  m_nMinChunk = 0;
}

// The old encoder goes before the checks, so a refused call also ends an earlier configuration.
// The members are written only after all checks have passed, and CreateEncoder then works from
// them alone.
int CJpegEncoder::Configure(const JpegEncodeSettings& settings, DWORD* pnMinChunk) {
  if (pnMinChunk != nullptr) *pnMinChunk = 0;
  ReleaseEncoder();
  if (settings.cbSize != kSettingsSize) return JPEG_E_BAD_CALL;
  if (settings.nWidth == 0 || settings.nHeight == 0) return JPEG_E_SIZE;
  if (LibraryInputType(settings.dwInputType) == 0) return JPEG_E_INPUT_TYPE;
  if (settings.bOption != 0 && settings.nMode != JPEG_MODE_THUMBNAIL && settings.nMode != JPEG_MODE_PICTURE)
    return JPEG_E_INPUT_TYPE;
  if (QualityFromBit(settings.dwQuality) == 0) return JPEG_E_QUALITY;
  if (settings.nSampling != 1 && settings.nSampling != 2) return JPEG_E_SAMPLING;

  m_nWidth = settings.nWidth;
  m_nHeight = settings.nHeight;
  m_dwInputType = settings.dwInputType;
  m_dwQuality = settings.dwQuality;
  m_nSampling = settings.nSampling;
  m_bOption = settings.bOption;
  m_nMode = settings.nMode;
  m_bStreaming = settings.bStreaming != 0;
  const int rc = CreateEncoder();
  if (rc == JPEG_OK && pnMinChunk != nullptr) *pnMinChunk = m_nMinChunk;
  return rc;
}

// Reads the members and not the caller's record, which lets EndStream build an equal encoder
// without new settings. No encoder may be held on entry, because m_pEncoder is overwritten without
// a release.
int CJpegEncoder::CreateEncoder() {
  JpegEncoderSettings record{};
  record.nWidth = m_nWidth;
  record.nHeight = m_nHeight;
  record.nBitsPerSample = kBitsPerSample;
  record.nInputType = LibraryInputType(m_dwInputType);
  record.nQuality = QualityFromBit(m_dwQuality);
  record.nSampling = m_nSampling;
  record.bOption = m_bOption;
  record.nMode = m_nMode;
  record.nAuxWidth = kAuxWidth;
  record.nAuxHeight = kAuxHeight;
  record.bStreaming = m_bStreaming ? 1 : 0;
  JpegImageEncoder* pEncoder = nullptr;
  const int rc = gCreateJpegImageEncoder(&pEncoder, &record, record.bStreaming);
  if (rc != JPEGENC_OK || pEncoder == nullptr) {
    NKDbgPrintfW(u"[Camera-AP] : JPEG encoder refused %d x %d type %d (%d)", m_nWidth, m_nHeight,
                 record.nInputType, rc);
    return JPEG_E_ENCODE;
  }
  // Stored before the query, so that ReleaseEncoder can free the object when the query fails.
  m_pEncoder = pEncoder;
  DWORD nMin = 0;
  // CheckCall measures output buffers against this minimum, so an encoder that cannot name it is
  // given up.
  if (m_pEncoder->pfnQuery == nullptr ||
      m_pEncoder->pfnQuery(m_pEncoder, JPEGENC_QUERY_MIN_OUTPUT, &nMin) != JPEGENC_OK) {
    ReleaseEncoder();
    return JPEG_E_QUERY;
  }
  m_nMinChunk = nMin;
  m_bConfigured = true;
  return JPEG_OK;
}

// The order matters: the configuration is checked before the sizes it supplies, and the pointers
// before *pnOutputBytes is read. Input longer than needed passes. Shorter input must be refused
// here, because pfnEncode gets no input length and could not notice.
int CJpegEncoder::CheckCall(bool bStreamCall, const BYTE* pInput, ULONGLONG nInputBytes, LPBYTE pOutput,
                            const DWORD* pnOutputBytes) const {
  if (!m_bConfigured) return JPEG_E_NOT_CONFIGURED;
  if (bStreamCall != m_bStreaming) return JPEG_E_BAD_CALL;
  // The last chunk closes the stream too, so another EncodeChunk after JPEG_OK is refused until
  // BeginStream is called again.
  if (bStreamCall && !m_bStreamOpen) return JPEG_E_BAD_CALL;
  if (pInput == nullptr || pOutput == nullptr || pnOutputBytes == nullptr) return JPEG_E_NO_BUFFER;
  if (nInputBytes < JpegInputBytes(m_dwInputType, m_nWidth, m_nHeight)) return JPEG_E_INPUT_TOO_SHORT;
  if (*pnOutputBytes < m_nMinChunk) return JPEG_E_OUTPUT_TOO_SMALL;
  return JPEG_OK;
}

int CJpegEncoder::EncodeOnce(const BYTE* pInput, ULONGLONG nInputBytes, LPBYTE pOutput,
                             DWORD* pnOutputBytes) {
  const int check = CheckCall(false, pInput, nInputBytes, pOutput, pnOutputBytes);
  if (check != JPEG_OK) {
    if (pnOutputBytes != nullptr) *pnOutputBytes = 0;
    return check;
  }
  const DWORD dwStart = GetTickCount();
  DWORD nBytes = *pnOutputBytes;
  // A single shot has no second call to fetch a rest, so JPEGENC_MORE_OUTPUT counts as a failure
  // here as well. The count travels in a local, and the caller sees either the library's number or
  // 0.
  const int rc = m_pEncoder->pfnEncode(m_pEncoder, pInput, pOutput, &nBytes);
  if (rc != JPEGENC_OK) {
    *pnOutputBytes = 0;
    return JPEG_E_ENCODE;
  }
  *pnOutputBytes = nBytes;
  m_dwLastEncodeMs = GetTickCount() - dwStart;
  return JPEG_OK;
}

int CJpegEncoder::BeginStream() {
  if (!m_bConfigured) return JPEG_E_NOT_CONFIGURED;
  if (!m_bStreaming) return JPEG_E_BAD_CALL;
  // An earlier stream that stopped halfway is dropped first; otherwise the library would go on
  // with its rest instead of starting at the new picture.
  if (m_bStreamStarted) EndStream();
  m_bStreamOpen = true;
  m_dwStreamStartTick = GetTickCount();
  return JPEG_OK;
}

int CJpegEncoder::EncodeChunk(const BYTE* pInput, ULONGLONG nInputBytes, LPBYTE pChunk, DWORD* pnChunkBytes) {
  const int check = CheckCall(true, pInput, nInputBytes, pChunk, pnChunkBytes);
  if (check != JPEG_OK) {
    if (pnChunkBytes != nullptr) *pnChunkBytes = 0;
    return check;
  }
  DWORD nBytes = *pnChunkBytes;
  // Set before the library is called, so that a chunk that fails also counts as started and
  // EndStream replaces the encoder.
  m_bStreamStarted = true;
  const int rc = m_pEncoder->pfnEncode(m_pEncoder, pInput, pChunk, &nBytes);
  if (rc == JPEGENC_MORE_OUTPUT) {
    *pnChunkBytes = nBytes;
    return JPEG_MORE_OUTPUT;
  }
  if (rc != JPEGENC_OK) {
    *pnChunkBytes = 0;
    return JPEG_E_ENCODE;
  }
  *pnChunkBytes = nBytes;
  // Nothing is left in the library after the last chunk. With the flag cleared, the EndStream that
  // follows returns early and the encoder is reused.
  m_bStreamStarted = false;
  m_bStreamOpen = false;
  m_dwLastEncodeMs = GetTickCount() - m_dwStreamStartTick;
  return JPEG_OK;
}

void CJpegEncoder::EndStream() {
  m_bStreamOpen = false;
  if (!m_bStreamStarted) return;
  // The library keeps the rest of an unfinished stream; a fresh encoder object drops it.
  m_bStreamStarted = false;
  if (m_pEncoder != nullptr && m_pEncoder->pfnRelease != nullptr) m_pEncoder->pfnRelease(m_pEncoder);
  m_pEncoder = nullptr;
  m_bConfigured = false;
  // The settings members are untouched, so the new encoder equals the old one. If it cannot be
  // created, the wrapper stays unconfigured and later encode calls return JPEG_E_NOT_CONFIGURED.
  if (CreateEncoder() != JPEG_OK) NKDbgPrintfW(u"[Camera-AP] : JPEG encoder lost after an unfinished stream");
}

// CAutoImageDecoder and the format sniffer.
#include "image/auto_image_decoder.h"

#include <new>

#include "base/string_ids.h"
#include "image/codec_error.h"
#include "image/codec_ids.h"
#include "image/gif_decoder.h"
#include "image/image_stream.h"

namespace {

// Chooses a decoder from the leading bytes of a stream and forwards the decoding calls to it.
// ReadHeader must come first: it sniffs the format and creates the decoder that ReadFrameHeader
// and DecodeFrame then use. The sniffer can name many formats, but everything except GIF ends in
// an unknown-format error. EndDecode drops the decoder, after which frame calls raise a
// wrong-state error until the next ReadHeader.
constexpr DWORD kPlaceAuto = 39;
constexpr DWORD kSniffBytes = 1024;
// The PICT test looks at bytes 522-525 and needs a full PICT header before them.
constexpr DWORD kPictMinBytes = 541;

bool StartsWith(const BYTE* p, DWORD dwCount, std::initializer_list<BYTE> prefix) {
  if (dwCount < prefix.size()) return false;
  DWORD i = 0;
  for (BYTE b : prefix) {
    if (p[i++] != b) return false;
  }
  return true;
}

// The caller must ensure that dwFrom + dwCount bytes are present; there is no length check here.
bool AnyNonZero(const BYTE* p, DWORD dwFrom, DWORD dwCount) {
  for (DWORD i = dwFrom; i < dwFrom + dwCount; ++i) {
    if (p[i] != 0) return true;
  }
  return false;
}

// Every test looks only at bytes that are there: a short stream matches fewer formats.
ImageFormat SniffBytes(const BYTE* p, DWORD n) {
  // The first match wins, so the longer signatures come before the two-byte and masked tests at
  // the end, which far more data would satisfy.
  if (StartsWith(p, n, {0x42, 0x4D})) return IMAGE_FORMAT_BMP;
  if (StartsWith(p, n, {0x47, 0x49, 0x46, 0x38})) return IMAGE_FORMAT_GIF;
  if (StartsWith(p, n, {0x49, 0x49, 0x2A, 0x00}) || StartsWith(p, n, {0x4D, 0x4D, 0x00, 0x2A})) {
    return IMAGE_FORMAT_TIFF;
  }
  if (n >= kPictMinBytes) {
    const BYTE* q = p + 522;
    if ((q[0] == 0x00 && q[1] == 0x11 && q[2] == 0x02 && q[3] == 0xFF) ||
        (q[0] == 0x00 && q[1] == 0x11 && q[2] == 0x01) ||
        (q[0] == 0x11 && q[1] == 0x01 && q[2] == 0x01 && q[3] == 0x00)) {
      return IMAGE_FORMAT_PICT;
    }
  }
  if (StartsWith(p, n, {0xFF, 0xD8, 0xFF})) return IMAGE_FORMAT_JPEG;
  if (StartsWith(p, n, {0x89, 0x50, 0x4E, 0x47})) return IMAGE_FORMAT_PNG;
  // The 28-byte minimum covers the second AnyNonZero call, which reads bytes 24 to 27.
  if ((StartsWith(p, n, {0xC5, 0xD0, 0xD3, 0xC6}) || StartsWith(p, n, {0xC6, 0xD3, 0xD0, 0xC5})) && n >= 28 &&
      AnyNonZero(p, 20, 4) && AnyNonZero(p, 24, 4)) {
    return IMAGE_FORMAT_EPS;
  }
  if (n >= 3 && p[0] == 0x0A && p[2] == 0x01) return IMAGE_FORMAT_PCX;
  if (StartsWith(p, n, {0x50, 0x32}) || StartsWith(p, n, {0x50, 0x35})) return IMAGE_FORMAT_PGM;
  // The mask ignores bits 5 and 6 of the second byte: 0x60 passes, while 0x80 or 0x01 does not.
  if (n >= 2 && p[0] == 0x00 && (p[1] & 0x9F) == 0x00) return IMAGE_FORMAT_WBMP;
  return IMAGE_FORMAT_UNKNOWN;
}

}  // namespace

ImageFormat SniffImageFormat(CImageStream* pStream) {
  if (!pStream || pStream->GetLength() == 0) return IMAGE_FORMAT_UNKNOWN;
  const DWORD dwSaved = pStream->GetPosition();
  pStream->Rewind();
  DWORD dwCount = kSniffBytes;
  const BYTE* p = pStream->Peek(dwCount);
  const ImageFormat format = p ? SniffBytes(p, dwCount) : IMAGE_FORMAT_UNKNOWN;
  pStream->SeekTo(dwSaved);
  return format;
}

CAutoImageDecoder::~CAutoImageDecoder() {
  // The qualified name states that this class's version runs, as virtual dispatch in a destructor
  // would not reach a derived override.
  CAutoImageDecoder::EndDecode();
}

bool CAutoImageDecoder::ReadHeader(CImageStream* pStream, ImageInfo* pInfo) {
  // Dropping the earlier decoder first means a stream that is then refused leaves none behind for
  // frame calls to use.
  EndDecode();
  if (SniffImageFormat(pStream) != IMAGE_FORMAT_GIF) {
    return RaiseCodecError(IDS_ERR_UNKNOWN_FORMAT, IMG_MODULE_AUTO, kPlaceAuto, 101, 0);
  }
  m_pDecoder.reset(new (std::nothrow) CGifDecoder);
  if (!m_pDecoder) return RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_AUTO, kPlaceAuto, 102, 0);
  return m_pDecoder->ReadHeader(pStream, pInfo);
}

bool CAutoImageDecoder::ReadFrameHeader(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex) {
  if (!m_pDecoder) return RaiseCodecError(IDS_ERR_WRONG_STATE, IMG_MODULE_AUTO, kPlaceAuto, 101, 0);
  return m_pDecoder->ReadFrameHeader(pStream, pFrameInfo, nIndex);
}

bool CAutoImageDecoder::DecodeFrame(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex,
                                    DWORD dwFlags) {
  if (!m_pDecoder) return RaiseCodecError(IDS_ERR_WRONG_STATE, IMG_MODULE_AUTO, kPlaceAuto, 101, 0);
  return m_pDecoder->DecodeFrame(pStream, pFrameInfo, nIndex, dwFlags);
}

void CAutoImageDecoder::EndDecode() {
  // Makes repeated calls harmless, as when the destructor follows an explicit EndDecode.
  if (!m_pDecoder) return;
  m_pDecoder->EndDecode();
  m_pDecoder.reset();
}

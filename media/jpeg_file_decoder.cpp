// DecodeJpegFile on the JPEG decoder library, with the header's sizes checked before planes are sized.
#include "media/jpeg_file_decoder.h"

#include <cstring>
#include <memory>

#include "media/unique_file_handle.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/jpeg_decoder.h"

namespace {

struct DecoderRelease {
  void operator()(JpegDecoder* p) const {
    if (p) p->pfnRelease(p);
  }
};

// Copies nRows rows of nCopy bytes from rows nStride apart to packed rows.
void PackRows(const BYTE* pSrc, size_t nStride, size_t nCopy, size_t nRows, BYTE* pDst) {
  for (size_t y = 0; y < nRows; ++y) std::memcpy(pDst + y * nCopy, pSrc + y * nStride, nCopy);
}

}  // namespace

int DecodeJpegFile(const BYTE* pData, size_t nSize, DecodedPicture& out) {
  out = DecodedPicture{};
  if (!pData || nSize == 0 || nSize > JPEG_FILE_MAX_BYTES) return 0;
  JpegDecoder* pRaw = nullptr;
  JpegDecoderInfo info{};
  const int nCreate = gCreateJpegDecoder(&pRaw, pData, static_cast<DWORD>(nSize), &info, nullptr, nullptr);
  std::unique_ptr<JpegDecoder, DecoderRelease> pDecoder(pRaw);
  if (nCreate != JPEGDEC_OK || !pDecoder) {
    NKDbgPrintfW(u"[Cam-AP] : DecodeJpegFile : gCreateJpegDecoder failed, %d", nCreate);
    return 0;
  }
  const bool b420 = info.nChromaLayout == JPEGDEC_CHROMA_420;
  if (!b420 && info.nChromaLayout != JPEGDEC_CHROMA_422) {
    NKDbgPrintfW(u"[Cam-AP] : DecodeJpegFile : chroma layout %u is not offered", info.nChromaLayout);
    return 0;
  }
  // The library's sizes are input too: every plane is sized from them only after they are known
  // to describe a picture of at most the decode's budget.
  const uint64_t w = info.nWidth;
  const uint64_t h = info.nHeight;
  const uint64_t dw = info.nDecodedWidth;
  const uint64_t dh = info.nDecodedHeight;
  // The library's planes cover whole chroma pairs.
  const uint64_t yw = (w + 1) & ~uint64_t{1};
  const uint64_t yh = b420 ? (h + 1) & ~uint64_t{1} : h;
  const uint64_t cw = yw / 2;
  const uint64_t ch = b420 ? yh / 2 : h;
  const uint64_t nPictureBytes = yw * yh + 2 * cw * ch;
  if (w == 0 || h == 0 || w > JPEGDEC_MAX_SIDE || h > JPEGDEC_MAX_SIDE || dw < 2 || dh < 2 || dw > w || dh > h ||
      (dw % 2) != 0 || (dh % 2) != 0 || nPictureBytes > JPEG_DECODE_MAX_BYTES) {
    NKDbgPrintfW(u"[Cam-AP] : DecodeJpegFile : picture %u x %u (decoded %u x %u) refused", info.nWidth, info.nHeight,
                 info.nDecodedWidth, info.nDecodedHeight);
    return 0;
  }
  std::vector<BYTE> picture(static_cast<size_t>(nPictureBytes));
  BYTE* pY = picture.data();
  BYTE* pU = pY + yw * yh;
  BYTE* pV = pU + cw * ch;
  if (pDecoder->pfnDecode(pDecoder.get(), pY, pU, pV) != JPEGDEC_OK) {
    NKDbgPrintfW(u"[Cam-AP] : DecodeJpegFile : the stream is damaged");
    return 0;
  }
  // Packed to the decoded size: the planes the program's scaler and encoder take.
  const uint64_t dcw = dw / 2;
  const uint64_t dch = b420 ? dh / 2 : dh;
  DecodedPicture result;
  result.planes.resize(static_cast<size_t>(dw * dh + 2 * dcw * dch));
  BYTE* pOut = result.planes.data();
  PackRows(pY, yw, dw, dh, pOut);
  PackRows(pU, cw, dcw, dch, pOut + dw * dh);
  PackRows(pV, cw, dcw, dch, pOut + dw * dh + dcw * dch);
  result.nWidth = static_cast<int>(dw);
  result.nHeight = static_cast<int>(dh);
  result.dwFormat = b420 ? DECODED_YUV420_PLANAR : DECODED_YUV422_PLANAR;
  out = std::move(result);
  return 1;
}

bool ReadPictureFile(const CWString& strPath, std::vector<BYTE>& data) {
  data.clear();
  UniqueFileHandle file(
      CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  DWORD dwHigh = 0;
  const DWORD dwSize = GetFileSize(file.Get(), &dwHigh);
  if (dwSize == INVALID_FILE_SIZE || dwHigh != 0 || dwSize == 0 || dwSize > JPEG_FILE_MAX_BYTES) return false;
  data.resize(dwSize);
  DWORD dwRead = 0;
  if (!ReadFile(file.Get(), data.data(), dwSize, &dwRead, nullptr) || dwRead != dwSize) {
    data.clear();
    return false;
  }
  return true;
}

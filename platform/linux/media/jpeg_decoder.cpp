// "jpeg_dec.dll" on libjpeg-turbo's TurboJPEG API: header, then planar YUV output. A stream that
// warns (cut short, damaged entropy data) fails instead of giving a grey-filled picture.
#include "platform/jpeg_decoder.h"

#include <turbojpeg.h>

#include <new>

namespace {

// What pContext points to. It owns the handle but only borrows data: decode reads the JPEG bytes
// again, so the caller must keep them until its last decode.
struct DecoderState {
  tjhandle handle = nullptr;
  const BYTE* data = nullptr;
  DWORD size = 0;
  JpegDecoderInfo info{};
};

DecoderState* stateOf(JpegDecoder* decoder) { return static_cast<DecoderState*>(decoder->pContext); }

// Decodes the whole picture from the start of the borrowed bytes on each call, using the size and
// layout that gCreateJpegDecoder stored.
int decode(JpegDecoder* decoder, LPBYTE pY, LPBYTE pU, LPBYTE pV) {
  if (!decoder || !pY || !pU || !pV) return JPEGDEC_ERROR_ARGUMENT;
  DecoderState* state = stateOf(decoder);
  const int width = static_cast<int>(state->info.nWidth);
  const int height = static_cast<int>(state->info.nHeight);
  // Creation succeeds for other layouts, so the caller can still learn the picture's size; the
  // refusal comes here.
  if (state->info.nChromaLayout != JPEGDEC_CHROMA_420 && state->info.nChromaLayout != JPEGDEC_CHROMA_422)
    return JPEGDEC_ERROR_STREAM;
  unsigned char* planes[3] = {pY, pU, pV};
  const int subsampling = state->info.nChromaLayout == JPEGDEC_CHROMA_420 ? TJSAMP_420 : TJSAMP_422;
  // Rows are packed without extra padding: a width of 640 gives strides 640, 320 and 320. They
  // follow nWidth, not the rounded nDecodedWidth, so for 641 they are 642, 321 and 321, and the
  // caller's planes must have room for that.
  int strides[3] = {tjPlaneWidth(0, width, subsampling), tjPlaneWidth(1, width, subsampling),
                    tjPlaneWidth(2, width, subsampling)};
  if (tjDecompressToYUVPlanes(state->handle, state->data, state->size, planes, width, strides, height,
                              TJFLAG_STOPONWARNING) != 0)
    return JPEGDEC_ERROR_STREAM;
  return JPEGDEC_OK;
}

void release(JpegDecoder* decoder) {
  if (!decoder) return;
  DecoderState* state = stateOf(decoder);
  // The handle goes first, as the state holds the only pointer to it.
  if (state && state->handle) tjDestroy(state->handle);
  delete state;
  delete decoder;
}

}  // namespace

int gCreateJpegDecoder(JpegDecoder** ppDecoder, const BYTE* pData, DWORD nSize, JpegDecoderInfo* pInfo,
                       void* pReserved1, void* pReserved2) {
  // Cleared before the other checks, so each later failure leaves the caller with a null decoder.
  if (ppDecoder) *ppDecoder = nullptr;
  if (!ppDecoder || !pData || nSize == 0 || !pInfo || pReserved1 || pReserved2) return JPEGDEC_ERROR_ARGUMENT;
  tjhandle handle = tjInitDecompress();
  if (!handle) return JPEGDEC_ERROR_MEMORY;
  int width = 0;
  int height = 0;
  int subsampling = -1;
  int colorspace = -1;
  // Only the header is parsed here; damage in the picture data shows up first in decode.
  if (tjDecompressHeader3(handle, pData, nSize, &width, &height, &subsampling, &colorspace) != 0 || width <= 0 ||
      height <= 0) {
    tjDestroy(handle);
    return JPEGDEC_ERROR_STREAM;
  }
  if (static_cast<DWORD>(width) > JPEGDEC_MAX_SIDE || static_cast<DWORD>(height) > JPEGDEC_MAX_SIDE) {
    tjDestroy(handle);
    return JPEGDEC_ERROR_SIZE;
  }
  auto* state = new (std::nothrow) DecoderState{};
  auto* decoder = new (std::nothrow) JpegDecoder{};
  // Either allocation may have failed alone. Deleting null does nothing, and the handle needs its
  // own release because no state owns it yet.
  if (!state || !decoder) {
    delete state;
    delete decoder;
    tjDestroy(handle);
    return JPEGDEC_ERROR_MEMORY;
  }
  // 4:4:4 and greyscale streams, among others, end up as JPEGDEC_CHROMA_OTHER.
  const DWORD layout = subsampling == TJSAMP_420   ? JPEGDEC_CHROMA_420
                       : subsampling == TJSAMP_422 ? JPEGDEC_CHROMA_422
                                                   : JPEGDEC_CHROMA_OTHER;
  state->handle = handle;
  state->data = pData;
  state->size = nSize;
  // Clearing the lowest bit rounds the decoded size down to even: 641 by 481 is reported as 640 by
  // 480, while nWidth and nHeight keep the true size.
  state->info = JpegDecoderInfo{.nWidth = static_cast<DWORD>(width),
                                .nHeight = static_cast<DWORD>(height),
                                .nDecodedWidth = static_cast<DWORD>(width) & ~1u,
                                .nDecodedHeight = static_cast<DWORD>(height) & ~1u,
                                .nChromaLayout = layout};
  *decoder = JpegDecoder{.pfnDecode = decode, .pContext = state, .pReserved = nullptr, .pfnRelease = release};
  *pInfo = state->info;
  *ppDecoder = decoder;
  return JPEGDEC_OK;
}

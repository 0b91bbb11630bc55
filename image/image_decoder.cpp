// CImageDecoder: the template operations, each a protected region over the format primitives.
#include "image/image_decoder.h"

#include <algorithm>
#include <new>

#include "base/string_ids.h"
#include "image/codec_error.h"
#include "image/codec_ids.h"
#include "image/dib_image.h"
#include "image/image_fit.h"
#include "image/mapped_file_stream.h"

namespace {

// Places of the template operations (second detail number).
constexpr DWORD kPlaceImageInfoPath = 18;
// The place numbers tell which operation raised an error, and the small number passed after them
// tells which check within it failed.
constexpr DWORD kPlaceFitPath = 35;
constexpr DWORD kPlaceFit = 72;
constexpr DWORD kPlaceFramesToSizePath = 104;
constexpr DWORD kPlaceOpenStream = 143;
constexpr DWORD kPlaceFramesToSize = 144;
constexpr DWORD kPlaceFrames = 146;

bool IsEmptyPath(LPCWSTR pszPath) {
  return !pszPath || !pszPath[0];
}

// Rectangles that are disjoint or only touch give all zeros, so a width or height taken from the
// result is 0 and never negative: 0..10 against 10..20 leaves left = right = 10 and returns the
// zero rectangle.
RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT rc = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  if (rc.left >= rc.right || rc.top >= rc.bottom) return RECT{0, 0, 0, 0};
  return rc;
}

// Scales a length by num / den in 64 bits; results beyond the picture limit are capped there so
// that the picture's own size check refuses them.
LONG ScaleLength(LONG nLength, int64_t nNum, int64_t nDen) {
  // Guards the division below against a zero denominator; the length then comes out as 0.
  if (nDen <= 0) return 0;
  // The division truncates, so 333 at 50 / 100 gives 166 and 1 at 50 / 100 gives 0. The clamp
  // below turns every negative result into -1.
  const int64_t nScaled = static_cast<int64_t>(nLength) * nNum / nDen;
  return static_cast<LONG>(std::clamp<int64_t>(nScaled, -1, IMG_MAX_PICTURE_SIDE + 1));
}

// Opens the file stream of the path variants (destroyed with the returned owner).
std::unique_ptr<CMappedFileStream> OpenFileStream(LPCWSTR pszPath) {
  std::unique_ptr<CMappedFileStream> pStream(new (std::nothrow) CMappedFileStream);
  if (!pStream) {
    RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_DECODER, kPlaceOpenStream, 1, 0);
    // Reached only when the raise comes back, which happens when the thread has no error frame;
    // callers therefore test the pointer as well.
    return nullptr;
  }
  if (!pStream->Open(pszPath)) return nullptr;
  return pStream;
}

}  // namespace

// ReadHeader fills pInfo directly and EndDecode closes the bracket at once, since no frame is
// read. The second lambda closes it when the body fails.
bool CImageDecoder::GetImageInfo(CImageStream* pStream, ImageInfo* pInfo) {
  return RunProtected(
      [&] {
        if (!pStream || !pInfo) {
          return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_DECODER, kPlaceImageInfoPath, 1, 0);
        }
        if (!ReadHeader(pStream, pInfo)) return false;
        EndDecode();
        return true;
      },
      [&] { EndDecode(); });
}

// Arguments are checked before the region is entered, when there is nothing to clean up yet.
bool CImageDecoder::GetImageInfo(LPCWSTR pszPath, ImageInfo* pInfo) {
  if (IsEmptyPath(pszPath) || !pInfo) {
    return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_DECODER, kPlaceImageInfoPath, 1, 0);
  }
  // Owned outside the body, so the stream outlasts the nested stream operation and its EndDecode,
  // and is destroyed when this function leaves.
  std::unique_ptr<CMappedFileStream> pStream;
  return RunProtected(
      [&] {
        pStream = OpenFileStream(pszPath);
        // The pointer argument selects the stream overload, which runs its own protected region
        // and calls EndDecode there; that is why the cleanup lambda here is empty.
        return pStream && GetImageInfo(pStream.get(), pInfo);
      },
      [] {});
}

bool CImageDecoder::GetFrameInfo(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex) {
  return RunProtected(
      [&] {
        if (!pStream || !pFrameInfo)
          return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_DECODER, 0, 1, 0);
        // ReadFrameHeader relies on what ReadHeader recorded in the decoder, so the header must be
        // read first although its ImageInfo is dropped. The index is not checked here but left to
        // the primitive.
        ImageInfo scratch;
        if (!ReadHeader(pStream, &scratch) || !ReadFrameHeader(pStream, pFrameInfo, nIndex)) return false;
        EndDecode();
        return true;
      },
      [&] { EndDecode(); });
}

// Runs the primitives in their required order: header, header of frame 0, creation of the picture,
// then the pixels. The picture's size comes from the rectangle of frame 0, not from the logical
// screen.
bool CImageDecoder::DecodeToFit(CImageStream* pStream, CDibImage* pDib, LONG nMaxWidth, LONG nMaxHeight) {
  return RunProtected(
      [&] {
        if (!pStream || !pDib || nMaxWidth < 1 || nMaxHeight < 1) {
          return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_DECODER, kPlaceFitPath, 1, 0);
        }
        ImageInfo info;
        if (!ReadHeader(pStream, &info)) return false;
        if (info.nFrameCount == 0)
          return RaiseCodecError(IDS_ERR_NO_FRAMES, IMG_MODULE_DECODER, kPlaceFit, 2, 0);
        FrameInfo frame;
        if (!ReadFrameHeader(pStream, &frame, 0)) return false;
        // A 400 x 200 frame in a 100 x 100 box becomes 100 x 50; a 40 x 20 frame keeps its size
        // because enlarging is off.
        const SIZE size = FitSizeInBox(nMaxWidth, nMaxHeight, frame.rcFrame.right - frame.rcFrame.left,
                                       frame.rcFrame.bottom - frame.rcFrame.top, FALSE);
        // Must precede the destination fields below, which point into the memory this call sets up
        // and repeat its padding and size.
        if (!pDib->Create(size.cx, size.cy, frame.nBytesPerPixel, frame.bWantsMask)) return false;
        pDib->SetTransparentIndex(frame.nTransparent);
        // No scale factor is passed on: the decoder gets the source area in rcTarget and the
        // output size in nDestWidth and nDestHeight.
        frame.rcTarget = frame.rcFrame;
        frame.pDestPixels = pDib->Pixels();
        frame.pDestMask = pDib->MaskPixels();
        frame.nDestPadding = pDib->Padding();
        frame.nDestWidth = pDib->Width();
        frame.nDestHeight = pDib->Height();
        frame.pDestPalette = pDib->Palette();
        if (!DecodeFrame(pStream, &frame, 0, IMG_DECODE_FIT)) return false;
        EndDecode();
        return true;
      },
      [&] {
        EndDecode();
        // The argument check lies inside the region, so pDib can still be null here. Releasing it
        // keeps a half-decoded picture from the caller.
        if (pDib) pDib->Release();
      });
}

bool CImageDecoder::DecodeToFit(LPCWSTR pszPath, CDibImage* pDib, LONG nMaxWidth, LONG nMaxHeight) {
  if (IsEmptyPath(pszPath) || !pDib || nMaxWidth < 1 || nMaxHeight < 1) {
    return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_DECODER, kPlaceFitPath, 1, 0);
  }
  std::unique_ptr<CMappedFileStream> pStream;
  return RunProtected(
      [&] {
        pStream = OpenFileStream(pszPath);
        return pStream && DecodeToFit(pStream.get(), pDib, nMaxWidth, nMaxHeight);
      },
      [] {});
}

bool CImageDecoder::DecodeFrames(CImageStream* pStream, CImageSet* pImageSet, ImageFrameList* pFrames,
                                 LONG nPercent) {
  // A non-null percent pointer selects percent scaling in DecodeAllFrames; it points at this
  // call's own parameter, which outlives the call.
  return DecodeAllFrames(pStream, pImageSet, pFrames, kPlaceFrames, &nPercent, nullptr, nullptr);
}

bool CImageDecoder::DecodeFramesToSize(CImageStream* pStream, CImageSet* pImageSet, ImageFrameList* pFrames,
                                       const SIZE* pSize, const RECT* pClip) {
  return DecodeAllFrames(pStream, pImageSet, pFrames, kPlaceFramesToSize, nullptr, pSize, pClip);
}

bool CImageDecoder::DecodeFramesToSize(LPCWSTR pszPath, CImageSet* pImageSet, ImageFrameList* pFrames,
                                       const SIZE* pSize, const RECT* pClip) {
  if (IsEmptyPath(pszPath) || !pImageSet || !pFrames) {
    return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_DECODER, kPlaceFramesToSizePath, 1, 0);
  }
  std::unique_ptr<CMappedFileStream> pStream;
  return RunProtected(
      [&] {
        pStream = OpenFileStream(pszPath);
        return pStream && DecodeFramesToSize(pStream.get(), pImageSet, pFrames, pSize, pClip);
      },
      [] {});
}

// DecodeFrames (pPercent given) and DecodeFramesToSize (pSize and pClip, either may be null).
bool CImageDecoder::DecodeAllFrames(CImageStream* pStream, CImageSet* pImageSet, ImageFrameList* pFrames,
                                    DWORD dwPlace, const LONG* pPercent, const SIZE* pSize,
                                    const RECT* pClip) {
  // Frames are collected here and moved to *pFrames only after the last one is decoded, so a
  // failure leaves the caller's list as it was.
  ImageFrameList frames;
  return RunProtected(
      [&] {
        if (!pStream || !pImageSet || !pFrames) {
          return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_DECODER, dwPlace, 1, 0);
        }
        ImageInfo info;
        if (!ReadHeader(pStream, &info)) return false;
        if (info.nFrameCount <= 0)
          return RaiseCodecError(IDS_ERR_NO_FRAMES, IMG_MODULE_DECODER, dwPlace, 2, 0);
        pImageSet->FillFrom(info);
        try {
          // Creates the entries as null pointers; the loop allocates each frame just before
          // reading it.
          frames.resize(static_cast<size_t>(info.nFrameCount));
        } catch (const std::bad_alloc&) {
          return RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_DECODER, dwPlace, 3, 0);
        }
        // Running total over all frames, kept in 64 bits and compared with the limit before each
        // picture is created.
        int64_t nPictureBytes = 0;
        for (LONG i = 0; i < info.nFrameCount; ++i) {
          frames[i].reset(new (std::nothrow) CImageFrame);
          if (!frames[i]) return RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_DECODER, dwPlace, 4, 0);
          CImageFrame& frame = *frames[i];
          FrameInfo fi;
          if (!ReadFrameHeader(pStream, &fi, i)) return false;
          frame.m_nDelay = static_cast<WORD>(fi.nDelay);
          frame.m_nDisposal = static_cast<BYTE>(fi.nDisposal);
          frame.m_bInterlaced = static_cast<BYTE>(fi.bInterlaced);
          frame.m_bUserInput = static_cast<BYTE>(fi.bUserInput);
          frame.m_rcFrame = fi.rcFrame;
          const LONG nFrameWidth = fi.rcFrame.right - fi.rcFrame.left;
          const LONG nFrameHeight = fi.rcFrame.bottom - fi.rcFrame.top;
          // Both stay 0 for an empty frame, which then keeps its place in the list with an empty
          // picture.
          LONG nWidth = 0;
          LONG nHeight = 0;
          if (pPercent) {
            if (nFrameWidth > 0 && nFrameHeight > 0) {
              fi.rcTarget = fi.rcFrame;
              nWidth = ScaleLength(nFrameWidth, *pPercent, 100);
              nHeight = ScaleLength(nFrameHeight, *pPercent, 100);
            }
          } else {
            fi.rcTarget = pClip ? IntersectRects(fi.rcFrame, *pClip) : fi.rcFrame;
            nWidth = fi.rcTarget.right - fi.rcTarget.left;
            nHeight = fi.rcTarget.bottom - fi.rcTarget.top;
            // A non-empty target lies inside the logical screen, which is then not empty either.
            if (pSize && nWidth > 0 && nHeight > 0) {
              // The factor is requested size over screen size, not over the clipped part: with a
              // 200 pixel wide screen and cx = 100, a target 50 pixels wide becomes 25.
              nWidth = ScaleLength(nWidth, pSize->cx, info.nWidth);
              nHeight = ScaleLength(nHeight, pSize->cy, info.nHeight);
            }
          }
          if (fi.rcTarget.right > fi.rcTarget.left && fi.rcTarget.bottom > fi.rcTarget.top) {
            // Many frames of a small file could each ask for a large picture: all of them together
            // stay within the limit of one picture.
            nPictureBytes += DibImageBytes(nWidth, nHeight, fi.nBytesPerPixel);
            if (nPictureBytes > IMG_MAX_PICTURE_BYTES) {
              return RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_DECODER, dwPlace, 5, 0);
            }
            CDibImage& picture = frame.m_dibPicture;
            if (!picture.Create(nWidth, nHeight, fi.nBytesPerPixel, fi.bWantsMask)) return false;
            picture.SetTransparentIndex(fi.nTransparent);
            fi.pDestPixels = picture.Pixels();
            fi.pDestMask = picture.MaskPixels();
            fi.nDestPadding = picture.Padding();
            fi.nDestWidth = picture.Width();
            fi.nDestHeight = picture.Height();
            fi.pDestPalette = picture.Palette();
            if (!DecodeFrame(pStream, &fi, i, 0)) return false;
          }
          // Stored in unscaled screen coordinates, so it can differ in size from the picture when
          // scaling was applied.
          frame.m_rcOutput = fi.rcTarget;
        }
        *pFrames = std::move(frames);
        EndDecode();
        return true;
      },
      [&] {
        EndDecode();
        frames.clear();
        // Undoes FillFrom. The null test is needed because a null argument is raised inside the
        // region and also ends up here.
        if (pImageSet) pImageSet->Reset();
      });
}

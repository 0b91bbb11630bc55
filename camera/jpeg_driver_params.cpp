// The driver's JPEG records: flags by orientation and portrait encoding, the picture information.
#include "camera/jpeg_driver_params.h"

#include <utility>

#include "camera/jpeg_exif.h"

namespace {

constexpr int kLargePictureSizeCode = 128;

// The capture types whose pictures FillEncodeJpegParams may encode in portrait; other types keep
// their size and flags even when bEncodePortrait is set.
bool EncodesUpright(CameraCaptureType type) {
  return type == CameraCaptureType::PHOTO || type == CameraCaptureType::PANORAMA ||
         type == CameraCaptureType::BURST || type == CameraCaptureType::SPORTS;
}

}  // namespace

// Clears the whole record first, so fields not set below are zero. The source and size pointers
// are stored as given and must stay valid while the record is in use.
void FillEncodeJpegParams(EncodeJpegParams& params, const JpegDriverEncodeInput& input) {
  params = {};
  params.cbSize = sizeof(EncodeJpegParams);
  DWORD dwFlags = CAMERA_JPEG_FLAG_NORMAL;
  if (input.bChangeOsdOrientation && input.nShotOrientation != 1) dwFlags = CAMERA_JPEG_FLAG_ROTATED;
  DWORD nWidth = input.nPictureWidth;
  DWORD nHeight = input.nPictureHeight;
  if (input.bEncodePortrait && EncodesUpright(input.type)) {
    // The upright flag takes the place of the keep and turn bits, whichever was chosen above.
    dwFlags &= ~(CAMERA_JPEG_FLAG_KEEP | CAMERA_JPEG_FLAG_TURN);
    dwFlags |= input.nShotOrientation == 3 ? CAMERA_JPEG_FLAG_UPRIGHT_3 : CAMERA_JPEG_FLAG_UPRIGHT;
    // Swaps the picture size but not the source size: 640 x 480 is requested as 480 x 640.
    std::swap(nWidth, nHeight);
  }
  params.dwFlags = dwFlags;
  params.pSource = input.pSource;
  params.nSourceWidth = input.nSourceWidth;
  params.nSourceHeight = input.nSourceHeight;
  params.nPictureWidth = nWidth;
  params.nPictureHeight = nHeight;
  params.chQuality = static_cast<BYTE>(input.chQuality);
  params.pOutput = nullptr;
  // Zeroed so that the caller finds no stale size if nothing gets written there later.
  if (input.pnOutputSize != nullptr) *input.pnOutputSize = 0;
  params.pnOutputSize = input.pnOutputSize;
}

void FillExifInfoParams(ExifInfoParams& params, const JpegDriverExifInput& input) {
  params = {};
  params.cbSize = sizeof(ExifInfoParams);
  params.bFlashFired = input.bFlashFired ? 1 : 0;
  // Stores the pointer without copying the record, so the position must outlive params.
  params.pGpsPosition = input.pGpsPosition;
  ReadOwnerName(params.szOwner);
  params.bLargePicture = input.nCaptureSizeCode >= kLargePictureSizeCode ? 1 : 0;
}

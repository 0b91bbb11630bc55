// The driver's JPEG encoder: colour planes, scaling and turning by libyuv, the codec by libjpeg-turbo,
// the EXIF segment by the program's writer.
#include "drivers/simcam/still_encoder.h"

#include <libyuv/convert.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>
#include <turbojpeg.h>

#include <ctime>
#include <memory>

#include "drivers/simcam/host_link.h"
#include "drivers/simcam/yuv_image.h"

namespace simcam {
namespace {

// Turns one sensor frame into a finished JPEG in memory. encodeStill checks the request, unpacks
// the frame into separate planes, scales it, rotates it and compresses it, then joins a fresh
// start-of-image, the EXIF segment and what streamBody keeps of the codec's output. A flag word
// has to go through turnFromFlags first, because the request carries a Turn. Images, codec handle
// and buffers are local to a call, and out stays empty until the last check has passed.
constexpr int kMaxSide = 4096;
constexpr int kThumbLongSide = 160;
constexpr int kThumbShortSide = 120;
constexpr int kThumbQuality = 75;
constexpr uint32_t kFlagBase = 0x0002;
constexpr uint32_t kFlagNormal = 0x1000;

// Odd sides are refused because YuvImage would round them up: a frame 641 wide would get planes
// 642 wide, while the source rows are still 641 bytes apart.
bool validSize(int w, int h) {
  return w >= 2 && h >= 2 && w <= kMaxSide && h <= kMaxSide && (w & 1) == 0 && (h & 1) == 0;
}

// One baseline 4:2:0 stream of the planar picture; empty on failure.
std::vector<uint8_t> compress(const YuvImage& image, int quality) {
  std::vector<uint8_t> stream;
  // The deleter destroys the codec handle on every return path and is not run for a null handle.
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
  if (!handle) {
    return stream;
  }
  const unsigned char* planes[3] = {image.y(), image.u(), image.v()};
  const int strides[3] = {image.width(), image.chromaWidth(), image.chromaWidth()};
  // Starting from null lets the codec allocate the output itself, so the bytes are copied out and
  // the buffer goes back through tjFree, which also accepts null after a failure.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (tjCompressFromYUVPlanes(handle.get(), planes, image.width(), strides, image.height(), TJSAMP_420, &buffer,
                              &size, quality, 0) == 0) {
    stream.assign(buffer, buffer + size);
  } else {
    hostTrace("[SimCam] Camera_EncodeJPEG: codec failed: %s", tjGetErrorStr2(handle.get()));
  }
  tjFree(buffer);
  return stream;
}

void scale(const YuvImage& src, YuvImage& dst) {
  libyuv::I420Scale(src.y(), src.width(), src.u(), src.chromaWidth(), src.v(), src.chromaWidth(), src.width(),
                    src.height(), dst.y(), dst.width(), dst.u(), dst.chromaWidth(), dst.v(), dst.chromaWidth(),
                    dst.width(), dst.height(), libyuv::kFilterBilinear);
}

SYSTEMTIME localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  SYSTEMTIME st{};
  // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1. Both structures
  // count weekdays from Sunday as 0; the milliseconds stay 0.
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  return st;
}

// The codec's stream after its start-of-image, without the JFIF segment (the EXIF segment stands
// in its place right behind the start-of-image).
std::span<const uint8_t> streamBody(const std::vector<uint8_t>& stream) {
  size_t at = 2;
  if (stream.size() >= 6 && stream[2] == 0xFF && stream[3] == 0xE0) {
    // The big-endian length counts its own two bytes but not the marker: bytes 00 10 give 16, so
    // the body starts at 2 + 2 + 16 = 20. A length reaching past the end leaves the segment in.
    const size_t length = (static_cast<size_t>(stream[4]) << 8) | stream[5];
    if (4 + length <= stream.size()) {
      at = 2 + 2 + length;
    }
  }
  // The span points into the caller's vector, which must outlive it and hold at least two bytes;
  // encodeStill checks for four beforehand.
  return std::span<const uint8_t>(stream).subspan(at);
}

}  // namespace

std::optional<Turn> turnFromFlags(uint32_t flags) {
  if ((flags & kFlagBase) == 0) {
    return std::nullopt;
  }
  // With the base bit removed, the rest must match one value exactly: 0x2002 gives a quarter
  // clockwise, while 0x0002 alone or two orientation bits together give nullopt.
  switch (flags & ~kFlagBase) {
    case kFlagNormal:
      return Turn::kNone;
    case kJpegFlagUpsideDown:
      return Turn::kHalf;
    case kJpegFlagPortrait:
      return Turn::kQuarterClockwise;
    case kJpegFlagPortraitReverse:
      return Turn::kQuarterCounterClockwise;
    default:
      return std::nullopt;
  }
}

bool encodeStill(const StillEncodeRequest& r, const StillExifInfo& exif, std::vector<uint8_t>& out) {
  out.clear();
  if (r.frame == nullptr || !validSize(r.frameWidth, r.frameHeight) || !validSize(r.pictureWidth, r.pictureHeight) ||
      r.quality < 1 || r.quality > 100) {
    hostTrace("[SimCam] Camera_EncodeJPEG: bad request (frame %dx%d, picture %dx%d, quality %d)", r.frameWidth,
              r.frameHeight, r.pictureWidth, r.pictureHeight, r.quality);
    return false;
  }
  const bool quarter = r.turn == Turn::kQuarterClockwise || r.turn == Turn::kQuarterCounterClockwise;
  YuvImage planar(r.frameWidth, r.frameHeight);
  const size_t luma = static_cast<size_t>(r.frameWidth) * r.frameHeight;
  // A chroma row holds frameWidth / 2 pairs of two bytes, so the interleaved plane has the same
  // stride as the luma plane.
  libyuv::NV21ToI420(r.frame, r.frameWidth, r.frame + luma, r.frameWidth, planar.y(), planar.width(), planar.u(),
                     planar.chromaWidth(), planar.v(), planar.chromaWidth(), r.frameWidth, r.frameHeight);

  // Scale to the picture's size before turning it: a turned picture is the frame's height wide.
  const int scaledW = quarter ? r.pictureHeight : r.pictureWidth;
  // For a quarter turn into a 480x640 picture the frame is scaled to 640x480, and the rotation
  // then swaps the sides.
  const int scaledH = quarter ? r.pictureWidth : r.pictureHeight;
  YuvImage scaled;
  // Points at the latest image in the chain, so a step that is not needed costs no copy.
  const YuvImage* upright = &planar;
  if (scaledW != planar.width() || scaledH != planar.height()) {
    scaled.resize(scaledW, scaledH);
    scale(planar, scaled);
    upright = &scaled;
  }
  YuvImage turned;
  if (r.turn != Turn::kNone) {
    const libyuv::RotationMode mode = r.turn == Turn::kHalf               ? libyuv::kRotate180
                                      : r.turn == Turn::kQuarterClockwise ? libyuv::kRotate90
                                                                          : libyuv::kRotate270;
    turned.resize(r.pictureWidth, r.pictureHeight);
    const YuvImage& s = *upright;
    libyuv::I420Rotate(s.y(), s.width(), s.u(), s.chromaWidth(), s.v(), s.chromaWidth(), turned.y(), turned.width(),
                       turned.u(), turned.chromaWidth(), turned.v(), turned.chromaWidth(), s.width(), s.height(),
                       mode);
    upright = &turned;
  }

  const std::vector<uint8_t> stream = compress(*upright, r.quality);
  // compress reports failure as an empty vector, which the size test catches. The two bytes
  // compared are the start-of-image that streamBody skips without looking.
  if (stream.size() < 4 || stream[0] != 0xFF || stream[1] != 0xD8) {
    return false;
  }
  std::vector<uint8_t> thumbnail;
  if (exif.largePicture) {
    // A square picture counts as landscape and gets 160x120. Other proportions than 4:3 are
    // stretched to fit.
    const bool portrait = r.pictureHeight > r.pictureWidth;
    YuvImage small(portrait ? kThumbShortSide : kThumbLongSide, portrait ? kThumbLongSide : kThumbShortSide);
    scale(*upright, small);
    // A thumbnail the codec cannot make leaves IFD1 out; the picture itself is still good.
    thumbnail = compress(small, kThumbQuality);
  }

  ExifData data;
  data.strMake = u"TARSK";
  data.strModel = u"Simulated camera";
  data.strArtist = exif.owner;
  data.timeDateTime = localTimeNow();
  data.timeOriginal = data.timeDateTime;
  data.nFlash = exif.flashFired ? 1 : 0;
  data.nPixelXDimension = r.pictureWidth;
  data.nPixelYDimension = r.pictureHeight;
  // ExifData holds bare pointers to the position and the thumbnail bytes, so both must stay in
  // place until WriteExifData returns.
  data.pGps = exif.gps ? &*exif.gps : nullptr;
  if (!thumbnail.empty()) {
    data.pThumbnail = thumbnail.data();
    data.nThumbnailBytes = static_cast<DWORD>(thumbnail.size());
  }
  std::vector<uint8_t> segment(EXIF_SEGMENT_MAX_BYTES);
  const size_t segmentBytes = WriteExifData(data, segment);
  if (segmentBytes == 0) {
    hostTrace("[SimCam] Camera_EncodeJPEG: the EXIF segment could not be written");
    return false;
  }
  const std::span<const uint8_t> body = streamBody(stream);
  out.reserve(2 + segmentBytes + body.size());
  out.push_back(0xFF);
  out.push_back(0xD8);
  out.insert(out.end(), segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(segmentBytes));
  out.insert(out.end(), body.begin(), body.end());
  return true;
}

}  // namespace simcam

// The driver's JPEG encoder: scaling and turning by libyuv, the codec by libjpeg-turbo fed raw
// planes, the EXIF segment by the program's writer.
#include "drivers/simcam/still_encoder.h"

// jpeglib.h needs the standard types declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>
#include <libyuv/scale_uv.h>

#include <algorithm>
#include <csetjmp>
#include <ctime>
#include <mutex>
#include <new>

#include "drivers/simcam/host_link.h"
#include "drivers/simcam/yuv_image.h"

namespace simcam {
namespace {

constexpr int kMaxSide = 4096;
constexpr int kThumbQuality = 75;
constexpr uint32_t kFlagBase = 0x0002;
constexpr uint32_t kFlagNormal = 0x1000;
// Luma rows of one row of 4:2:0 MCUs, the unit the codec takes raw rows in.
constexpr int kMcuRows = 2 * DCTSIZE;

// Odd sides are refused because YuvImage would round them up: a frame 641 wide would get planes
// 642 wide, while the source rows are still 641 bytes apart.
bool validSize(int w, int h) {
  return w >= 2 && h >= 2 && w <= kMaxSide && h <= kMaxSide && (w & 1) == 0 && (h & 1) == 0;
}

// What the codec reads: the luma plane and the chroma either as two planes (step 1) or as the
// frame's interleaved pairs (step 2, u and v pointing into the same row).
struct Planes {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int yStride = 0;
  int chromaStride = 0;
  int chromaStep = 1;
  int width = 0;
  int height = 0;
};

Planes planesOf(const YuvImage& image) {
  return Planes{image.y(), image.u(), image.v(), image.width(), image.chromaWidth(), 1, image.width(), image.height()};
}

// Y plane then V/U pairs, as the sensor hands its frames out.
Planes planesOfFrame(const uint8_t* frame, int width, int height) {
  const uint8_t* pairs = frame + static_cast<size_t>(width) * height;
  return Planes{frame, pairs + 1, pairs, width, width, 2, width, height};
}

struct ErrorExit {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
};

[[noreturn]] void onCodecError(j_common_ptr codec) {
  char text[JMSG_LENGTH_MAX];
  (*codec->err->format_message)(codec, text);
  hostTrace("[SimCam] Camera_EncodeJPEG: codec failed: %s", text);
  std::longjmp(reinterpret_cast<ErrorExit*>(codec->err)->jump, 1);
}

void onCodecMessage(j_common_ptr) {}

// The stream goes straight into the caller's vector from a given offset on, growing it as needed.
struct VectorDestination {
  jpeg_destination_mgr manager{};
  std::vector<uint8_t>* out = nullptr;
  size_t start = 0;
  size_t guess = 0;
};

VectorDestination& destinationOf(j_compress_ptr codec) {
  return *reinterpret_cast<VectorDestination*>(codec->dest);
}

void grow(j_compress_ptr codec, size_t used, size_t size) {
  VectorDestination& d = destinationOf(codec);
  try {
    d.out->resize(size);
  } catch (const std::bad_alloc&) {
    codec->err->msg_code = JERR_OUT_OF_MEMORY;
    (*codec->err->error_exit)(reinterpret_cast<j_common_ptr>(codec));
  }
  d.manager.next_output_byte = d.out->data() + used;
  d.manager.free_in_buffer = size - used;
}

void startDestination(j_compress_ptr codec) {
  VectorDestination& d = destinationOf(codec);
  grow(codec, d.start, d.start + d.guess);
}

boolean emptyDestination(j_compress_ptr codec) {
  const size_t used = destinationOf(codec).out->size();
  grow(codec, used, used * 2);
  return TRUE;
}

void endDestination(j_compress_ptr codec) {
  VectorDestination& d = destinationOf(codec);
  d.out->resize(d.out->size() - d.manager.free_in_buffer);
}

// One codec for every encode of the module, kept between shots: creating it and its tables for
// each picture costs more than a small picture's encode. The rows it reads are taken from the
// frame where they lie; only chroma pairs (and rows narrower than the codec's blocks) are copied,
// a row of MCUs at a time.
class Codec {
 public:
  Codec() {
    m_codec.err = jpeg_std_error(&m_error.manager);
    m_error.manager.error_exit = onCodecError;
    m_error.manager.output_message = onCodecMessage;
    if (setjmp(m_error.jump) != 0) {
      return;
    }
    jpeg_create_compress(&m_codec);
    m_created = true;
    m_destination.manager.init_destination = startDestination;
    m_destination.manager.empty_output_buffer = emptyDestination;
    m_destination.manager.term_destination = endDestination;
    m_codec.dest = &m_destination.manager;
  }
  ~Codec() {
    if (m_created) {
      jpeg_destroy_compress(&m_codec);
    }
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  std::mutex& mutex() { return m_mutex; }

  // A baseline 4:2:0 stream with no application segment into out from offset at on (out ends with
  // it); false on failure, out's contents from at on undefined.
  bool compress(const Planes& p, int quality, std::vector<uint8_t>& out, size_t at) {
    if (!m_created) {
      return false;
    }
    Job& j = m_job;
    j.planes = p;
    j.quality = quality;
    j.paddedWidth = (p.width + kMcuRows - 1) / kMcuRows * kMcuRows;
    j.lumaInPlace = j.paddedWidth == p.width;
    j.chromaInPlace = j.lumaInPlace && p.chromaStep == 1;
    j.chromaWidth = static_cast<size_t>(j.paddedWidth) / 2;
    try {
      m_rows.resize((j.lumaInPlace ? 0 : kMcuRows * static_cast<size_t>(j.paddedWidth)) +
                    (j.chromaInPlace ? 0 : 2 * DCTSIZE * j.chromaWidth));
    } catch (const std::bad_alloc&) {
      return false;
    }
    m_destination.out = &out;
    m_destination.start = at;
    // Room for a fine picture of smooth shading; a busier one grows the vector once or twice.
    m_destination.guess = static_cast<size_t>(p.width) * p.height / 16 + 16384;
    return run();
  }

 private:
  // What compress was asked for, kept in the object: nothing the codec's error exit jumps over
  // lives in a register of the function that set the jump.
  struct Job {
    Planes planes;
    int quality = 0;
    int paddedWidth = 0;
    bool lumaInPlace = false;
    bool chromaInPlace = false;
    size_t chromaWidth = 0;
  };

  bool run() {
    if (setjmp(m_error.jump) != 0) {
      jpeg_abort_compress(&m_codec);
      return false;
    }
    encodeJob();
    return true;
  }

  void encodeJob() {
    const Job& j = m_job;
    const Planes& p = j.planes;
    uint8_t* const lumaRows = m_rows.data();
    uint8_t* const chromaRows = lumaRows + (j.lumaInPlace ? 0 : kMcuRows * static_cast<size_t>(j.paddedWidth));
    m_codec.image_width = static_cast<JDIMENSION>(p.width);
    m_codec.image_height = static_cast<JDIMENSION>(p.height);
    m_codec.input_components = 3;
    m_codec.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&m_codec);
    jpeg_set_quality(&m_codec, j.quality, TRUE);
    m_codec.raw_data_in = TRUE;
    m_codec.write_JFIF_header = FALSE;
    m_codec.dct_method = JDCT_ISLOW;
    m_codec.comp_info[0].h_samp_factor = 2;
    m_codec.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
      m_codec.comp_info[c].h_samp_factor = 1;
      m_codec.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&m_codec, TRUE);
    JSAMPROW yRows[kMcuRows];
    JSAMPROW uRows[DCTSIZE];
    JSAMPROW vRows[DCTSIZE];
    JSAMPARRAY rows[3] = {yRows, uRows, vRows};
    const int chromaHeight = p.height / 2;
    const size_t chromaWidth = j.chromaWidth;
    while (m_codec.next_scanline < m_codec.image_height) {
      const int top = static_cast<int>(m_codec.next_scanline);
      // Rows below the picture repeat its last row, columns right of it its last column.
      for (int r = 0; r < kMcuRows; ++r) {
        const uint8_t* src = p.y + static_cast<size_t>(std::min(top + r, p.height - 1)) * p.yStride;
        if (j.lumaInPlace) {
          yRows[r] = const_cast<JSAMPROW>(src);
        } else {
          uint8_t* row = lumaRows + static_cast<size_t>(r) * j.paddedWidth;
          std::copy_n(src, p.width, row);
          std::fill(row + p.width, row + j.paddedWidth, src[p.width - 1]);
          yRows[r] = row;
        }
      }
      for (int r = 0; r < DCTSIZE; ++r) {
        const size_t at = static_cast<size_t>(std::min(top / 2 + r, chromaHeight - 1)) * p.chromaStride;
        if (j.chromaInPlace) {
          uRows[r] = const_cast<JSAMPROW>(p.u + at);
          vRows[r] = const_cast<JSAMPROW>(p.v + at);
          continue;
        }
        uint8_t* u = chromaRows + static_cast<size_t>(2 * r) * chromaWidth;
        uint8_t* v = u + chromaWidth;
        const int w = p.width / 2;
        if (p.chromaStep == 2) {
          // Pairs V first: SplitUVPlane gives their first bytes to its first plane.
          libyuv::SplitUVPlane(p.v + at, 0, v, 0, u, 0, w, 1);
        } else {
          std::copy_n(p.u + at, w, u);
          std::copy_n(p.v + at, w, v);
        }
        std::fill(u + w, u + chromaWidth, u[w - 1]);
        std::fill(v + w, v + chromaWidth, v[w - 1]);
        uRows[r] = u;
        vRows[r] = v;
      }
      jpeg_write_raw_data(&m_codec, rows, kMcuRows);
    }
    jpeg_finish_compress(&m_codec);
  }

  std::mutex m_mutex;
  jpeg_compress_struct m_codec{};
  ErrorExit m_error;
  VectorDestination m_destination;
  std::vector<uint8_t> m_rows;
  Job m_job;
  bool m_created = false;
};

Codec& codec() {
  static Codec instance;
  return instance;
}

// A stream of its own (for the thumbnail): start-of-image included. Empty on failure.
std::vector<uint8_t> compressAlone(const Planes& p, int quality) {
  std::vector<uint8_t> stream;
  if (!codec().compress(p, quality, stream, 0)) {
    stream.clear();
  }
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

std::u16string utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > text.size()) {
      out.push_back(u'?');
      ++i;
      continue;
    }
    char32_t code = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace

void readExifConfiguration(StillExifInfo& info) {
  if (auto make = hostSetting("exif-make")) {
    info.make = utf16(*make);
  }
  info.model = utf16(hostSetting("exif-model").value_or(""));
  info.exifVersion = hostSetting("exif-version").value_or("0210") == "0220" ? u"0220" : u"0210";
  if (auto space = hostSettingNumber("exif-color-space")) {
    info.colorSpace = static_cast<uint32_t>(*space);
  }
}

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
  // Scale to the picture's size before turning it: a turned picture is the frame's height wide.
  const int scaledW = quarter ? r.pictureHeight : r.pictureWidth;
  const int scaledH = quarter ? r.pictureWidth : r.pictureHeight;
  const bool asFramed = r.turn == Turn::kNone && scaledW == r.frameWidth && scaledH == r.frameHeight;

  // A picture of the frame's size, upright, is encoded from the frame itself; the others are made
  // planar first, for libyuv to scale and turn.
  Planes upright = planesOfFrame(r.frame, r.frameWidth, r.frameHeight);
  YuvImage planar;
  YuvImage scaled;
  YuvImage turned;
  if (!asFramed) {
    planar.resize(r.frameWidth, r.frameHeight);
    const size_t luma = static_cast<size_t>(r.frameWidth) * r.frameHeight;
    libyuv::NV21ToI420(r.frame, r.frameWidth, r.frame + luma, r.frameWidth, planar.y(), planar.width(), planar.u(),
                       planar.chromaWidth(), planar.v(), planar.chromaWidth(), r.frameWidth, r.frameHeight);
    const YuvImage* source = &planar;
    if (scaledW != planar.width() || scaledH != planar.height()) {
      scaled.resize(scaledW, scaledH);
      scale(planar, scaled);
      planar.release();
      source = &scaled;
    }
    if (r.turn != Turn::kNone) {
      const libyuv::RotationMode mode = r.turn == Turn::kHalf               ? libyuv::kRotate180
                                        : r.turn == Turn::kQuarterClockwise ? libyuv::kRotate90
                                                                            : libyuv::kRotate270;
      turned.resize(r.pictureWidth, r.pictureHeight);
      const YuvImage& s = *source;
      libyuv::I420Rotate(s.y(), s.width(), s.u(), s.chromaWidth(), s.v(), s.chromaWidth(), turned.y(),
                         turned.width(), turned.u(), turned.chromaWidth(), turned.v(), turned.chromaWidth(),
                         s.width(), s.height(), mode);
      source = &turned;
    }
    upright = planesOf(*source);
  }

  std::lock_guard lock(codec().mutex());
  std::vector<uint8_t> thumbnail;
  if (exif.largePicture) {
    const ExifThumbSize thumb = ExifThumbnailSize(r.pictureWidth, r.pictureHeight);
    const int tw = thumb.nWidth;
    const int th = thumb.nHeight;
    YuvImage small(tw, th);
    if (upright.chromaStep == 2) {
      // The frame's pairs scale as pairs; the codec splits them.
      libyuv::ScalePlane(upright.y, upright.yStride, upright.width, upright.height, small.y(), tw, tw, th,
                         libyuv::kFilterBilinear);
      libyuv::UVScale(upright.v, upright.chromaStride, upright.width / 2, upright.height / 2, small.u(), tw, tw / 2,
                      th / 2, libyuv::kFilterBilinear);
      const Planes pairs{small.y(), small.u() + 1, small.u(), tw, tw, 2, tw, th};
      thumbnail = compressAlone(pairs, kThumbQuality);
    } else {
      libyuv::I420Scale(upright.y, upright.yStride, upright.u, upright.chromaStride, upright.v, upright.chromaStride,
                        upright.width, upright.height, small.y(), tw, small.u(), tw / 2, small.v(), tw / 2, tw, th,
                        libyuv::kFilterBilinear);
      thumbnail = compressAlone(planesOf(small), kThumbQuality);
    }
    // A thumbnail the codec cannot make leaves IFD1 out; the picture itself is still good.
  }

  ExifPictureFields fields;
  fields.strMake = exif.make;
  fields.strModel = exif.model;
  fields.strArtist = exif.owner;
  fields.strExifVersion = exif.exifVersion;
  fields.dwColorSpace = exif.colorSpace;
  fields.stLocalTime = localTimeNow();
  fields.bFlash = exif.flashFired;
  fields.nWidth = r.pictureWidth;
  fields.nHeight = r.pictureHeight;
  fields.pGps = exif.gps ? &*exif.gps : nullptr;
  if (!thumbnail.empty()) {
    fields.pThumbnail = thumbnail.data();
    fields.nThumbnailBytes = static_cast<DWORD>(thumbnail.size());
  }
  const ExifData data = PictureExifData(fields);
  // Start-of-image and the segment written in place; the codec's stream follows with its own
  // start-of-image over the segment's last two bytes, which are put back.
  out.resize(2 + EXIF_SEGMENT_MAX_BYTES);
  out[0] = 0xFF;
  out[1] = 0xD8;
  const size_t segmentBytes = WriteExifData(data, std::span<uint8_t>(out).subspan(2));
  if (segmentBytes < 2) {
    hostTrace("[SimCam] Camera_EncodeJPEG: the EXIF segment could not be written");
    out.clear();
    return false;
  }
  const size_t streamAt = segmentBytes;
  const uint8_t kept[2] = {out[streamAt], out[streamAt + 1]};
  out.resize(streamAt);
  if (!codec().compress(upright, r.quality, out, streamAt) || out.size() < streamAt + 4 || out[streamAt] != 0xFF ||
      out[streamAt + 1] != 0xD8) {
    out.clear();
    return false;
  }
  out[streamAt] = kept[0];
  out[streamAt + 1] = kept[1];
  return true;
}

}  // namespace simcam

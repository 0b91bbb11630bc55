// The JPEG encoder library "JPEGENC.dll" on libjpeg-turbo: planar 4:2:0, RGB 8-8-8 and packed 4:2:2 in.
#include "platform/jpeg_encoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/linux/text/trace.h"

namespace {

// With both sides at this limit, input at two bytes a pixel is 134217728 bytes, so the size
// arithmetic stays far from overflow.
constexpr DWORD kMaxSide = 8192;
// Single shot needs room for the headers at least; streaming hands out chunks of this size or more.
constexpr DWORD kMinSingleShotOutput = 1024;
constexpr DWORD kMinStreamChunk = 16384;

// Each char is widened to one UTF-16 unit as it is, so text has to be ASCII.
void trace(const char* text, int value) {
  const std::string line = std::string("[JPEGENC] ") + text + " " + std::to_string(value);
  platform::writeTraceLine(std::u16string(line.begin(), line.end()));
}

// A codec handle with its output memory. The program makes an encoder object for every picture;
// the handle and the output (only its written pages are resident) outlive the object in a small
// pool, so a picture does not pay for a new codec and fresh pages.
struct Workspace {
  tjhandle tj = nullptr;
  std::unique_ptr<uint8_t[]> stream;
  size_t streamCapacity = 0;
};

class WorkspacePool {
 public:
  ~WorkspacePool() {
    for (Workspace& w : m_free) tjDestroy(w.tj);
  }
  // A kept workspace, or a new one (its handle null when the codec cannot be had).
  Workspace take() {
    {
      std::lock_guard lock(m_mutex);
      if (!m_free.empty()) {
        Workspace w = std::move(m_free.back());
        m_free.pop_back();
        return w;
      }
    }
    Workspace w;
    w.tj = tjInitCompress();
    return w;
  }
  void give(Workspace w) {
    if (w.tj == nullptr) return;
    std::unique_lock lock(m_mutex);
    if (m_free.size() < kKept) {
      m_free.push_back(std::move(w));
      return;
    }
    lock.unlock();
    tjDestroy(w.tj);
  }

 private:
  // The picture and its thumbnail may be encoded at the same time.
  static constexpr size_t kKept = 2;
  std::mutex m_mutex;
  std::vector<Workspace> m_free;
};

WorkspacePool& workspaces() {
  static WorkspacePool pool;
  return pool;
}

struct Encoder {
  JpegImageEncoder iface{};
  JpegEncoderSettings settings{};
  bool streaming = false;
  // The codec, and the encoded picture: in streaming mode handed out from sent on.
  Workspace work;
  size_t streamBytes = 0;
  size_t sent = 0;
  // True from the first chunk of a picture until its last one has been handed out.
  bool streamOpen = false;
  std::vector<uint8_t> planes;  // chroma rebuilt for the output sampling

  ~Encoder() { workspaces().give(std::move(work)); }
};

// A null interface pointer gives a null Encoder: encode and query turn that into an argument
// error, and release deletes nothing.
Encoder* encoderOf(JpegImageEncoder* pEncoder) {
  return pEncoder != nullptr ? static_cast<Encoder*>(pEncoder->pContext) : nullptr;
}

int subsampling(const JpegEncoderSettings& s) {
  // Anything but 4:2:0 counts as 4:2:2 here, which holds because checkSettings lets only these two
  // through.
  return s.nSampling == JPEGENC_SAMPLING_420 ? TJSAMP_420 : TJSAMP_422;
}

// Y, U and V planes for the stream's sampling, from the input of the settings.
void buildPlanes(Encoder& e, const BYTE* input, const uint8_t* out[3]) {
  const size_t w = e.settings.nWidth;
  const size_t h = e.settings.nHeight;
  const size_t cw = w / 2;
  const size_t ch = e.settings.nSampling == JPEGENC_SAMPLING_420 ? h / 2 : h;
  if (e.settings.nInputType == JPEGENC_INPUT_YUV420_PLANAR) {
    // The Y plane already has the layout the codec wants and is read straight from the caller's
    // input, so input must outlive the compression.
    out[0] = input;
    if (e.settings.nSampling == JPEGENC_SAMPLING_420) {
      out[1] = input + w * h;
      out[2] = out[1] + cw * (h / 2);
      return;
    }
    // 4:2:2 stream from 4:2:0 input: each chroma row serves two picture rows.
    e.planes.resize(2 * cw * ch);
    for (size_t plane = 0; plane < 2; ++plane) {
      const uint8_t* src = input + w * h + plane * cw * (h / 2);
      uint8_t* dst = e.planes.data() + plane * cw * ch;
      for (size_t y = 0; y < h; ++y) std::memcpy(dst + y * cw, src + (y / 2) * cw, cw);
    }
    out[1] = e.planes.data();
    out[2] = e.planes.data() + cw * ch;
    return;
  }
  // Packed V Y1 U Y0 groups.
  e.planes.resize(w * h + 2 * cw * ch);
  // One buffer holds Y, then U, then V. A 4x2 picture for a 4:2:0 stream takes 8 + 2 + 2 = 12
  // bytes. The pointers are taken after the resize, which may move the buffer.
  uint8_t* py = e.planes.data();
  uint8_t* pu = py + w * h;
  uint8_t* pv = pu + cw * ch;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = input + y * w * 2;
    for (size_t x = 0; x < cw; ++x) {
      // Each group of four bytes covers two pixels, the left one's Y in byte 3 and the right one's
      // in byte 1.
      py[y * w + 2 * x] = row[4 * x + 3];
      py[y * w + 2 * x + 1] = row[4 * x + 1];
    }
  }
  const size_t rowsPerChroma = h / ch;  // 2 for a 4:2:0 stream: the two rows are averaged
  for (size_t cy = 0; cy < ch; ++cy) {
    for (size_t x = 0; x < cw; ++x) {
      unsigned u = 0;
      unsigned v = 0;
      for (size_t k = 0; k < rowsPerChroma; ++k) {
        // The group for chroma column x in the k-th picture row that this chroma row covers.
        const uint8_t* group = input + (cy * rowsPerChroma + k) * w * 2 + 4 * x;
        u += group[2];
        v += group[0];
      }
      // Half the divisor is added so that the average rounds to nearest: 101 and 102 give (203 +
      // 1) / 2 = 102. With one row per chroma row the value passes through unchanged.
      pu[cy * cw + x] = static_cast<uint8_t>((u + rowsPerChroma / 2) / rowsPerChroma);
      pv[cy * cw + x] = static_cast<uint8_t>((v + rowsPerChroma / 2) / rowsPerChroma);
    }
  }
  out[0] = py;
  out[1] = pu;
  out[2] = pv;
}

// The program writes its own application segment behind the start-of-image marker, so the
// stream carries none: the codec's JFIF segment is taken out.
void dropApplicationSegments(Encoder& e) {
  uint8_t* s = e.work.stream.get();
  while (e.streamBytes >= 6 && s[2] == 0xFF && s[3] >= 0xE0 && s[3] <= 0xEF) {
    const size_t length = (static_cast<size_t>(s[4]) << 8) | s[5];
    if (length < 2 || 2 + 2 + length > e.streamBytes) return;
    std::memmove(s + 2, s + 4 + length, e.streamBytes - 4 - length);
    e.streamBytes -= 2 + length;
  }
}

int compress(Encoder& e, const BYTE* input) {
  const int w = static_cast<int>(e.settings.nWidth);
  const int h = static_cast<int>(e.settings.nHeight);
  const int samp = subsampling(e.settings);
  const size_t bound = tjBufSize(w, h, samp);
  if (bound == static_cast<size_t>(-1)) return JPEGENC_ERROR_ARGUMENT;
  if (e.work.streamCapacity < bound) {
    e.work.stream.reset(new (std::nothrow) uint8_t[bound]);
    e.work.streamCapacity = e.work.stream ? bound : 0;
    if (!e.work.stream) return JPEGENC_ERROR_MEMORY;
  }
  unsigned char* buffer = e.work.stream.get();
  unsigned long size = static_cast<unsigned long>(e.work.streamCapacity);
  const int quality = static_cast<int>(e.settings.nQuality);
  int rc = 0;
  try {
    if (e.settings.nInputType == JPEGENC_INPUT_RGB888) {
      rc = tjCompress2(e.work.tj, input, w, 0, h, TJPF_RGB, &buffer, &size, samp, quality, TJFLAG_NOREALLOC);
    } else {
      const uint8_t* planes[3] = {};
      buildPlanes(e, input, planes);
      rc = tjCompressFromYUVPlanes(e.work.tj, planes, w, nullptr, h, samp, &buffer, &size, quality,
                                   TJFLAG_NOREALLOC);
    }
  } catch (const std::bad_alloc&) {
    return JPEGENC_ERROR_MEMORY;
  }
  if (rc != 0 || buffer != e.work.stream.get()) {
    trace("codec failed:", tjGetErrorCode(e.work.tj));
    return JPEGENC_ERROR_CODEC;
  }
  e.streamBytes = size;
  dropApplicationSegments(e);
  return JPEGENC_OK;
}

int encode(JpegImageEncoder* pEncoder, const BYTE* pInput, LPBYTE pOutput, DWORD* pnBytes) {
  Encoder* e = encoderOf(pEncoder);
  if (e == nullptr || pInput == nullptr || pOutput == nullptr || pnBytes == nullptr)
    return JPEGENC_ERROR_ARGUMENT;
  const DWORD space = *pnBytes;
  *pnBytes = 0;
  if (space < (e->streaming ? kMinStreamChunk : kMinSingleShotOutput)) return JPEGENC_ERROR_OUTPUT_SPACE;
  if (!e->streaming) {
    const int rc = compress(*e, pInput);
    if (rc != JPEGENC_OK) return rc;
    if (e->streamBytes > space) return JPEGENC_ERROR_OUTPUT_SPACE;
    std::memcpy(pOutput, e->work.stream.get(), e->streamBytes);
    *pnBytes = static_cast<DWORD>(e->streamBytes);
    return JPEGENC_OK;
  }
  if (!e->streamOpen) {
    const int rc = compress(*e, pInput);
    if (rc != JPEGENC_OK) return rc;
    e->sent = 0;
    e->streamOpen = true;
  }
  const size_t chunk = std::min<size_t>(space, e->streamBytes - e->sent);
  std::memcpy(pOutput, e->work.stream.get() + e->sent, chunk);
  e->sent += chunk;
  *pnBytes = static_cast<DWORD>(chunk);
  if (e->sent < e->streamBytes) return JPEGENC_MORE_OUTPUT;
  e->streamOpen = false;
  return JPEGENC_OK;
}

int query(JpegImageEncoder* pEncoder, DWORD dwQuery, DWORD* pdwValue) {
  Encoder* e = encoderOf(pEncoder);
  if (e == nullptr || pdwValue == nullptr || dwQuery != JPEGENC_QUERY_MIN_OUTPUT)
    return JPEGENC_ERROR_ARGUMENT;
  *pdwValue = e->streaming ? kMinStreamChunk : kMinSingleShotOutput;
  return JPEGENC_OK;
}

void release(JpegImageEncoder* pEncoder) {
  delete encoderOf(pEncoder);
}

int checkSettings(const JpegEncoderSettings& s, BOOL bStreaming) {
  if (s.nWidth == 0 || s.nHeight == 0 || s.nWidth > kMaxSide || s.nHeight > kMaxSide)
    return JPEGENC_ERROR_ARGUMENT;
  if (s.nBitsPerSample != 8 || s.nQuality < 1 || s.nQuality > 100) return JPEGENC_ERROR_ARGUMENT;
  // Streaming is stated both in the settings and as an argument, and the two have to agree. Only
  // zero against nonzero counts, so 1 and 2 agree.
  if ((s.bStreaming != 0) != (bStreaming != 0)) return JPEGENC_ERROR_ARGUMENT;
  if (s.nSampling != JPEGENC_SAMPLING_420 && s.nSampling != JPEGENC_SAMPLING_422)
    return JPEGENC_ERROR_UNSUPPORTED;
  switch (s.nInputType) {
    case JPEGENC_INPUT_YUV420_PLANAR:
      // Planar chroma is halved in both directions, so both sides must be even whatever the output
      // sampling.
      if (s.nWidth % 2 != 0 || s.nHeight % 2 != 0) return JPEGENC_ERROR_ARGUMENT;
      return JPEGENC_OK;
    case JPEGENC_INPUT_YUV422_PACKED:
      // A packed group holds two pixels, which needs an even width. The height matters only when
      // rows are averaged in pairs for 4:2:0.
      if (s.nWidth % 2 != 0 || (s.nSampling == JPEGENC_SAMPLING_420 && s.nHeight % 2 != 0))
        return JPEGENC_ERROR_ARGUMENT;
      return JPEGENC_OK;
    case JPEGENC_INPUT_RGB888:
      return JPEGENC_OK;
    default:
      return JPEGENC_ERROR_UNSUPPORTED;
  }
}

}  // namespace

int gCreateJpegImageEncoder(JpegImageEncoder** ppEncoder, const JpegEncoderSettings* pSettings,
                            BOOL bStreaming) {
  if (ppEncoder == nullptr) return JPEGENC_ERROR_ARGUMENT;
  *ppEncoder = nullptr;
  if (pSettings == nullptr) return JPEGENC_ERROR_ARGUMENT;
  const int rc = checkSettings(*pSettings, bStreaming);
  if (rc != JPEGENC_OK) {
    trace("settings refused:", rc);
    return rc;
  }
  auto e = std::unique_ptr<Encoder>(new (std::nothrow) Encoder);
  if (!e) return JPEGENC_ERROR_MEMORY;
  e->settings = *pSettings;
  e->streaming = bStreaming != 0;
  e->work = workspaces().take();
  if (e->work.tj == nullptr) return JPEGENC_ERROR_MEMORY;
  e->iface.pfnEncode = encode;
  e->iface.pContext = e.get();
  e->iface.pfnQuery = query;
  e->iface.pfnRelease = release;
  *ppEncoder = &e.release()->iface;
  return JPEGENC_OK;
}

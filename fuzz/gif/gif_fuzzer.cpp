// Fuzz target: arbitrary bytes through the auto-detecting decoder's template operations.
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "image/auto_image_decoder.h"
#include "image/gif_decoder.h"
#include "image/memory_stream.h"

namespace {

// Bigger inputs only repeat what small ones reach, at a higher cost per run.
constexpr size_t kMaxInput = 64 * 1024;

template <typename Body>
void Protected(Body&& body) {
  CErrorFrame frame;
  frame.Run(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  CMemoryStream stream;
  Protected([&] { stream.Open(data, static_cast<DWORD>(size)); });
  if (stream.GetLength() == 0) return 0;

  // The last bytes choose a target size and clip, so scaling and clipping are explored as well.
  const uint8_t a = data[size - 1];
  const uint8_t b = size > 1 ? data[size - 2] : 0;
  const SIZE target = {1 + a % 97, 1 + b % 89};
  const RECT clip = {a % 13, b % 11, 5 + a % 61, 3 + b % 53};

  CAutoImageDecoder decoder;
  CImageSet set;
  ImageFrameList frames;
  Protected([&] { decoder.DecodeFrames(&stream, &set, &frames, 100); });
  frames.clear();
  Protected([&] { decoder.DecodeFramesToSize(&stream, &set, &frames, &target, (a & 1) ? &clip : nullptr); });
  frames.clear();
  CDibImage picture;
  Protected([&] { decoder.DecodeToFit(&stream, &picture, target.cx, target.cy); });
  ImageInfo info;
  FrameInfo frame;
  Protected([&] { decoder.GetFrameInfo(&stream, &frame, b % 4); });
  Protected([&] { decoder.GetImageInfo(&stream, &info); });
  // The GIF decoder's own primitives, without the templates' cleanup.
  CGifDecoder gif;
  Protected([&] {
    if (!gif.ReadHeader(&stream, &info)) return;
    for (LONG i = 0; i < info.nFrameCount && i < 8; ++i) {
      FrameInfo fi;
      uint8_t pixels[16 * 16];
      gif.ReadFrameHeader(&stream, &fi, i);
      fi.rcTarget = fi.rcFrame;
      fi.pDestPixels = pixels;
      fi.nDestWidth = 1 + a % 16;
      fi.nDestHeight = 1 + b % 16;
      fi.nDestPadding = 16 - fi.nDestWidth;
      gif.DecodeFrame(&stream, &fi, i, 0);
    }
  });
  gif.EndDecode();
  return 0;
}

// Decoding the same GIF files with the system's decoder and with giflib; prints the time ratio.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "bench/support/figures.h"
#include "bench/support/ratio_report.h"
#include "support/gif_writer.h"
#include "image/gif_decoder.h"
#include "image/memory_stream.h"

using namespace test_gif;

namespace {

// The name becomes the part after the slash in both benchmark names, which is how PrintRatios
// pairs the two decoders' times for one file.
struct BenchFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Built once, on the first call, which main makes while registering; writing the GIFs therefore
// stays out of the timed loops, and both decoders read the very same bytes.
const std::vector<BenchFile>& Files() {
  static const std::vector<BenchFile> files = [] {
    std::vector<BenchFile> out;
    out.push_back({"icon_32x32", WriteGif(SimpleGif(32, 32, 16, StripePixels(32, 32, 16)))});
    out.push_back({"noise_640x480", WriteGif(SimpleGif(640, 480, 256, NoisePixels(640, 480, 256, 1)))});
    GifLayout smooth = SimpleGif(640, 480, 64, StripePixels(640, 480, 64));
    out.push_back({"stripes_640x480", WriteGif(smooth)});
    smooth.frames[0].interlaced = true;
    out.push_back({"stripes_interlaced_640x480", WriteGif(smooth)});
    GifLayout anim;
    anim.width = 240;
    anim.height = 320;
    anim.globalTable = RampTable(32);
    // Each frame covers the whole canvas: 8 x 240 x 320 = 614,400 pixels, twice those of a 640 x
    // 480 file.
    for (int i = 0; i < 8; ++i) {
      FrameLayout f;
      f.width = 240;
      f.height = 320;
      f.pixels = NoisePixels(240, 320, 32, static_cast<uint32_t>(i));
      f.control = ControlExtension{1, false, 10, 0};
      anim.frames.push_back(f);
    }
    out.push_back({"animation_8x240x320", WriteGif(anim)});
    return out;
  }();
  return files;
}

// The decoder object is kept across iterations, while the stream, image set and frame list are
// made and destroyed inside the loop, so their cost is part of the measured time.
void OwnDecoder(benchmark::State& state, size_t index) {
  const BenchFile& file = Files()[index];
  CGifDecoder decoder;
  for (auto _ : state) {
    CMemoryStream stream;
    CImageSet set;
    ImageFrameList frames;
    CErrorFrame frame;
    const bool ok = frame.Run([&] {
      stream.Open(file.bytes.data(), static_cast<DWORD>(file.bytes.size()));
      decoder.DecodeFrames(&stream, &set, &frames, 100);
    });
    if (!ok || frames.empty()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(frames.data());
  }
  // The count is of compressed file bytes, not pixels, so throughput compares only between runs on
  // the same file.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}

// A read position over borrowed bytes; at never passes the size, which keeps the unsigned
// subtraction in ReadMemory from wrapping.
struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

// Input callback for giflib. Near the end it returns a short count: asked for 256 bytes with 10
// left, it copies 10, and the next call returns 0.
int ReadMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(count), reader->bytes->size() - reader->at);
  std::memcpy(out, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

// DGifSlurp keeps the decoded frames in the GifFileType, so every iteration opens and closes its
// own, and that cost is timed too.
void Giflib(benchmark::State& state, size_t index) {
  const BenchFile& file = Files()[index];
  for (auto _ : state) {
    Reader reader{&file.bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    // A failed slurp still leaves an open file to close; only a failed open gives null.
    if (gif) {
      benchmark::DoNotOptimize(gif->SavedImages);
      DGifCloseFile(gif, &error);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}

// Decoder time over giflib time for each file (medians of the interleaved repetitions).
void PrintRatios(const bench_support::RunTimes& times) {
  std::printf("\nown decoder time / giflib time (below 1: faster than giflib)\n");
  for (const BenchFile& file : Files()) {
    // These names must match the ones main registers. Without a ratio the figure is NaN; 2 ms
    // against giflib's 4 ms gives 0.5.
    const auto ratio = times.Ratio("own/" + file.name, "giflib/" + file.name);
    bench_support::Figure("GIF decode / giflib, " + file.name, ratio ? *ratio : std::nan(""), "x", "<= 0.5");
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (size_t i = 0; i < Files().size(); ++i) {
    benchmark::RegisterBenchmark(("own/" + Files()[i].name).c_str(), OwnDecoder, i);
    benchmark::RegisterBenchmark(("giflib/" + Files()[i].name).c_str(), Giflib, i);
  }
  return bench_support::RunAndPrintRatios(argc, argv, PrintRatios);
}

// Writes the seed corpus of the GIF fuzzer: small files that reach every block kind and LZW path.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/gif_writer.h"

using namespace test_gif;

namespace {

// Builds a fixed set of GIF files and stores them in the folder named on the command line. main
// describes a picture as a layout, changes the settings a case is about, lets WriteGif turn it
// into bytes and passes them to Write, which replaces a file of the same name. The noise seeds are
// constants.
void Write(const std::filesystem::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder / (name + ".gif"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Must come before the first Write, because opening an ofstream does not create missing folders.
  std::filesystem::create_directories(folder);

  Write(folder, "one_pixel", WriteGif(SimpleGif(1, 1, 2, {1})));
  for (int codeSize = 2; codeSize <= 8; ++codeSize) {
    Write(folder, "code_size_" + std::to_string(codeSize),
          WriteGif(SimpleGif(9, 7, 1 << codeSize,
                             NoisePixels(9, 7, 1 << codeSize, static_cast<uint32_t>(codeSize)))));
  }
  // Thirteen rows split unevenly over the four interlace passes: 2, 2, 3 and 6.
  GifLayout interlaced = SimpleGif(11, 13, 8, StripePixels(11, 13, 8));
  interlaced.frames[0].interlaced = true;
  Write(folder, "interlaced", WriteGif(interlaced));

  GifLayout multi;
  multi.width = 20;
  multi.height = 16;
  multi.globalTable = RampTable(4);
  FrameLayout a;
  a.width = 20;
  a.height = 16;
  a.pixels = NoisePixels(20, 16, 4, 1);
  a.control = ControlExtension{1, false, 10, 3};
  FrameLayout b;
  // The second frame covers only part of the 20x16 screen, ending at column 11 and row 7, and
  // brings its own 16 colours because the global table has 4.
  b.left = 3;
  b.top = 2;
  b.width = 8;
  b.height = 5;
  b.localTable = RampTable(16, 2);
  b.pixels = NoisePixels(8, 5, 16, 2);
  b.extensionsBefore = {CommentExtension("seed"), ApplicationExtension()};
  b.control = ControlExtension{2, true, 7, -1};
  b.interlaced = true;
  multi.frames = {a, b};
  Write(folder, "multi_frame", WriteGif(multi));

  GifLayout deferred = SimpleGif(90, 60, 4, NoisePixels(90, 60, 4, 3));
  deferred.frames[0].lzw.whenFull = TableFull::kDefer;
  Write(folder, "deferred_clear", WriteGif(deferred));
  // The 400 must equal 40 x 10. In one long run, LZW codes keep naming the entry that is just
  // being defined.
  GifLayout runs = SimpleGif(40, 10, 2, std::vector<uint8_t>(400, 1));
  Write(folder, "runs", WriteGif(runs));
  GifLayout tiny = SimpleGif(12, 5, 16, NoisePixels(12, 5, 16, 4));
  tiny.frames[0].lzw.subBlockSize = 1;
  tiny.frames[0].lzw.clearEvery = 5;
  tiny.frames[0].lzw.leadingClear = false;
  tiny.frames[0].lzw.codeSizeByte = 0;
  Write(folder, "tiny_blocks_code_size_0", WriteGif(tiny));
  GifLayout noEnd = SimpleGif(6, 6, 4, StripePixels(6, 6, 4));
  // Without an end code or trailer, a reader has to stop by the count of 36 pixels.
  noEnd.frames[0].lzw.endCode = false;
  noEnd.signature = "GIF87a";
  noEnd.trailer = false;
  Write(folder, "no_end_code_87a", WriteGif(noEnd));
  return 0;
}

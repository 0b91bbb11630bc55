// A small GIF encoder for tests: every layout feature and LZW variant a decoder must read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace test_gif {

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};

// How the encoder treats a full code table (4096 codes).
enum class TableFull {
  kClear,  // a clear code at once, as most encoders do
  kDefer,  // go on with 12-bit codes and no new entries (the deferred clear)
};

struct LzwOptions {
  int codeSize = 0;                 // 0: the smallest for the frame's colour table (at least 2)
  std::optional<int> codeSizeByte;  // written in place of codeSize (e.g. 0)
  TableFull whenFull = TableFull::kClear;
  int deferredCodes = 0;  // with kDefer: codes sent with a full table before a clear (0: none)
  int clearEvery = 0;     // a clear code after this many codes (0: never)
  bool leadingClear = true;
  bool endCode = true;
  int subBlockSize = 255;
};

struct ControlExtension {
  int disposal = 0;
  bool userInput = false;
  int delay = 0;
  int transparent = -1;
};

struct FrameLayout {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<Rgb> localTable;  // empty: none; padded to a power of two
  std::optional<ControlExtension> control;
  std::vector<std::vector<uint8_t>> extensionsBefore;  // raw blocks written before the control extension
  std::vector<uint8_t> pixels;                         // width x height indices, top row first
  LzwOptions lzw;
};

struct GifLayout {
  std::string signature = "GIF89a";
  int width = 0;
  int height = 0;
  std::vector<Rgb> globalTable;      // empty: none; padded to a power of two
  int sizeExponentWithoutTable = 0;  // the packed byte's size bits when there is no global table
  int background = 0;
  std::vector<FrameLayout> frames;
  bool trailer = true;
};

// Appends bytes one by one (GCC 12 reports false array-bounds overruns for byte-vector range
// inserts at -O2 and above).
template <typename It>
void AppendBytes(std::vector<uint8_t>& out, It first, It last) {
  for (; first != last; ++first) out.push_back(static_cast<uint8_t>(*first));
}
inline void AppendBytes(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
  AppendBytes(out, bytes.begin(), bytes.end());
}

// The file bytes of desc.
std::vector<uint8_t> WriteGif(const GifLayout& desc);
// The LZW data of a frame: the code-size byte, the sub-blocks and their terminator. Pixels are in
// stream order (already interlaced).
std::vector<uint8_t> EncodeLzw(const std::vector<uint8_t>& pixels, int codeSize, const LzwOptions& options);
// Rows reordered as an interlaced frame stores them.
std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& pixels, int width, int height);

// Raw extension blocks.
std::vector<uint8_t> CommentExtension(const std::string& text);
std::vector<uint8_t> ApplicationExtension();

// Colour tables and pixel patterns.
std::vector<Rgb> RampTable(int entries, int seed = 0);
std::vector<uint8_t> NoisePixels(int width, int height, int colors, uint32_t seed);
std::vector<uint8_t> StripePixels(int width, int height, int colors);

// A one-frame picture with a global table of `colors` entries and the given pixels.
GifLayout SimpleGif(int width, int height, int colors, std::vector<uint8_t> pixels);
// A frame of one index at its place.
FrameLayout SolidFrame(int left, int top, int width, int height, uint8_t index);

}  // namespace test_gif

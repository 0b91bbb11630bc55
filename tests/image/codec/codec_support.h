// Helpers of the codec tests: catching raised errors, decoding through the codec and through giflib.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/gif_writer.h"
#include "image/image_decoder.h"

namespace codec_test {
using namespace test_gif;

// What a call raised: the message id and the four detail numbers (id 0: nothing was raised).
struct Raised {
  DWORD id = 0;
  std::array<DWORD, 4> details = {0, 0, 0, 0};
  bool operator==(const Raised&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Raised& r);

// Runs fn inside an error frame and reports what reached it.
Raised CatchRaise(const std::function<void()>& fn);
inline Raised Error(DWORD id, DWORD d1 = 0, DWORD d2 = 0, DWORD d3 = 0, DWORD d4 = 0) {
  return Raised{id, {d1, d2, d3, d4}};
}

// One decoded frame as plain data: its geometry, its indices (width x height, no padding) and
// its colour table.
struct PlainFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  int delay = 0;
  int disposal = 0;
  bool userInput = false;
  int transparent = -1;
  std::vector<uint8_t> pixels;
  std::vector<Rgb> palette;
};
struct PlainGif {
  int width = 0;
  int height = 0;
  std::vector<Rgb> globalTable;
  std::vector<PlainFrame> frames;
};

// Decodes bytes with CGifDecoder::DecodeFrames at 100 percent; the error when one was raised.
std::optional<PlainGif> DecodeWithCodec(const std::vector<uint8_t>& bytes, Raised* pRaised = nullptr);
// Decodes bytes with giflib (an independent decoder); nullopt when giflib refuses them.
std::optional<PlainGif> DecodeWithGiflib(const std::vector<uint8_t>& bytes);

// The pixel rows of a picture without their padding.
std::vector<uint8_t> PicturePixels(const CDibImage& picture);

// What a desc written by WriteGif must decode to.
PlainGif Expected(const GifLayout& desc);

// Files: a fresh temporary folder per test program, and reading a file.
std::filesystem::path TempFolder();
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Runs a shell command; true when it exits with 0.
bool RunCommand(const std::string& command);
bool HaveProgram(const std::string& name);

}  // namespace codec_test

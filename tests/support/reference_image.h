// Screenshots compared with reference pictures: a per-channel tolerance and a share of pixels that
// may differ, a diff picture and the actual picture kept on failure, and references rewritten only
// when CAMERA_UPDATE_REFERENCES=1 asks for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// An 8-bit RGB picture, rows top-down.
struct RgbImage {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> rgb;

  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * nWidth + x) * 3]; }
  uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * nWidth + x) * 3]; }
};

// Any PNG, turned into 8-bit RGB; false with *pError set when the file is not a readable PNG.
bool ReadPngImage(const std::filesystem::path& path, RgbImage& image, std::string* pError);
bool WritePngImage(const std::filesystem::path& path, const RgbImage& image, std::string* pError);

struct ImageTolerance {
  // A pixel differs when one of its channels is further than this from the reference. The display
  // keeps 5-6-5 colours, so anything below 8 is one step of its coarsest channel.
  int nChannel = 8;
  // The share of pixels (0..1) that may differ before the pictures count as different.
  double dShare = 0.0;
};

struct ImageComparison {
  bool bSameSize = false;
  long nPixels = 0;
  long nDiffering = 0;  // pixels with a channel beyond the tolerance
  int nMaxDelta = 0;    // the largest channel difference anywhere
  int nFirstX = -1;     // the first differing pixel in reading order
  int nFirstY = -1;
  bool Within(const ImageTolerance& tolerance) const {
    return bSameSize && static_cast<double>(nDiffering) <= tolerance.dShare * static_cast<double>(nPixels);
  }
};

ImageComparison CompareImages(const RgbImage& expected, const RgbImage& actual, int nChannel);

// The actual picture faded to grey, with every pixel that differs from expected in full red.
RgbImage DifferenceImage(const RgbImage& expected, const RgbImage& actual, int nChannel);

// Compares the PNG at actual with the reference PNG. On a mismatch (or a missing reference) the
// actual picture and a difference picture go to failureDir as NAME.actual.png and NAME.diff.png,
// and the message says where. With CAMERA_UPDATE_REFERENCES=1 the reference is rewritten from the
// actual picture instead, and the check passes.
::testing::AssertionResult MatchesReference(const std::filesystem::path& actual,
                                            const std::filesystem::path& reference,
                                            const std::filesystem::path& failureDir,
                                            const ImageTolerance& tolerance);

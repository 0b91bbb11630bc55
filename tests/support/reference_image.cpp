// Reference pictures of the end-to-end tests: reading, comparing, difference pictures, updates.
#include "support/reference_image.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

// Checks a screenshot against its stored reference picture. The files are decoded to packed 8-bit
// RGB, compared pixel by pixel, and accepted when few enough pixels lie beyond the tolerance; a
// mismatch leaves picture files and a full account in the assertion text. An environment variable
// turns the same check into a rewrite of the reference. Read and write errors travel as false plus
// a text, which the check puts into its result.
constexpr char kUpdateVariable[] = "CAMERA_UPDATE_REFERENCES";

// Only the exact text 1 counts, so 0, true or an empty value leaves the references alone.
bool UpdateRequested() {
  const char* value = std::getenv(kUpdateVariable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string RgbText(const uint8_t* p) {
  return "rgb(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
}

}  // namespace

bool ReadPngImage(const std::filesystem::path& path, RgbImage& image, std::string* pError) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    if (pError) *pError = "cannot read " + path.string() + ": " + png.message;
    return false;
  }
  // Chosen between the two libpng calls: the first has read the size, the second converts palette,
  // grey or 16-bit files to these three bytes. PNG_IMAGE_SIZE below depends on it: 240 x 320 gives
  // 230400 bytes.
  png.format = PNG_FORMAT_RGB;
  // Decoded into a local, so a failure leaves the caller's image untouched.
  RgbImage read;
  read.nWidth = static_cast<int>(png.width);
  read.nHeight = static_cast<int>(png.height);
  read.rgb.resize(PNG_IMAGE_SIZE(png));
  // Stride 0 means rows without padding, as At() expects. Transparent parts are blended onto the
  // zero-filled buffer, that is, onto black.
  if (png_image_finish_read(&png, nullptr, read.rgb.data(), 0, nullptr) == 0) {
    if (pError) *pError = "cannot decode " + path.string() + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  image = std::move(read);
  return true;
}

bool WritePngImage(const std::filesystem::path& path, const RgbImage& image, std::string* pError) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.nWidth);
  png.height = static_cast<png_uint_32>(image.nHeight);
  png.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), image.nWidth * 3, nullptr) == 0) {
    if (pError) *pError = "cannot write " + path.string() + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

ImageComparison CompareImages(const RgbImage& expected, const RgbImage& actual, int nChannel) {
  ImageComparison c;
  c.bSameSize = expected.nWidth == actual.nWidth && expected.nHeight == actual.nHeight;
  // The counts stay 0 here, but Within() also asks for bSameSize, so a different size cannot pass.
  if (!c.bSameSize) return c;
  c.nPixels = static_cast<long>(expected.nWidth) * expected.nHeight;
  for (int y = 0; y < expected.nHeight; ++y) {
    for (int x = 0; x < expected.nWidth; ++x) {
      const uint8_t* e = expected.At(x, y);
      const uint8_t* a = actual.At(x, y);
      int nDelta = 0;
      // The worst channel decides: (100, 50, 20) against (104, 50, 8) gives 4, 0 and 12, so 12,
      // which counts at a tolerance of 8; a delta of exactly 8 would not.
      for (int i = 0; i < 3; ++i) nDelta = std::max(nDelta, std::abs(e[i] - a[i]));
      c.nMaxDelta = std::max(c.nMaxDelta, nDelta);
      if (nDelta <= nChannel) continue;
      if (c.nDiffering++ == 0) {
        c.nFirstX = x;
        c.nFirstY = y;
      }
    }
  }
  return c;
}

RgbImage DifferenceImage(const RgbImage& expected, const RgbImage& actual, int nChannel) {
  RgbImage diff = actual;
  const bool bSameSize = expected.nWidth == actual.nWidth && expected.nHeight == actual.nHeight;
  for (int y = 0; y < actual.nHeight; ++y) {
    for (int x = 0; x < actual.nWidth; ++x) {
      uint8_t* d = diff.At(x, y);
      // Pictures of different size come out red all over, and expected is then never indexed.
      bool bDiffers = !bSameSize || x >= expected.nWidth || y >= expected.nHeight;
      if (!bDiffers) {
        const uint8_t* e = expected.At(x, y);
        // d still holds the actual colour, as it is overwritten only below.
        for (int i = 0; i < 3; ++i) bDiffers = bDiffers || std::abs(e[i] - d[i]) > nChannel;
      }
      if (bDiffers) {
        d[0] = 255;
        d[1] = 0;
        d[2] = 0;
      } else {
        // Faded so that the red stands out, bright enough that the screen stays readable.
        const auto grey = static_cast<uint8_t>(96 + (d[0] + d[1] + d[2]) / 6);
        // Black becomes 96 and white 96 + 765 / 6 = 223.
        d[0] = d[1] = d[2] = grey;
      }
    }
  }
  return diff;
}

::testing::AssertionResult MatchesReference(const std::filesystem::path& actual,
                                            const std::filesystem::path& reference,
                                            const std::filesystem::path& failureDir,
                                            const ImageTolerance& tolerance) {
  std::string error;
  RgbImage shot;
  if (!ReadPngImage(actual, shot, &error)) return ::testing::AssertionFailure() << error;

  // Two references with the same stem overwrite each other's files in one failureDir.
  const std::string name = reference.stem().string();
  const std::filesystem::path keptActual = failureDir / (name + ".actual.png");
  const std::filesystem::path keptDiff = failureDir / (name + ".diff.png");
  std::error_code ec;
  // Pictures of an earlier failure go first, so a passing check leaves no outdated ones behind; a
  // file that is not there is no error.
  std::filesystem::remove(keptActual, ec);
  std::filesystem::remove(keptDiff, ec);

  if (UpdateRequested()) {
    std::filesystem::create_directories(reference.parent_path(), ec);
    if (!WritePngImage(reference, shot, &error)) return ::testing::AssertionFailure() << error;
    std::cerr << "reference rewritten: " << reference.string() << "\n";
    return ::testing::AssertionSuccess();
  }

  // With ec, a failed lookup counts as a missing reference instead of throwing.
  const bool bHaveReference = std::filesystem::exists(reference, ec);
  RgbImage expected;
  if (bHaveReference && !ReadPngImage(reference, expected, &error)) {
    return ::testing::AssertionFailure() << error;
  }
  ImageComparison c;
  if (bHaveReference) {
    c = CompareImages(expected, shot, tolerance.nChannel);
    if (c.Within(tolerance)) return ::testing::AssertionSuccess();
  }

  std::ostringstream message;
  std::filesystem::create_directories(failureDir, ec);
  // On failure error holds the reason, which is added to the message further down.
  const bool bKept = WritePngImage(keptActual, shot, &error);
  if (!bHaveReference) {
    message << "no reference picture " << reference.string() << "; run with " << kUpdateVariable
            << "=1 to create it from this run's picture";
  } else if (!c.bSameSize) {
    message << actual.filename().string() << " is " << shot.nWidth << " x " << shot.nHeight
            << ", the reference " << reference.string() << " " << expected.nWidth << " x "
            << expected.nHeight;
  } else {
    // Reached only when more pixels differ than allowed, so with a share of 0 or more the first
    // differing position is set and At() gets no -1.
    message << actual.filename().string() << " differs from " << reference.string() << ": " << c.nDiffering
            << " of " << c.nPixels << " pixels differ by more than " << tolerance.nChannel
            << " in a channel (at most " << c.nMaxDelta << "; allowed: " << tolerance.dShare * 100.0
            << " % of the pixels); the first at (" << c.nFirstX << ", " << c.nFirstY << "): expected "
            << RgbText(expected.At(c.nFirstX, c.nFirstY)) << ", actual "
            << RgbText(shot.At(c.nFirstX, c.nFirstY));
  }
  if (bHaveReference && bKept &&
      !WritePngImage(keptDiff, DifferenceImage(expected, shot, tolerance.nChannel), &error)) {
    message << "\n" << error;
  }
  if (bKept) {
    message << "\nthis run's picture: " << keptActual.string();
    if (bHaveReference) message << "\ndifferences in red: " << keptDiff.string();
  } else {
    message << "\n" << error;
  }
  if (bHaveReference) {
    message << "\nif the change is intended, rerun with " << kUpdateVariable << "=1 to rewrite the reference";
  }
  return ::testing::AssertionFailure() << message.str();
}

// PNG screenshots of the composed display through libpng's simplified writer.
#include "platform/linux/display/screenshot.h"

#include <png.h>

#include "platform/linux/display/display_memory.h"

namespace platform {

// Turns 5-6-5 pixels into a PNG: writeScreenshot has the display composed into a local vector, and
// writePng565 checks the buffer, widens it to 8-bit RGB in memory and hands it to libpng in one
// call. Failures come back as false, with a text in *error unless error is null.
bool writePng565(const std::filesystem::path& path, const std::vector<uint16_t>& pixels, int width,
                 int height, std::string* error) {
  // The signs are tested first because a negative int cast to size_t would become huge. Surplus
  // pixels are ignored.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) {
    if (error) *error = "no picture";
    return false;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    const uint16_t p = pixels[i];
    const uint32_t r = p >> 11;
    const uint32_t g = (p >> 5) & 0x3F;
    const uint32_t b = p & 0x1F;
    // Repeat the high bits so full intensity stays 255.
    rgb[i * 3] = static_cast<uint8_t>((r << 3) | (r >> 2));
    // Green has six bits, so only its top two are repeated: 32 becomes 128 | 2 = 130.
    rgb[i * 3 + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    rgb[i * 3 + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Rows are packed without padding, hence the stride of width * 3.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) == 0) {
    if (error) *error = std::string("cannot write ") + path.string() + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool writeScreenshot(const std::filesystem::path& path, std::string* error) {
  std::vector<uint16_t> pixels;
  DisplayMemory::instance().compose(pixels);
  return writePng565(path, pixels, kDisplayWidth, kDisplayHeight, error);
}

}  // namespace platform

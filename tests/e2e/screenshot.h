// Screenshots of the simulated display read back in a test, independent of the program's writer.
#pragma once

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

struct Screenshot {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> rgb;  // 8-bit RGB, rows top-down

  const uint8_t* At(int x, int y) const { return &rgb[static_cast<size_t>((y * nWidth + x) * 3)]; }
};

// Reads an 8-bit RGB PNG; false when the file is not one.
inline bool ReadScreenshot(const std::filesystem::path& path, Screenshot& shot) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool bOk = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
      shot.nWidth = static_cast<int>(png_get_image_width(png, info));
      shot.nHeight = static_cast<int>(png_get_image_height(png, info));
      shot.rgb.assign(static_cast<size_t>(shot.nWidth * shot.nHeight * 3), 0);
      for (int y = 0; y < shot.nHeight; ++y)
        png_read_row(png, &shot.rgb[static_cast<size_t>(y * shot.nWidth * 3)], nullptr);
      bOk = true;
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return bOk;
}

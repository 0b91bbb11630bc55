// The preview's last two steps for parts of a frame: turning areas upright and converting them to
// 5-6-5, each byte as the whole frame's turn and conversion would give it.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/simcam/yuv_image.h"

namespace simcam {

// Turns the areas (even edges) of from a quarter clockwise into turned, which has from's size
// turned, and lists where they landed in turned.
void turnAreas(const YuvImage& from, YuvImage& turned, const std::vector<PixelRect>& areas,
               std::vector<PixelRect>& turnedAreas);

// Converts the areas (even edges) of picture to 5-6-5 into rgb, a picture-sized block of
// strideBytes rows.
void convertAreas(const YuvImage& picture, const std::vector<PixelRect>& areas, uint8_t* rgb, int strideBytes);

}  // namespace simcam

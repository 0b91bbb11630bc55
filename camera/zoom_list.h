// Zoom steps and the eighteen zoom lists: for each step the sensor source size and the crop window.
#pragma once

#include <span>

#include "platform/windef.h"

// One zoom step in its stored form, two little-endian words. Word 0: bits 0-6 zoom factor x 10,
// bits 7-10 source size code, bits 11-22 crop width. Word 1: bits 0-11 crop height.
struct ZoomStep {
  DWORD dwWord0 = 0;
  DWORD dwWord1 = 0;

  static constexpr ZoomStep Make(DWORD dwZoomX10, DWORD dwSourceCode, DWORD dwCropWidth, DWORD dwCropHeight) {
    return ZoomStep{
        .dwWord0 = (dwZoomX10 & 0x7F) | ((dwSourceCode & 0xF) << 7) | ((dwCropWidth & 0xFFF) << 11),
        .dwWord1 = dwCropHeight & 0xFFF};
  }
  constexpr int ZoomX10() const { return static_cast<int>(dwWord0 & 0x7F); }
  constexpr int SourceCode() const { return static_cast<int>((dwWord0 >> 7) & 0xF); }
  constexpr int CropWidth() const { return static_cast<int>((dwWord0 >> 11) & 0xFFF); }
  constexpr int CropHeight() const { return static_cast<int>(dwWord1 & 0xFFF); }
};
static_assert(sizeof(ZoomStep) == 8);

// Sensor output sizes by source size code.
inline constexpr int ZOOM_SOURCE_1600x1200 = 0;
inline constexpr int ZOOM_SOURCE_1280x960 = 1;
inline constexpr int ZOOM_SOURCE_640x480 = 2;
inline constexpr int ZOOM_SOURCE_320x240 = 3;
inline constexpr int ZOOM_SOURCE_160x120 = 4;
inline constexpr int ZOOM_SOURCE_352x288 = 5;
inline constexpr int ZOOM_SOURCE_176x144 = 6;
inline constexpr int ZOOM_SOURCE_128x96 = 7;
inline constexpr int ZOOM_SOURCE_800x600 = 8;
inline constexpr int ZOOM_SOURCE_1024x768 = 9;
inline constexpr int ZOOM_SOURCE_2048x1536 = 10;
inline constexpr int ZOOM_SOURCE_CODE_COUNT = 11;

// The size of a source code; false (size untouched) for a code outside the table.
bool GetZoomSourceSize(int nSourceCode, SIZE& size);

// The zoom lists Z1 .. Z18.
enum class ZoomList {
  Z1 = 1,
  Z2,
  Z3,
  Z4,
  Z5,
  Z6,
  Z7,
  Z8,
  Z9,
  Z10,
  Z11,
  Z12,
  Z13,
  Z14,
  Z15,
  Z16,
  Z17,
  Z18,
};
inline constexpr int ZOOM_LIST_COUNT = 18;

// The steps of a list, step number = byZoomIndex. Never empty.
std::span<const ZoomStep> GetZoomSteps(ZoomList list);

// The image-processing library "ImageProcessing.dll": colour conversion, rotation and scaling of frames.
#pragma once

#include "platform/windef.h"

// Rotation codes: the picture is turned clockwise by code x 90 degrees (0 none, 1 a quarter turn,
// 2 upside down, 3 three quarters). The camera's frames lie on their side: code 1 stands a landscape
// sensor frame upright on the portrait display.
inline constexpr int IP_ROTATE_NONE = 0;
inline constexpr int IP_ROTATE_90 = 1;
inline constexpr int IP_ROTATE_180 = 2;
inline constexpr int IP_ROTATE_270 = 3;

// YUV is full-range BT.601 (the JPEG convention), as the camera's frames are.

// A planar YUV 4:2:0 picture: Y is wWidth x wHeight bytes, U and V each (wWidth / 2) x (wHeight / 2),
// rows packed without padding. Sizes must be even.
struct YUV420Planes {
  LPBYTE pY;
  LPBYTE pU;
  LPBYTE pV;
  WORD wWidth;
  WORD wHeight;
  DWORD dwReserved;  // 0
};

// Every operation returns 0 on success and -1 for a null pointer, a zero or odd size, or a size that
// does not fit its arguments; nothing is written then. Pixel rows are packed (stride = width).

// Converts the planar picture pSrc (nSrcWidth x nSrcHeight; 0 means the record's own size) to RGB
// 5-6-5, turned by nRotation, into pDst (nOutWidth x nOutHeight, the size after turning). When the
// output size differs from the turned source size the picture is scaled to it. The four reserved
// arguments must be 0.
int gYUV420toRGB16Rotate(const YUV420Planes* pSrc, LPBYTE pDst, int nOutWidth, int nOutHeight, int nReserved1,
                         int nReserved2, int nReserved3, int nReserved4, int nSrcWidth, int nSrcHeight,
                         int nRotation);

// Turns the RGB 5-6-5 rectangle (nSrcX, nSrcY, nRectWidth, nRectHeight) of pSrc (nSrcWidth x
// nSrcHeight) by nRotation and writes it at (nDstX, nDstY) of pDst (nDstWidth x nDstHeight). pSrc
// and pDst must not overlap.
int gRotateRGB16(LPCVOID pSrc, LPVOID pDst, int nSrcWidth, int nSrcHeight, int nSrcX, int nSrcY,
                 int nRectWidth, int nRectHeight, int nDstX, int nDstY, int nDstWidth, int nDstHeight,
                 int nRotation);

// Scales the planar picture pSrc to the size of pDst (bilinear).
int gScaleFrame(const YUV420Planes* pSrc, const YUV420Planes* pDst);

// Scales a frame with interleaved chroma (the Y plane, nSrcWidth x nSrcHeight, then one V/U pair
// per 2 x 2 block, V first) to the planar picture pDst (bilinear): the picture gScaleFrame makes of
// the frame's planar copy, without that copy of the luma. The sizes must be even.
int gScaleInterleavedFrame(const BYTE* pSrc, int nSrcWidth, int nSrcHeight, const YUV420Planes* pDst);

// Scales an RGB 5-6-5 picture (bilinear).
int gScaleRGB565Frame(LPCVOID pSrc, LPVOID pDst, int nSrcWidth, int nSrcHeight, int nDstWidth,
                      int nDstHeight);

// Converts one row of nWidth pixels (even) from YUV (U and V at half horizontal resolution) to
// 8-8-8 RGB, written red first: nWidth x 3 bytes at pRgb.
int gColorConv_YUVtoRGB(const BYTE* pY, const BYTE* pU, const BYTE* pV, LPBYTE pRgb, int nWidth);

// BlendMask: the live preview blend of the camera picture into one window of the template.
#pragma once

#include "platform/windef.h"

// Blends the rectangle rc of three RGB 5-6-5 pictures of one layout (nStride pixels per row,
// nHeight rows): for each pixel, with a the next mask byte (rc's width bytes per mask row), a = 0
// copies the camera pixel, otherwise every channel becomes (camera x (255 - a) + template x a) / 255
// on its 8-bit scale. The parts of rc outside the picture are skipped without shifting the mask.
// FALSE when a picture or the mask is missing. Any thread; the caller owns all four buffers.
BOOL BlendMask(const WORD* pCamera, const WORD* pTemplate, WORD* pOutput, LONG nStride, LONG nHeight,
               const BYTE* pMask, const RECT& rc);

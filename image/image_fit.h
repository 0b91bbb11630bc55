// FitSizeInBox: the aspect-keeping fit of a picture size into a box.
#pragma once

#include "platform/windef.h"

// The size of a width x height picture scaled into the box keeping its aspect; a picture that fits
// already stays as it is unless bAllowEnlarge. An empty picture or box gives 0 x 0.
SIZE FitSizeInBox(LONG nBoxWidth, LONG nBoxHeight, LONG nWidth, LONG nHeight, BOOL bAllowEnlarge);

// The review picture of a clip: the driver's last recorded frame made into the review's picture.
#pragma once

#include <span>
#include <vector>

#include "platform/windef.h"

// The driver keeps its last recorded frame as planar YUV 4:2:0 of the preview rectangle lying on
// its side (nFrameWidth = the preview's height, nFrameHeight = its width), the sensor's
// orientation. view becomes the planar picture of rw x rh the review turns for the display
// itself: with bTurnedByReview (a quarter-turn grip) in the frame's own orientation, otherwise
// already stood upright (a quarter turn clockwise, as the live picture). The frame is scaled to
// the review size when they differ. False (view empty) for a frame too short for its size, odd
// or empty sizes.
bool ClipReviewPicture(std::span<const BYTE> frame, int nFrameWidth, int nFrameHeight, int rw, int rh,
                       bool bTurnedByReview, std::vector<BYTE>& view);

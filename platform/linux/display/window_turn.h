// The host window's view of the display turned by quarter turns: the picture, the arrow keys and
// the stylus through the turn. Pure functions, shared by the presenter and its tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/windef.h"

namespace platform {

// The turn the program last declared through SetDisplayContentTurn (0 until it does).
[[nodiscard]] int displayContentTurn();

// The quarter turns clockwise the window turns its view so that a picture drawn turned
// contentQuarters clockwise reads upright.
[[nodiscard]] int viewTurnForContent(int contentQuarters);

// The view's size in display pixels: 240 x 320, or 320 x 240 after an odd number of quarters.
[[nodiscard]] SIZE turnedViewSize(int viewQuarters);

// The display frame (kDisplayWidth x kDisplayHeight, rows top-down, packed) turned viewQuarters
// clockwise into out (resized to turnedViewSize, packed).
void turnFrame(std::span<const uint16_t> frame, int viewQuarters, std::vector<uint16_t>& out);

// The display point shown at point `view` of the turned view. Points off the view map to points
// off the display.
[[nodiscard]] POINT displayPointOfView(POINT view, int viewQuarters);

// Directions clockwise from up, as the arrow keys name them.
enum class ArrowDirection { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };

// The device's arrow key that lies in direction `onScreen` of the view when the view shows the
// device turned viewQuarters clockwise.
[[nodiscard]] ArrowDirection deviceArrowOfView(ArrowDirection onScreen, int viewQuarters);

}  // namespace platform

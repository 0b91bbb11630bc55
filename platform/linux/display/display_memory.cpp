// Display memory on the GDI's screen surface, so window DCs and direct access see one picture.
#include "platform/linux/display/display_memory.h"

#include <algorithm>

#include "platform/linux/gdi/window_surface.h"

namespace platform {

// Merges two pictures of equal size into the frame to be shown: the GDI's screen surface, whose
// pixels are borrowed, and a camera overlay held here, which starts zeroed. Setting the overlay
// area only records where the overlay may appear; composing then swaps it in for colour-key pixels
// there.
static_assert(kDisplayWidth == kScreenWidth && kDisplayHeight == kScreenHeight);

DisplayMemory& DisplayMemory::instance() {
  static DisplayMemory memory;
  return memory;
}

DisplayMemory::DisplayMemory()
    : m_pixels(reinterpret_cast<uint16_t*>(defaultScreenSurface().pixels)),
      m_overlay(static_cast<size_t>(kDisplayWidth) * kDisplayHeight, 0) {}

void DisplayMemory::setOverlayAreaLocked(RECT area) {
  area.left = std::clamp<LONG>(area.left, 0, kDisplayWidth);
  area.right = std::clamp<LONG>(area.right, 0, kDisplayWidth);
  area.top = std::clamp<LONG>(area.top, 0, kDisplayHeight);
  area.bottom = std::clamp<LONG>(area.bottom, 0, kDisplayHeight);
  // An inverted or fully off-screen area becomes one empty form, so hiding a hidden overlay counts
  // no change.
  if (area.left >= area.right || area.top >= area.bottom) {
    area = {0, 0, 0, 0};
  }
  if (area.left != m_overlayArea.left || area.top != m_overlayArea.top || area.right != m_overlayArea.right ||
      area.bottom != m_overlayArea.bottom) {
    m_overlayArea = area;
    markChanged();
  }
}

void DisplayMemory::compose(std::vector<uint16_t>& out) {
  out.resize(static_cast<size_t>(kDisplayWidth) * kDisplayHeight);
  // Taken here, so a caller already holding overlayMutex() would deadlock.
  std::lock_guard lock(m_mutex);
  std::copy(m_pixels, m_pixels + out.size(), out.begin());
  const RECT a = m_overlayArea;
  for (LONG y = a.top; y < a.bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * kDisplayWidth;
    for (LONG x = a.left; x < a.right; ++x) {
      if (out[row + x] == kColourKey565) {
        out[row + x] = m_overlay[row + x];
      }
    }
  }
}

}  // namespace platform

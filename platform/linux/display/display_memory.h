// Display memory of the simulated device (240 x 320 RGB 5-6-5) and the camera overlay it shows
// through the OSD's colour key.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/windef.h"

namespace platform {

inline constexpr int kDisplayWidth = 240;
inline constexpr int kDisplayHeight = 320;
inline constexpr int kDisplayStrideBytes = kDisplayWidth * 2;
// The OSD's transparent colour 0x000800 in 5-6-5: where display memory holds it, the camera shows.
inline constexpr uint16_t kColourKey565 = 0x0040;

// The one display of the device. Display memory is the screen surface that window DCs draw into
// and that GXBeginDraw and the display escapes hand out: the program writes it directly, without a
// lock, as on the device. The overlay belongs to the camera driver and is written under lock().
class DisplayMemory {
 public:
  static DisplayMemory& instance();

  // First pixel of display memory; stable for the life of the process.
  uint16_t* pixels() const { return m_pixels; }

  // Guards the overlay, its area and the composition.
  std::mutex& overlayMutex() { return m_mutex; }
  // Valid while overlayMutex() is held.
  uint16_t* overlayPixels() { return m_overlay.data(); }
  // Display pixels, end exclusive; clipped to the display. Empty hides the overlay. Lock held.
  void setOverlayAreaLocked(RECT area);
  RECT overlayAreaLocked() const { return m_overlayArea; }

  // What the display shows: display memory, with the overlay wherever the colour key lies inside
  // the overlay area. out gets kDisplayWidth x kDisplayHeight pixels.
  void compose(std::vector<uint16_t>& out);

  // Counts changes (GXEndDraw, a released window DC, an overlay frame) for the presenter.
  void markChanged() { m_changes.fetch_add(1, std::memory_order_relaxed); }
  uint64_t changes() const { return m_changes.load(std::memory_order_relaxed); }

 private:
  DisplayMemory();

  uint16_t* m_pixels;
  mutable std::mutex m_mutex;
  std::vector<uint16_t> m_overlay;
  RECT m_overlayArea = {0, 0, 0, 0};
  std::atomic<uint64_t> m_changes{0};
};

}  // namespace platform

// The turned view of the display and the program's declared content turn.
#include "platform/linux/display/window_turn.h"

#include <atomic>

#include "platform/debug.h"
#include "platform/display_hint.h"
#include "platform/linux/display/display_memory.h"

namespace platform {
namespace {

std::atomic<int> g_contentTurn{0};

int quarters(int n) {
  return ((n % 4) + 4) % 4;
}

}  // namespace

int displayContentTurn() {
  return g_contentTurn.load(std::memory_order_relaxed);
}

int viewTurnForContent(int contentQuarters) {
  return quarters(-contentQuarters);
}

SIZE turnedViewSize(int viewQuarters) {
  if (quarters(viewQuarters) % 2 != 0) return SIZE{kDisplayHeight, kDisplayWidth};
  return SIZE{kDisplayWidth, kDisplayHeight};
}

void turnFrame(std::span<const uint16_t> frame, int viewQuarters, std::vector<uint16_t>& out) {
  constexpr int w = kDisplayWidth;
  constexpr int h = kDisplayHeight;
  const int q = quarters(viewQuarters);
  const SIZE size = turnedViewSize(q);
  out.resize(static_cast<size_t>(w) * h);
  if (frame.size() < out.size()) return;  // not a whole frame: nothing to turn
  // Walk the view and fetch each pixel's source, so every output pixel is written once.
  for (int v = 0; v < size.cy; ++v) {
    for (int u = 0; u < size.cx; ++u) {
      const POINT p = displayPointOfView(POINT{u, v}, q);
      out[static_cast<size_t>(v) * size.cx + u] = frame[static_cast<size_t>(p.y) * w + p.x];
    }
  }
}

POINT displayPointOfView(POINT view, int viewQuarters) {
  constexpr LONG w = kDisplayWidth;
  constexpr LONG h = kDisplayHeight;
  switch (quarters(viewQuarters)) {
    case 1:  // the display's top edge is on the view's right
      return POINT{view.y, h - 1 - view.x};
    case 2:
      return POINT{w - 1 - view.x, h - 1 - view.y};
    case 3:  // the display's top edge is on the view's left
      return POINT{w - 1 - view.y, view.x};
    default:
      return view;
  }
}

ArrowDirection deviceArrowOfView(ArrowDirection onScreen, int viewQuarters) {
  return static_cast<ArrowDirection>(quarters(static_cast<int>(onScreen) - viewQuarters));
}

}  // namespace platform

BOOL SetDisplayContentTurn(int nQuarterTurns) {
  if (nQuarterTurns < 0 || nQuarterTurns > 3) {
    NKDbgPrintfW(u"[Display] content turn %d refused: not 0..3", nQuarterTurns);
    return FALSE;
  }
  if (platform::g_contentTurn.exchange(nQuarterTurns) != nQuarterTurns) {
    NKDbgPrintfW(u"[Display] the program's picture is turned %d quarter(s) clockwise", nQuarterTurns);
    platform::DisplayMemory::instance().markChanged();
  }
  return TRUE;
}

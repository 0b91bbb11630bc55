// The host window's turned view: the frame, the stylus and the arrow keys through each turn, and
// the program's content turn.
#include "platform/linux/display/window_turn.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/display_hint.h"
#include "platform/linux/display/display_memory.h"

namespace {

using platform::ArrowDirection;

// A display point and where the view turned `quarters` clockwise shows it.
struct TurnCase {
  int quarters;
  POINT display;
  POINT view;
};

// Worked out by hand: a quarter clockwise puts the display's top-left corner at the view's
// top-right, a quarter counter-clockwise (3) at its bottom-left.
constexpr TurnCase kTurnCases[] = {
    {0, {0, 0}, {0, 0}},      {0, {239, 319}, {239, 319}}, {0, {10, 20}, {10, 20}},
    {1, {0, 0}, {319, 0}},    {1, {239, 0}, {319, 239}},   {1, {0, 319}, {0, 0}},
    {1, {10, 20}, {299, 10}}, {2, {0, 0}, {239, 319}},     {2, {10, 20}, {229, 299}},
    {3, {0, 0}, {0, 239}},    {3, {239, 0}, {0, 0}},       {3, {239, 319}, {319, 0}},
    {3, {10, 20}, {20, 229}}, {-1, {10, 20}, {20, 229}},   {5, {10, 20}, {299, 10}},
};

TEST(WindowTurn, TheViewShowsEachDisplayPixelWhereTheTurnPutsIt) {
  // A frame that is one colour but for the pixels the cases name.
  constexpr uint16_t kBackground = 0x1234;
  for (const TurnCase& c : kTurnCases) {
    SCOPED_TRACE(testing::Message() << "quarters " << c.quarters << " display " << c.display.x << ","
                                    << c.display.y);
    std::vector<uint16_t> frame(static_cast<size_t>(platform::kDisplayWidth) * platform::kDisplayHeight,
                                kBackground);
    frame[static_cast<size_t>(c.display.y) * platform::kDisplayWidth + c.display.x] = 0xF800;
    // Stale pixels of the previous view must all be overwritten.
    std::vector<uint16_t> view(7, 0xFFFF);
    platform::turnFrame(frame, c.quarters, view);
    const SIZE size = platform::turnedViewSize(c.quarters);
    const bool sideways = ((c.quarters % 4) + 4) % 2 != 0;
    EXPECT_EQ(size.cx, sideways ? 320 : 240);
    EXPECT_EQ(size.cy, sideways ? 240 : 320);
    ASSERT_EQ(view.size(), frame.size());
    size_t marked = 0;
    for (size_t i = 0; i < view.size(); ++i) {
      if (view[i] == 0xF800) {
        ++marked;
        EXPECT_EQ(static_cast<LONG>(i % static_cast<size_t>(size.cx)), c.view.x);
        EXPECT_EQ(static_cast<LONG>(i / static_cast<size_t>(size.cx)), c.view.y);
      } else {
        ASSERT_EQ(view[i], kBackground) << "view pixel " << i;
      }
    }
    EXPECT_EQ(marked, 1u);
  }
}

TEST(WindowTurn, ATapOnTheViewLandsOnTheDisplayPixelShownThere) {
  for (const TurnCase& c : kTurnCases) {
    SCOPED_TRACE(testing::Message() << "quarters " << c.quarters << " view " << c.view.x << "," << c.view.y);
    const POINT p = platform::displayPointOfView(c.view, c.quarters);
    EXPECT_EQ(p.x, c.display.x);
    EXPECT_EQ(p.y, c.display.y);
  }
  // Off the view is off the display, so the stylus refuses it rather than touching an edge pixel.
  for (int q = 0; q < 4; ++q) {
    const SIZE size = platform::turnedViewSize(q);
    for (POINT off : {POINT{-1, 0}, POINT{0, -1}, POINT{size.cx, 0}, POINT{0, size.cy}}) {
      const POINT p = platform::displayPointOfView(off, q);
      EXPECT_TRUE(p.x < 0 || p.y < 0 || p.x >= platform::kDisplayWidth || p.y >= platform::kDisplayHeight)
          << "quarters " << q << " view " << off.x << "," << off.y;
    }
  }
}

TEST(WindowTurn, TheArrowsPressTheDeviceKeyLyingThatWayOnTheTurnedDevice) {
  const ArrowDirection U = ArrowDirection::kUp, R = ArrowDirection::kRight, D = ArrowDirection::kDown,
                       L = ArrowDirection::kLeft;
  struct Case {
    int quarters;
    ArrowDirection device[4];  // for the screen's up, right, down, left
  };
  const Case cases[] = {
      {0, {U, R, D, L}},
      // Turned a quarter clockwise the device's left key points up.
      {1, {L, U, R, D}},
      {2, {D, L, U, R}},
      // Turned a quarter counter-clockwise (the camera's normal grip) its up key points left.
      {3, {R, D, L, U}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(platform::deviceArrowOfView(static_cast<ArrowDirection>(i), c.quarters), c.device[i])
          << "quarters " << c.quarters << " screen arrow " << i;
    }
  }
}

TEST(WindowTurn, TheViewTurnsBackWhatTheProgramDeclares) {
  const int expected[4] = {0, 3, 2, 1};
  for (int content = 0; content < 4; ++content) {
    EXPECT_EQ(platform::viewTurnForContent(content), expected[content]);
    EXPECT_TRUE(SetDisplayContentTurn(content));
    EXPECT_EQ(platform::displayContentTurn(), content);
  }
  // A count outside 0..3 changes nothing.
  for (int bad : {-1, 4, 90}) {
    EXPECT_FALSE(SetDisplayContentTurn(bad)) << bad;
    EXPECT_EQ(platform::displayContentTurn(), 3);
  }
  EXPECT_TRUE(SetDisplayContentTurn(0));
}

}  // namespace

// Threads sharing the graphics service: objects made and freed concurrently, fonts shared across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gdi_test_support.h"

namespace {

// What one thread draws: a blit, a keyed blit and a line of text of a font size other threads use too.
std::vector<uint8_t> DrawScene(int round) {
  Dib work(Depth::k555, 64, 24);
  Dib screen(Depth::k565, 64, 24);
  if (!work.ok() || !screen.ok()) return {};
  work.fill(RGB(0, 8, 0));
  screen.fill(RGB(0, 0, 128));
  ScopedFont font(work.dc(), u"Tahoma", -12 - (round % 3), FW_BOLD);
  SetBkMode(work.dc(), TRANSPARENT);
  SetTextColor(work.dc(), RGB(255, 255, 255));
  RECT r{0, 0, 64, 24};
  DrawTextW(work.dc(), u"10/10 \u00e9", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  const RECT bar{0, 20, 10, 24};
  FillRect(work.dc(), &bar, brush);
  DeleteObject(brush);
  TransparentImage(screen.dc(), 0, 0, 64, 24, work.dc(), 0, 0, 64, 24, RGB(0, 8, 0));
  return screen.snapshot();
}

TEST(GdiThreads, ConcurrentDrawingGivesTheSameResultAsAlone) {
  std::vector<std::vector<uint8_t>> reference;
  for (int i = 0; i < 3; ++i) reference.push_back(DrawScene(i));
  for (const auto& picture : reference) ASSERT_FALSE(picture.empty());

  constexpr int kThreads = 6;
  constexpr int kRounds = 20;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const int round = t + i;
        if (DrawScene(round) != reference[static_cast<size_t>(round % 3)]) ++mismatches;
      }
    });
  }
  // Meanwhile handles come and go on this thread; none may disturb the others.
  for (int i = 0; i < 500; ++i) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HRGN region = CreateRectRgn(0, 0, i, i);
    DeleteObject(region);
    DeleteObject(pen);
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(GdiThreads, ScreenDcsFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        HDC dc = GetDC(nullptr);
        if (!dc) {
          ++failures;
          continue;
        }
        // Each thread keeps to its own column of the screen.
        const RECT column{t * 10, 0, t * 10 + 10, 10};
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &column, brush);
        DeleteObject(brush);
        if (GetPixel(dc, t * 10 + 5, 5) != RGB(0, 0, 255)) ++failures;
        if (ReleaseDC(nullptr, dc) != 1) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace

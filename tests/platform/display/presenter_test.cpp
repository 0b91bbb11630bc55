// The host window's presenter thread, on SDL's off-screen video driver.
#include "platform/linux/display/presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kernel.h"
#include "platform/linux/display/display_memory.h"
#include "support/temp_device.h"

namespace {

TEST(DisplayPresenterThreads, StartsPresentsAndStops) {
  TempDevice device;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto presenter = platform::makeWindowPresenter(2);
  ASSERT_TRUE(presenter->start()) << "SDL's dummy video driver is always there";
  // Changes arrive from other threads while the presenter composes.
  for (int i = 0; i < 20; ++i) {
    auto& display = platform::DisplayMemory::instance();
    {
      std::lock_guard lock(display.overlayMutex());
      display.overlayPixels()[i] = static_cast<uint16_t>(i);
      display.setOverlayAreaLocked({0, 0, 10 + i, 10});
    }
    display.markChanged();
    Sleep(5);
  }
  presenter->stop();
  presenter->stop();  // twice is fine
}

TEST(DisplayPresenterThreads, WithoutAHostDisplayItDoesNotStart) {
  TempDevice device;
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  auto presenter = platform::makeWindowPresenter(2);
  EXPECT_FALSE(presenter->start());
  presenter->stop();
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace

// The half-pressed camera key end to end: the keypad's focus events reach the running program,
// which focuses, shows the driver's outcome and cancels the focus when the key comes up.
#include <chrono>
#include <thread>

#include "e2e_fixture.h"

namespace {

TEST_F(E2eTest, TheHalfPressFocusesAndTheReleaseCancels) {
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  ASSERT_EQ(Device({"key", "camera-half", "down"}).exitCode, 0);
  auto waitTrace = [&](const char* pszText) {
    for (int i = 0; i < 400; ++i) {
      if (TraceHas(pszText)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  };
  ASSERT_TRUE(waitTrace("Receive EVT_AF_PRESSED")) << Trace();
  // The simulated driver locks by default.
  ASSERT_TRUE(waitTrace("Show AF LOCK")) << Trace();
  EXPECT_FALSE(TraceHas("Has Focused and capture"));
  ASSERT_EQ(Device({"key", "camera-half", "up"}).exitCode, 0);
  EXPECT_TRUE(waitTrace("focus released")) << Trace();
}

}  // namespace

// Commands end to end: taps on the control bar's handle and buttons reach the running program as
// commands, and the setting a command changed is in the stored preferences after the program ends.
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "base/registry_path.h"
#include "e2e_fixture.h"

namespace {

using std::chrono::seconds;

class CommandsE2e : public E2eTest {
 protected:
  void Tap(int x, int y) {
    ASSERT_EQ(Device({"tap", std::to_string(x), std::to_string(y)}).exitCode, 0);
    ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  }
  bool CommandTraced(int nId, const char* pszMode) const {
    return std::regex_search(Trace(), std::regex(std::string("OnCommand: CurrentMode\\(\\)=") + pszMode +
                                                 ", nID=" + std::to_string(nId)));
  }
};

TEST_F(CommandsE2e, TheControlBarStepsTheBrightnessAndTheStepIsStored) {
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  // The bar's handle 7039 lies along the left edge (x 0-13, y 102-223 on the screen).
  ASSERT_NO_FATAL_FAILURE(Tap(7, 160));
  ASSERT_TRUE(CommandTraced(7039, "0x2")) << Trace();
  // The bar's EV-up button 7015 (x 70-109, y 266-316): one step up from the default level 5.
  ASSERT_NO_FATAL_FAILURE(Tap(90, 290));
  ASSERT_TRUE(CommandTraced(7015, "0x80002")) << Trace();
  EXPECT_TRUE(TraceHas("EV() = 5")) << Trace();
  ASSERT_EQ(Device({"close"}).exitCode, 0);
  ASSERT_EQ(camera.wait(seconds(30)), 0) << camera.output();

  RegistrySession registry(m_dir);
  ASSERT_TRUE(registry.ok());
  uint8_t abBlock[172] = {};
  ASSERT_TRUE(RegReadBinary(u"Software\\Tarsk\\Camera\\4.08\\Preferences\\Values", abBlock, sizeof abBlock,
                            HKEY_CURRENT_USER));
  // nBrightnessMain is the block's second word.
  EXPECT_EQ(abBlock[4], 6);
}

}  // namespace

// Every box the user sees is visible to device control: the boxes the camera draws itself are
// listed beside the system's message boxes, in the order they opened, and answered through the
// same path as a press of their button.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "e2e_fixture.h"
#include "support/stored_preferences.h"

namespace {

using std::chrono::seconds;

constexpr const char* kCard = "Storage Card";
constexpr const char* kWriteProtectedText = "The memory card is write-protected";

class MessageBoxesE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    TurnReviewOff();
  }

  // A camera whose chosen storage is a card that is write-protected after the start: the next
  // shot shows the camera's own warning box.
  ChildProcess& StartWithWarningBox() {
    ChildProcess& first = StartAndWaitIdle();
    EXPECT_EQ(Device({"card", "in"}).exitCode, 0);
    EXPECT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
    Close(first);
    std::optional<StoredPreferences> block = StoredPreferences::Read(Program("camera-registry"), m_env);
    EXPECT_TRUE(block);
    if (block) {
      block->SetStorageIndex(1);
      EXPECT_TRUE(block->Write(Program("camera-registry"), m_env));
    }
    EXPECT_EQ(Registry({"set", StoredPreferences::kStringsKey, "StorageName", "string", kCard}), 0);
    ChildProcess& camera = StartAndWaitIdle();
    EXPECT_EQ(Device({"storage", kCard, "protect", "on"}).exitCode, 0);
    Shoot();
    return camera;
  }

  // The lines of `msgbox`.
  std::vector<std::string> Boxes() {
    const ProcessResult listed = Device({"msgbox"});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    std::vector<std::string> lines;
    std::istringstream in(listed.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(MessageBoxesE2e, TheCamerasOwnBoxIsListedAndAnsweredLikeAPressOfItsButton) {
  ChildProcess& camera = StartWithWarningBox();
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << Trace();
  const std::string& box = boxes.front();
  EXPECT_NE(box.find("kind=program caption=\"Camera\""), std::string::npos) << box;
  EXPECT_NE(box.find(kWriteProtectedText), std::string::npos) << box;
  EXPECT_NE(box.find("buttons=35008:\"OK\""), std::string::npos) << box;
  EXPECT_NE(box.find("focus=\"OK\""), std::string::npos) << box;

  // A button the box does not have changes nothing.
  const ProcessResult wrong = Device({"answer", "cancel"});
  EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
  EXPECT_NE(wrong.output.find("no button or option cancel"), std::string::npos) << wrong.output;
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  EXPECT_EQ(Boxes().size(), 1u);

  // By its label, ignoring case: the answer is the box's own result, as the action key gives it.
  const ProcessResult answered = Device({"answer", "oK"});
  EXPECT_EQ(answered.exitCode, 0) << answered.output;
  EXPECT_EQ(answered.output, "answered \"OK\"\n");
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"no open message box"});
  EXPECT_TRUE(TraceHas("[Cam-AP] : box result 35008")) << Trace();
  // The camera goes on: the next photo is taken (to main memory) without another box.
  Shoot();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"no open message box"});
  EXPECT_EQ(Pictures(m_dir / "fs" / "My Documents").size(), 2u) << Trace();
  Close(camera);
}

TEST_F(MessageBoxesE2e, BothKindsAreListedInTheOrderTheyOpenedAndAnsweredOldestFirst) {
  ChildProcess& camera = StartWithWarningBox();
  // The disable policy switched on while the camera runs shows a system box over the camera's own.
  ASSERT_EQ(Registry({"set", "HKLM\\System\\Pictures\\Camera\\OEM\\DisablingConditions", "CSPValue", "dword", "1"}),
            0);
  std::vector<std::string> boxes;
  for (int i = 0; i < 300 && boxes.size() < 2; ++i) {
    boxes = Boxes();
    if (boxes.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(boxes.size(), 2u) << Trace();
  EXPECT_NE(boxes[0].find("kind=program"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("kind=system"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find("buttons=ok"), std::string::npos) << boxes[1];

  // The oldest is the camera's box, answered by its value; its answer is handled while the
  // system box holds the camera's thread in its own loop.
  const ProcessResult first = Device({"answer", "35008"});
  EXPECT_EQ(first.exitCode, 0) << first.output;
  const std::string id = boxes[0].substr(3, boxes[0].find(' ') - 3);
  EXPECT_TRUE(WaitTrace("Program box " + id + " closed")) << Trace();
  EXPECT_TRUE(TraceHas("[Cam-AP] : box result 35008"));
  boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("kind=system"), std::string::npos) << boxes[0];
  // The policy box's answer ends the disabled camera, as at a start under the policy.
  EXPECT_EQ(Device({"answer", "ok"}).exitCode, 0);
  EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
}

}  // namespace

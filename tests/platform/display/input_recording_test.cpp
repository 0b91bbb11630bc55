// Host-window input written down as camera-device commands: what the recording holds, and that its
// replay through device control gives the window the same messages the hand-made session did.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "display_test_support.h"
#include "platform/linux/display/device_input.h"
#include "platform/linux/display/display.h"
#include "platform/linux/display/input_recorder.h"

namespace display_test {
namespace {

using platform::KeyAction;
using platform::StylusAction;

// One event of the host window, as the presenter hands it on.
struct HostEvent {
  const char* key;  // nullptr: a stylus event
  // Read just for key events; Key and Pen fill the half of the event that does not apply with
  // placeholders.
  KeyAction keyAction;
  int x;
  int y;
  StylusAction penAction;
};
HostEvent Key(const char* name, KeyAction action) {
  return {name, action, 0, 0, StylusAction::kTap};
}
HostEvent Pen(int x, int y, StylusAction action) {
  return {nullptr, KeyAction::kPress, x, y, action};
}

// A file that cannot be opened yields an empty string, so the caller's comparison fails rather
// than this function.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Recording and held keys are driven through free functions of the platform, not owned by the
// fixture, so they must be reset after a test even when an assertion ended it early.
class InputRecording : public DisplayTest {
 protected:
  void TearDown() override {
    // The recording stops first, so the key releases below cannot add to it, and both steps run
    // while the window still exists.
    platform::stopInputRecording();
    platform::releaseAllDeviceKeys();
    DisplayTest::TearDown();
  }
  std::filesystem::path file(const std::string& name) const { return device().root() / name; }

  // The input messages that reached the window, as (message, wParam, lParam) text. A move to where
  // the pen already is says nothing, so it is left out (the host reports motion within a pixel).
  std::vector<std::string> messages() {
    // Reading empties the queue, so a call returns what arrived since the previous one. That is
    // what lets a test compare the hand-made input with its replay.
    std::vector<std::string> out;
    std::optional<LPARAM> penAt;
    for (const MSG& m : take({WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP})) {
      const bool pen = m.message != WM_KEYDOWN && m.message != WM_KEYUP;
      // An empty penAt equals no position, so a first move is kept. Presses and releases set it
      // too: after a press at (40, 150), a move to (40, 150) is dropped.
      if (m.message == WM_MOUSEMOVE && penAt == m.lParam) continue;
      if (pen) penAt = m.lParam;
      // Further fields of MSG, such as its time, would differ between two runs of the same input
      // and are left out.
      out.push_back(std::to_string(m.message) + " " + std::to_string(m.wParam) + " " +
                    std::to_string(static_cast<long long>(m.lParam)));
    }
    return out;
  }

  // Runs every command line of a recording as device control does.
  void replay(const std::string& script) {
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
      // Skips the comment line that opens a recorded session.
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::vector<std::string> args;
      // Splits at white space: "stylus 40 150 down" becomes the command stylus with the arguments
      // 40, 150 and down.
      for (std::string w; words >> w;) args.push_back(w);
      const std::string name = args.front();
      args.erase(args.begin());
      std::string reply;
      EXPECT_TRUE(platform::runDisplayCommand(name, args, reply)) << line << ": " << reply;
    }
  }
};

TEST_F(InputRecording, AHandMadeSessionReplaysAsTheSameInput) {
  struct Case {
    const char* what;
    std::vector<HostEvent> events;
    const char* script;  // after the session's comment line
  };
  const Case kCases[] = {
      {"a press and release is one press",
       {Key("action", KeyAction::kDown), Key("action", KeyAction::kUp)},
       "key action\n"},
      {"keys held across each other keep their downs and ups",
       {Key("camera-half", KeyAction::kDown), Key("camera", KeyAction::kDown), Key("camera", KeyAction::kUp),
        Key("camera-half", KeyAction::kUp), Key("left", KeyAction::kDown), Key("right", KeyAction::kDown),
        Key("right", KeyAction::kUp), Key("left", KeyAction::kUp)},
       "key camera-half down\nkey camera\nkey camera-half up\nkey left down\nkey right\nkey left up\n"},
      {"pen down and up on one pixel is a tap",
       {Pen(17, 300, StylusAction::kDown), Pen(17, 300, StylusAction::kUp)},
       "tap 17 300\n"},
      {"a drag keeps its moves to new pixels only",
       {Pen(40, 150, StylusAction::kDown), Pen(40, 150, StylusAction::kMove),
        Pen(41, 151, StylusAction::kMove), Pen(41, 151, StylusAction::kMove),
        Pen(42, 152, StylusAction::kUp)},
       "stylus 40 150 down\nstylus 41 151 move\nstylus 42 152 up\n"},
      {"a key while the pen is down ends the held-back tap",
       {Pen(10, 10, StylusAction::kDown), Key("up", KeyAction::kDown), Key("up", KeyAction::kUp),
        Pen(10, 10, StylusAction::kUp)},
       "stylus 10 10 down\nkey up\nstylus 10 10 up\n"},
      {"a point off the display reaches nothing and is not written",
       {Pen(300, 10, StylusAction::kDown), Pen(300, 10, StylusAction::kUp), Key("down", KeyAction::kDown),
        Key("down", KeyAction::kUp)},
       "key down\n"},
  };
  // Gives a case its own file, because a recording appends to what a file already holds.
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto path = file("session" + std::to_string(n++) + ".txt");
    std::string error;
    ASSERT_TRUE(platform::startInputRecording(path, &error)) << error;
    for (const HostEvent& e : c.events) {
      if (e.key) {
        // The result is dereferenced directly, so the cases must use names that findDeviceKey
        // knows.
        platform::sendHostKey(*platform::findDeviceKey(e.key), e.keyAction);
      } else {
        (void)platform::sendHostStylus(e.x, e.y, e.penAction);
      }
    }
    // Stopping comes before the file is read, so that held-back input is written, and before the
    // replay, so that the replay is not recorded as well.
    platform::stopInputRecording();
    // Must be collected before the replay, or both sets of messages would end up in one list.
    const std::vector<std::string> byHand = messages();
    const std::string script = ReadFile(path);
    EXPECT_EQ(script, std::string("# recorded from the host window\n") + c.script);

    replay(script);
    EXPECT_EQ(messages(), byHand);
  }
}

TEST_F(InputRecording, AppendsEachSessionAndWritesAHeldKeyDownAtTheEnd) {
  const auto path = file("appended.txt");
  std::string error;
  ASSERT_TRUE(platform::startInputRecording(path, &error)) << error;
  platform::sendHostKey(*platform::findDeviceKey("soft1"), KeyAction::kDown);
  platform::sendHostKey(*platform::findDeviceKey("soft1"), KeyAction::kUp);
  platform::stopInputRecording();
  ASSERT_TRUE(platform::startInputRecording(path, &error)) << error;
  platform::sendHostKey(*platform::findDeviceKey("power"), KeyAction::kDown);
  // The power key is still down here, so the session ends with its down alone instead of a whole
  // press.
  platform::stopInputRecording();
  EXPECT_EQ(ReadFile(path),
            "# recorded from the host window\nkey soft1\n# recorded from the host window\nkey power down\n");

  // Input while nothing records is delivered and written nowhere.
  platform::sendHostKey(*platform::findDeviceKey("power"), KeyAction::kUp);
  EXPECT_EQ(ReadFile(path).find("power up"), std::string::npos);
  // The queue was not read before, so it holds a down and an up for soft1 and for power, including
  // the release sent after recording stopped.
  EXPECT_EQ(messages().size(), 4u);
}

TEST_F(InputRecording, AFileThatCannotBeOpenedIsReported) {
  std::string error;
  // The path is the device's root folder, which cannot be opened as a file for writing.
  EXPECT_FALSE(platform::startInputRecording(device().root(), &error));
  EXPECT_NE(error.find(device().root().string()), std::string::npos) << error;
  platform::sendHostKey(*platform::findDeviceKey("action"), KeyAction::kPress);
  // One kPress arrives as a key down and a key up.
  EXPECT_EQ(messages().size(), 2u) << "input still arrives";
}

}  // namespace
}  // namespace display_test

// The system message boxes open in this program, for device control and for the display, which
// draws them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/windef.h"

namespace platform {

struct SystemMessageBox {
  DWORD id = 0;         // 1, 2, ... in the order the boxes opened
  HWND hwnd = nullptr;  // the box's own window (class "Dialog", titled with the caption)
  HWND owner = nullptr;
  std::u16string caption;
  std::u16string text;
  UINT style = 0;            // the MessageBoxW uType
  std::vector<int> buttons;  // IDOK, IDCANCEL, ... left to right
  int defaultButton = 0;     // the button MB_DEFBUTTONn selects
};

// The open boxes, oldest first.
[[nodiscard]] std::vector<SystemMessageBox> openMessageBoxes();

// Answers the oldest open box (or the box with that id) with a button it has. False with a reason
// when there is no open box or the box has no such button.
bool answerMessageBox(int button, std::string* error, DWORD boxId = 0);

// Called (on the box's thread) when a box opens (open true) and when it closes; the display uses
// it to draw the box and take it away. One observer; a new one replaces the old.
using MessageBoxObserver = std::function<void(const SystemMessageBox& box, bool open)>;
void setMessageBoxObserver(MessageBoxObserver observer);

// A box the program draws itself (platform/program_boxes.h), as device control sees it.
struct ProgramBoxEntry {
  int value = 0;
  UINT command = 0;
  std::u16string label;
};
struct ProgramBox {
  DWORD id = 0;  // from the same counter as SystemMessageBox::id
  HWND owner = nullptr;
  std::u16string caption;
  std::u16string text;
  std::vector<ProgramBoxEntry> buttons;
  std::vector<ProgramBoxEntry> options;
  int selectedOption = -1;
  bool hasCheckBox = false;
  ProgramBoxEntry checkBox;
  bool checked = false;
  UINT focusCommand = 0;
};

// The shown program boxes, oldest first.
[[nodiscard]] std::vector<ProgramBox> openProgramBoxes();

// Answers the program box with that id as a tap on the entry named by answer would: a label
// (compared without case) or a number (a button's value, else an option's). The entry's command
// is posted to the box's window; chosen (may be null) gets the entry's label. False with a
// reason when the box is gone or has no such entry.
bool answerProgramBox(DWORD boxId, std::string_view answer, std::string* error, std::string* chosen);

// The names the control commands use for the buttons ("ok", "cancel", "abort", "retry",
// "ignore", "yes", "no"); 0 for an unknown name.
[[nodiscard]] int messageBoxButtonFromName(std::string_view name);
[[nodiscard]] const char* messageBoxButtonName(int button);

}  // namespace platform

// System message boxes: a modal loop on the calling thread around a box window, answered through
// device control.
#include "platform/linux/window/message_boxes.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/program_boxes.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/handles.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/display_settings.h"
#include "platform/linux/window/window_system.h"
#include "platform/linux/window/window_trace.h"

namespace platform {
namespace {

// Runs the system message boxes and keeps the list of boxes a program draws itself, all in one
// process-wide record behind one mutex. MessageBoxW lists its box, then pumps the calling thread's
// messages until answerMessageBox marks it answered, from any thread or from the box window's own
// procedure. Program boxes have no loop here: the ProgramBox functions keep a copy of the
// program's record, and answerProgramBox posts the chosen entry's command to the owner window. The
// mutex is not recursive, so observer calls, wakeups and window calls happen after it is released.
constexpr char16_t kBoxClass[] = u"Dialog";
constexpr int kBoxWidth = 220;
constexpr int kBoxHeight = 120;

// Shared by the list and the waiting MessageBoxW, which holds its own reference. answered and
// result change together under the mutex; result means nothing until answered is true.
struct OpenBox {
  SystemMessageBox box;
  bool answered = false;
  int result = 0;
};

struct Boxes {
  std::mutex mutex;  // guards the members below
  std::vector<std::shared_ptr<OpenBox>> open;
  std::vector<ProgramBox> programBoxes;  // oldest first
  DWORD nextId = 1;                      // system and program boxes alike
  MessageBoxObserver observer;
};

// Allocated once and never freed, so the record outlives the static objects destroyed at exit.
Boxes& boxes() {
  static Boxes* b = new Boxes();
  return *b;
}

struct ButtonName {
  int id;
  const char* name;
};
constexpr ButtonName kButtonNames[] = {
    {.id = IDOK, .name = "ok"},       {.id = IDCANCEL, .name = "cancel"}, {.id = IDABORT, .name = "abort"},
    {.id = IDRETRY, .name = "retry"}, {.id = IDIGNORE, .name = "ignore"}, {.id = IDYES, .name = "yes"},
    {.id = IDNO, .name = "no"},
};

// The order also gives the default-button index its meaning: for MB_YESNOCANCEL, index 2 is
// Cancel. An unknown type gives an empty list, which MessageBoxW reports as an invalid parameter.
std::vector<int> buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return {IDOK};
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {};
  }
}

// Closing the box window answers like the Escape key: Cancel, or OK for a box with only OK.
LRESULT boxProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_CLOSE does not reach DefWindowProcW, which would destroy the window while the modal loop
  // still waits for an answer. The loop destroys it once it ends.
  if (msg == WM_CLOSE) {
    DWORD id = 0;
    int answer = 0;
    {
      std::lock_guard lock(boxes().mutex);
      for (const auto& b : boxes().open) {
        if (b->box.hwnd != hWnd) continue;
        id = b->box.id;
        const auto& buttons = b->box.buttons;
        // A Yes/No or Abort/Retry/Ignore box fits neither case, so answer stays 0 and closing the
        // window does nothing.
        if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
          answer = IDCANCEL;
        else if (buttons.size() == 1 && buttons[0] == IDOK)
          answer = IDOK;
      }
    }
    // answerMessageBox locks the same mutex, so this call must stay outside the block above.
    if (id && answer) answerMessageBox(answer, nullptr, id);
    return 0;
  }
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

void registerBoxClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = boxProc;
    wc.lpszClassName = kBoxClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      win::windowTrace("message box: cannot register its window class");
    }
  });
}

// The observer is copied out and called unlocked, so it may itself call openMessageBoxes or
// answerMessageBox.
void notifyObserver(const SystemMessageBox& box, bool open) {
  MessageBoxObserver observer;
  {
    std::lock_guard lock(boxes().mutex);
    observer = boxes().observer;
  }
  if (observer) observer(box, open);
}

// A text of a box record: at most PROGRAMBOX_MAX_TEXT characters up to its terminator.
std::optional<std::u16string> boxText(LPCWSTR text) {
  if (!text) return std::u16string();
  // A null text counts as empty, but a resource id in place of a pointer cannot be read and makes
  // the record malformed.
  if (IS_INTRESOURCE(text)) return std::nullopt;
  std::u16string out;
  for (UINT i = 0; text[i] != 0; ++i) {
    // A text of exactly PROGRAMBOX_MAX_TEXT characters passes; one more fails. A text without a
    // terminator is therefore read at most one character past the limit.
    if (i >= PROGRAMBOX_MAX_TEXT) return std::nullopt;
    out += text[i];
  }
  return out;
}

// On failure out may already hold some entries, so the caller must drop it. A count of 0 passes
// even with a null pointer.
bool copyEntries(const PROGRAMBOXENTRY* entries, UINT count, std::vector<ProgramBoxEntry>& out) {
  if (count > PROGRAMBOX_MAX_ENTRIES || (count > 0 && !entries)) return false;
  for (UINT i = 0; i < count; ++i) {
    auto label = boxText(entries[i].pszLabel);
    if (!label) return false;
    out.push_back(ProgramBoxEntry{entries[i].nValue, entries[i].uCommand, std::move(*label)});
  }
  return true;
}

// The platform's copy of a box record; nullopt when the record is malformed.
std::optional<ProgramBox> copyProgramBox(const PROGRAMBOXINFO* info) {
  if (!info || info->cbSize != sizeof(PROGRAMBOXINFO)) return std::nullopt;
  // The id stays 0 here: ProgramBoxOpen draws a new one, ProgramBoxUpdate keeps the existing one.
  ProgramBox box;
  box.owner = info->hwndOwner;
  auto caption = boxText(info->pszCaption);
  auto text = boxText(info->pszText);
  if (!caption || !text) return std::nullopt;
  box.caption = std::move(*caption);
  box.text = std::move(*text);
  // A box needs at least one button, while a box without options is accepted.
  if (info->cButtons == 0 || !copyEntries(info->pButtons, info->cButtons, box.buttons)) return std::nullopt;
  if (!copyEntries(info->pOptions, info->cOptions, box.options)) return std::nullopt;
  // -1 means no option is selected. With three options 2 is the highest index accepted; with none,
  // only -1 passes.
  if (info->iSelectedOption < -1 || info->iSelectedOption >= static_cast<int>(box.options.size()))
    return std::nullopt;
  box.selectedOption = info->iSelectedOption;
  // The check box is copied as a list of one entry, so its label gets the same checks as the
  // others; on success front() exists.
  if (info->pCheckBox) {
    std::vector<ProgramBoxEntry> check;
    if (!copyEntries(info->pCheckBox, 1, check)) return std::nullopt;
    box.hasCheckBox = true;
    box.checkBox = std::move(check.front());
    box.checked = info->fChecked != FALSE;
  }
  box.focusCommand = info->uFocusCommand;
  return box;
}

void traceProgramBox(const char16_t* what, const ProgramBox& box) {
  NKDbgPrintfW(u"Program box %u %s \"%s\": \"%s\" (%u buttons, %u options%s)", box.id, what,
               box.caption.c_str(), box.text.c_str(), static_cast<DWORD>(box.buttons.size()),
               static_cast<DWORD>(box.options.size()), box.hasCheckBox ? u", a check box" : u"");
}

}  // namespace

std::vector<ProgramBox> openProgramBoxes() {
  std::lock_guard lock(boxes().mutex);
  return boxes().programBoxes;
}

bool answerProgramBox(DWORD boxId, std::string_view answer, std::string* error, std::string* chosen) {
  std::optional<ProgramBox> box;
  {
    // Matching and posting work on a copy, without the mutex. If the box closes in between, the
    // command still goes to the owner it had.
    std::lock_guard lock(boxes().mutex);
    for (const ProgramBox& b : boxes().programBoxes) {
      if (b.id == boxId) box = b;
    }
  }
  if (!box) {
    if (error) *error = "the box is no longer open";
    return false;
  }
  // Buttons come first, then options, then the check box, and the first match wins. The pointers
  // lead into the local copy, which must not change while they are in use.
  std::vector<const ProgramBoxEntry*> entries;
  for (const auto& e : box->buttons) entries.push_back(&e);
  for (const auto& e : box->options) entries.push_back(&e);
  if (box->hasCheckBox) entries.push_back(&box->checkBox);
  const ProgramBoxEntry* target = nullptr;
  const std::u16string wanted = toUtf16(answer);
  for (const ProgramBoxEntry* e : entries) {
    if (!target && equalsNoCase(e->label, wanted)) target = e;
  }
  // Numbers count only when no label matched, so a button labelled "2" beats an entry whose value
  // is 2. from_chars stops at the first character it cannot use; comparing its end pointer with
  // the end of the answer refuses "12x".
  int number = 0;
  const auto parsed = std::from_chars(answer.data(), answer.data() + answer.size(), number);
  if (!target && !answer.empty() && parsed.ec == std::errc() && parsed.ptr == answer.data() + answer.size()) {
    for (const ProgramBoxEntry* e : entries) {
      if (!target && e->value == number) target = e;
    }
  }
  if (!target) {
    if (error) *error = "the box has no button or option " + std::string(answer);
    return false;
  }
  // Posted, not sent: true means the command was queued, not that the program acted on it. The box
  // stays listed until ProgramBoxClose.
  if (!PostMessageW(box->owner, WM_COMMAND, MAKEWPARAM(target->command, 0), 0)) {
    if (error) *error = "the box's window does not take the answer";
    return false;
  }
  NKDbgPrintfW(u"Program box %u answered \"%s\" (command %u)", box->id, target->label.c_str(), target->command);
  if (chosen) *chosen = toUtf8(target->label);
  return true;
}

std::vector<SystemMessageBox> openMessageBoxes() {
  std::lock_guard lock(boxes().mutex);
  std::vector<SystemMessageBox> result;
  for (const auto& b : boxes().open) {
    // An answered box stays in the list until its own loop wakes and removes it; it is left out
    // because it takes no second answer.
    if (!b->answered) result.push_back(b->box);
  }
  return result;
}

bool answerMessageBox(int button, std::string* error, DWORD boxId) {
  {
    std::lock_guard lock(boxes().mutex);
    std::shared_ptr<OpenBox> target;
    for (const auto& b : boxes().open) {
      // Boxes are appended as they open, so with boxId 0 the first unanswered one is the oldest.
      if (!b->answered && (boxId == 0 || b->box.id == boxId)) {
        target = b;
        break;
      }
    }
    if (!target) {
      if (error) *error = "no message box is open";
      return false;
    }
    const auto& buttons = target->box.buttons;
    if (std::find(buttons.begin(), buttons.end(), button) == buttons.end()) {
      if (error) {
        const char* name = messageBoxButtonName(button);
        *error = std::string("the message box has no button ") + (name ? name : std::to_string(button));
      }
      return false;
    }
    // Set under the mutex, so the loop cannot see answered without its result. Later answers no
    // longer find this box: the first one wins.
    target->answered = true;
    target->result = button;
  }
  // Wakes the thread in MessageBoxW to test its answered condition again; an answer puts no
  // message in its queue.
  notifyWaiters();
  return true;
}

void setMessageBoxObserver(MessageBoxObserver observer) {
  std::lock_guard lock(boxes().mutex);
  boxes().observer = std::move(observer);
}

// The comparison is exact, so "OK" gives 0 where "ok" gives IDOK.
int messageBoxButtonFromName(std::string_view name) {
  for (const auto& b : kButtonNames) {
    if (name == b.name) return b.id;
  }
  return 0;
}

const char* messageBoxButtonName(int button) {
  for (const auto& b : kButtonNames) {
    if (b.id == button) return b.name;
  }
  return nullptr;
}

}  // namespace platform

using namespace platform;

DWORD ProgramBoxOpen(const PROGRAMBOXINFO* pInfo) {
  auto box = copyProgramBox(pInfo);
  if (!box) {
    win::windowTrace("ProgramBoxOpen: a malformed box record");
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  {
    std::lock_guard lock(boxes().mutex);
    // Numbering and listing share one lock, so the list stays in the order the ids were drawn.
    box->id = boxes().nextId++;
    boxes().programBoxes.push_back(*box);
  }
  traceProgramBox(u"open", *box);
  return box->id;
}

BOOL ProgramBoxUpdate(DWORD dwBoxId, const PROGRAMBOXINFO* pInfo) {
  auto box = copyProgramBox(pInfo);
  if (!box) {
    win::windowTrace("ProgramBoxUpdate: a malformed box record");
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The new record replaces the old one whole, so the program must fill in every field again. The
  // box keeps its id and its place in the list.
  box->id = dwBoxId;
  {
    std::lock_guard lock(boxes().mutex);
    auto& open = boxes().programBoxes;
    auto it = std::find_if(open.begin(), open.end(), [&](const ProgramBox& b) { return b.id == dwBoxId; });
    if (it == open.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *it = *box;
  }
  traceProgramBox(u"changed", *box);
  return TRUE;
}

BOOL ProgramBoxClose(DWORD dwBoxId) {
  {
    std::lock_guard lock(boxes().mutex);
    auto& open = boxes().programBoxes;
    // Nothing erased means an unknown id, so closing a box twice fails the second time.
    if (std::erase_if(open, [&](const ProgramBox& b) { return b.id == dwBoxId; }) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  NKDbgPrintfW(u"Program box %u closed", dwBoxId);
  return TRUE;
}

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  auto box = std::make_shared<OpenBox>();
  box->box.buttons = buttonsOf(uType);
  if (box->box.buttons.empty()) {
    win::windowTrace("MessageBoxW: style 0x%X has no button set the device knows", uType);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  box->box.caption = lpCaption && !IS_INTRESOURCE(lpCaption) ? fromWide(lpCaption) : std::u16string(u"Error");
  box->box.text = lpText && !IS_INTRESOURCE(lpText) ? fromWide(lpText) : std::u16string();
  box->box.style = uType;
  // The default-button styles are 0x000, 0x100, 0x200 and so on, so the shift gives index 0, 1, 2.
  // MB_DEFBUTTON3 on a Yes/No box gives 2, past its two buttons, and falls back to the first.
  const size_t defaultIndex = (uType & MB_DEFMASK) >> 8;
  box->box.defaultButton = box->box.buttons[defaultIndex < box->box.buttons.size() ? defaultIndex : 0];
  NKDbgPrintfW(u"MessageBox \"%s\": \"%s\" (style 0x%08X)", box->box.caption.c_str(), box->box.text.c_str(),
               uType);

  auto& system = win::WindowSystem::get();
  // A handle the window system does not find is treated as no owner; the box still opens.
  const HWND owner = system.find(HandleToWindowId(hWnd)) ? hWnd : nullptr;
  box->box.owner = owner;
  // Remembered so that closing the box does not enable an owner the program had disabled itself.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  // Read before the box window exists, because creating it can change the foreground window.
  const HWND previousForeground = GetForegroundWindow();

  registerBoxClass();
  const RECT work = workArea();
  // Centres the box in the work area. For one from 0,26 to 240,294, x is (240 - 220) / 2 = 10 and
  // y is 26 + (268 - 120) / 2 = 100.
  const int x = work.left + (work.right - work.left - kBoxWidth) / 2;
  const int y = work.top + (work.bottom - work.top - kBoxHeight) / 2;
  const HWND boxWindow = CreateWindowExW((uType & MB_TOPMOST) ? WS_EX_TOPMOST : 0, kBoxClass,
                                         box->box.caption.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y,
                                         kBoxWidth, kBoxHeight, owner, nullptr, nullptr, nullptr);
  // The box is not listed and the observer has not heard of it yet, so only the owner needs
  // restoring.
  if (!boxWindow) {
    win::windowTrace("MessageBoxW: cannot create the box window");
    if (disableOwner) EnableWindow(owner, TRUE);
    return 0;
  }
  // Window and id are set before the box is listed, where other threads can copy it. From then on
  // only answered and result change, so the observer can be given box->box without the lock.
  box->box.hwnd = boxWindow;
  {
    std::lock_guard lock(boxes().mutex);
    box->box.id = boxes().nextId++;
    boxes().open.push_back(box);
  }
  notifyObserver(box->box, true);

  // The modal loop: every window of the thread keeps getting its messages.
  auto q = system.currentQueue();
  auto answered = [&] {
    std::lock_guard lock(boxes().mutex);
    return box->answered;
  };
  bool quit = false;
  // The answer is tested before each message, so messages still queued when it arrives are left
  // for the outer loop.
  while (!answered()) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The program is ending: give the quit back to the outer loop and close the box.
        PostQuitMessage(static_cast<int>(msg.wParam));
        quit = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    system.waitForInput(*q, win::MessageFilter{}, true, INFINITE, answered);
  }
  int result = 0;
  {
    std::lock_guard lock(boxes().mutex);
    // Result and removal share one lock, so no answer can be accepted after the result is read. A
    // quit without an answer gives 0.
    result = box->answered ? box->result : 0;
    std::erase(boxes().open, box);
  }
  notifyObserver(box->box, false);

  // The owner is enabled before the box window goes, so that it can take the foreground again. A
  // handler run by the loop may have destroyed it, hence IsWindow.
  if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  // If another window came to the front meanwhile, it stays there.
  if (GetForegroundWindow() == boxWindow) {
    const HWND back = owner && IsWindow(owner) ? owner : previousForeground;
    if (back && back != boxWindow && IsWindow(back)) SetForegroundWindow(back);
  }
  DestroyWindow(boxWindow);
  NKDbgPrintfW(u"MessageBox \"%s\" answered %d%s", box->box.caption.c_str(), result, quit ? u" (quit)" : u"");
  return result;
}

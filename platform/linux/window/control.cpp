// Device control: the command table, the built-in commands and the idle wait.
#include "platform/linux/window/control.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/contacts.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/handles.h"
#include "platform/linux/kernel/process_start.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/display_settings.h"
#include "platform/linux/window/ipc.h"
#include "platform/linux/window/message_boxes.h"
#include "platform/linux/window/window_system.h"
#include "platform/linux/window/window_table.h"

namespace platform {
namespace {

// Runs text commands against the device's windows, message boxes, events and display settings, and
// answers each with a status and a text. runControlCommand finds the handler by the first argument
// in a process-wide table, copies it out under the table's mutex and calls it unlocked. The
// built-in handlers check their arguments, call the window or device services and report through
// usage, failed or a kControlOk result. The table is filled on first use, and
// registerControlCommand can add to it later. waitUntilIdle works apart from the table, on the
// mutex and queues of the window system.
constexpr DWORD kDefaultWaitMs = 10000;

// help starts with the usage, so usage() can put "usage: " before it and the help command can
// print it unchanged.
struct Command {
  std::string help;
  ControlHandler handler;
};

// The map keeps the names sorted, which gives the help listing its order.
struct Commands {
  std::mutex mutex;  // guards table
  std::map<std::string, Command> table;
};

ControlResult usage(const std::string& help) {
  return ControlResult{kControlUsage, "usage: " + help};
}
ControlResult failed(std::string text) {
  return ControlResult{kControlFailed, std::move(text)};
}

// Escapes quotes, backslashes and line breaks so that a caption or title stays one field on one
// line. Going byte by byte works in UTF-8, since no byte of a multi-byte character equals an ASCII
// character.
std::string quoteText(std::u16string_view text) {
  std::string out = "\"";
  for (char c : toUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string hex(DWORD v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", v);
  return buffer;
}

// Takes the whole text or nothing: from_chars stops at the first non-digit, so the end pointer is
// checked too. "250" gives 250, while "250ms", "-1", an empty text and "4294967296" give no value.
std::optional<uint32_t> parseUnsigned(std::string_view s) {
  uint32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Splits "--timeout MS" off the arguments; false on a bad value.
bool takeTimeout(std::vector<std::string>& args, DWORD* timeoutMs) {
  *timeoutMs = kDefaultWaitMs;
  // Starts behind the command name and removes the option with its value, so that callers can
  // count the plain arguments: "wait-window Main --timeout 500" leaves two.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--timeout") continue;
    if (i + 1 >= args.size()) return false;
    const auto v = parseUnsigned(args[i + 1]);
    if (!v) return false;
    *timeoutMs = *v;
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return true;
  }
  return true;
}

// Rejoins the words with single spaces, so "event My Event" names the event "My Event". A from
// beyond the end gives an empty text.
std::string joined(const std::vector<std::string>& args, size_t from) {
  std::string out;
  for (size_t i = from; i < args.size(); ++i) {
    if (i > from) out += ' ';
    out += args[i];
  }
  return out;
}

const char* kCloseHelp = "close [--class NAME]: posts WM_CLOSE to the window of class ZOCSP20_Main (or NAME)";
const char* kEventHelp = "event NAME: sets the named event NAME";
const char* kMsgboxHelp = "msgbox: lists the open message boxes, the system's and those the program draws";
const char* kAnswerHelp =
    "answer BUTTON: answers the oldest message box (a system box: ok, cancel, yes, no, retry, abort, ignore or "
    "a number; a program box: an entry's label or value)";
const char* kWindowsHelp = "windows: lists the device's windows (id, class, title, pid, visible, foreground)";
const char* kForegroundHelp =
    "foreground CLASS|none: brings the window of CLASS to the front, or another program (none)";
const char* kOemHelp = "oem [TEXT]: sets (or shows) the device's OEM information text";
const char* kOrientationHelp = "orientation [0|90|180|270]: turns (or shows) the display";
const char* kIdleHelp = "idle [--timeout MS]: waits until the program's UI threads are idle";
const char* kWaitWindowHelp = "wait-window CLASS [--timeout MS]: waits until a window of CLASS exists";

// Two shapes pass: the bare command, which keeps the default class, and exactly --class with a
// name.
ControlResult closeCommand(std::vector<std::string> args) {
  std::string cls = "ZOCSP20_Main";
  if (args.size() == 3 && args[1] == "--class") {
    cls = args[2];
  } else if (args.size() != 1) {
    return usage(kCloseHelp);
  }
  const std::u16string wide = toUtf16(cls);
  const HWND hwnd = FindWindowW(wide.c_str(), nullptr);
  if (!hwnd) return failed("no window of class " + cls);
  if (!PostMessageW(hwnd, WM_CLOSE, 0, 0))
    return failed("cannot post WM_CLOSE to " + hex(HandleToWindowId(hwnd)));
  // PostMessageW only queues the message, so this reply does not mean that the window has closed.
  return ControlResult{kControlOk, "posted WM_CLOSE to " + hex(HandleToWindowId(hwnd))};
}

ControlResult eventCommand(std::vector<std::string> args) {
  if (args.size() < 2) return usage(kEventHelp);
  const std::string name = joined(args, 1);
  if (!setNamedEvent(toUtf16(name))) return failed("cannot set the event " + name);
  return ControlResult{kControlOk, "set " + name};
}

std::string entryText(const ProgramBoxEntry& e) {
  return std::to_string(e.value) + ":" + quoteText(e.label);
}

std::string systemBoxLine(const SystemMessageBox& box) {
  std::string buttons;
  for (int b : box.buttons) {
    if (!buttons.empty()) buttons += ',';
    buttons += messageBoxButtonName(b);
  }
  char style[16];
  std::snprintf(style, sizeof style, "0x%08X", box.style);
  return "id=" + std::to_string(box.id) + " kind=system caption=" + quoteText(box.caption) +
         " text=" + quoteText(box.text) + " style=" + style + " buttons=" + buttons +
         " default=" + messageBoxButtonName(box.defaultButton);
}

// Entries as VALUE:"label", comma-separated; the focus and the selection by label.
std::string programBoxLine(const ProgramBox& box) {
  auto list = [](const std::vector<ProgramBoxEntry>& entries) {
    std::string out;
    for (const auto& e : entries) {
      if (!out.empty()) out += ',';
      out += entryText(e);
    }
    return out;
  };
  std::string line = "id=" + std::to_string(box.id) + " kind=program caption=" + quoteText(box.caption) +
                     " text=" + quoteText(box.text) + " buttons=" + list(box.buttons);
  if (!box.options.empty()) {
    line += " options=" + list(box.options);
    if (box.selectedOption >= 0) line += " selected=" + quoteText(box.options[box.selectedOption].label);
  }
  if (box.hasCheckBox) line += " check=" + entryText(box.checkBox) + (box.checked ? ":on" : ":off");
  std::vector<const ProgramBoxEntry*> all;
  for (const auto& e : box.buttons) all.push_back(&e);
  for (const auto& e : box.options) all.push_back(&e);
  if (box.hasCheckBox) all.push_back(&box.checkBox);
  for (const ProgramBoxEntry* e : all) {
    if (e->command == box.focusCommand) {
      line += " focus=" + quoteText(e->label);
      break;
    }
  }
  return line;
}

ControlResult msgboxCommand(std::vector<std::string> args) {
  if (args.size() != 1) return usage(kMsgboxHelp);
  // Both kinds in the order they opened: their ids come from one counter.
  std::vector<std::pair<DWORD, std::string>> lines;
  for (const auto& box : openMessageBoxes()) lines.emplace_back(box.id, systemBoxLine(box));
  for (const auto& box : openProgramBoxes()) lines.emplace_back(box.id, programBoxLine(box));
  if (lines.empty()) return ControlResult{kControlOk, "no open message box"};
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& [id, line] : lines) out += line + "\n";
  out.pop_back();
  return ControlResult{kControlOk, out};
}

ControlResult answerCommand(std::vector<std::string> args) {
  if (args.size() != 2) return usage(kAnswerHelp);
  const auto system = openMessageBoxes();
  const auto program = openProgramBoxes();
  const bool programOldest =
      !program.empty() && (system.empty() || program.front().id < system.front().id);
  std::string error;
  if (programOldest) {
    std::string chosen;
    if (!answerProgramBox(program.front().id, args[1], &error, &chosen)) return failed(error);
    return ControlResult{kControlOk, "answered " + quoteText(toUtf16(chosen))};
  }
  int button = messageBoxButtonFromName(args[1]);
  if (!button) {
    const auto number = parseUnsigned(args[1]);
    if (!number || *number == 0 || *number > 0xFFFF) return usage(kAnswerHelp);
    button = static_cast<int>(*number);
  }
  if (!answerMessageBox(button, &error)) return failed(error);
  const char* name = messageBoxButtonName(button);
  return ControlResult{kControlOk, std::string("answered ") + (name ? name : std::to_string(button))};
}

ControlResult windowsCommand(std::vector<std::string> args) {
  if (args.size() != 1) return usage(kWindowsHelp);
  const auto table = win::window_table::snapshot();
  std::string out;
  for (const auto& r : table.windows) {
    out += hex(r.id) + " class=" + quoteText(r.className) + " title=" + quoteText(r.title) +
           " pid=" + std::to_string(r.pid) + " visible=" + (r.visible() ? "1" : "0") +
           " foreground=" + (r.id == table.foreground ? "1" : "0");
    if (!r.topLevel()) out += " parent=" + hex(r.parent);
    out += '\n';
  }
  // Having no windows is not an error: the reply is an empty text, on which pop_back would be
  // undefined.
  if (!out.empty()) out.pop_back();
  return ControlResult{kControlOk, out};
}

ControlResult foregroundCommand(std::vector<std::string> args) {
  if (args.size() != 2) return usage(kForegroundHelp);
  HWND target = nullptr;
  // The word none is taken before the class lookup, so a class of that name cannot be chosen here.
  if (args[1] == "none") {
    target = WindowIdToHandle(win::kShellWindowId);
  } else {
    const std::u16string cls = toUtf16(args[1]);
    target = FindWindowW(cls.c_str(), nullptr);
    if (!target) return failed("no window of class " + args[1]);
  }
  if (!SetForegroundWindow(target))
    return failed("cannot bring " + hex(HandleToWindowId(target)) + " to the front");
  return ControlResult{kControlOk, "foreground " + hex(HandleToWindowId(target))};
}

ControlResult oemCommand(std::vector<std::string> args) {
  if (args.size() == 1) return ControlResult{kControlOk, toUtf8(oemInfo())};
  if (!setOemInfo(toUtf16(joined(args, 1)))) return failed("cannot store the OEM text");
  // Reads the text back instead of echoing the argument, so the reply shows what the device now
  // reports.
  return ControlResult{kControlOk, toUtf8(oemInfo())};
}

ControlResult orientationCommand(std::vector<std::string> args) {
  auto degrees = [](DWORD o) {
    return o == DMDO_90 ? "90" : o == DMDO_180 ? "180" : o == DMDO_270 ? "270" : "0";
  };
  if (args.size() == 1) return ControlResult{kControlOk, degrees(displayOrientation())};
  if (args.size() != 2) return usage(kOrientationHelp);
  const std::pair<const char*, DWORD> kChoices[] = {
      {"0", DMDO_0}, {"90", DMDO_90}, {"180", DMDO_180}, {"270", DMDO_270}};
  // The text must match exactly: "45" and "090" both end in the usage reply.
  auto choice = std::find_if(std::begin(kChoices), std::end(kChoices),
                             [&](const auto& c) { return args[1] == c.first; });
  if (choice == std::end(kChoices)) return usage(kOrientationHelp);
  const DWORD o = choice->second;
  if (!setDisplayOrientation(o)) return failed("cannot store the orientation");
  return ControlResult{kControlOk, degrees(o)};
}

ControlResult idleCommand(std::vector<std::string> args) {
  DWORD timeout = 0;
  // takeTimeout has to run first, as the count is right only once the option is removed; the ||
  // keeps that order.
  if (!takeTimeout(args, &timeout) || args.size() != 1) return usage(kIdleHelp);
  std::string reason;
  if (!waitUntilIdle(timeout, &reason))
    return failed("not idle after " + std::to_string(timeout) + " ms: " + reason);
  return ControlResult{kControlOk, "idle"};
}

ControlResult waitWindowCommand(std::vector<std::string> args) {
  DWORD timeout = 0;
  if (!takeTimeout(args, &timeout) || args.size() != 2) return usage(kWaitWindowHelp);
  if (!win::window_table::waitForClass(toUtf16(args[1]), timeout)) {
    return failed("no window of class " + args[1] + " after " + std::to_string(timeout) + " ms");
  }
  const std::u16string cls = toUtf16(args[1]);
  return ControlResult{kControlOk, hex(HandleToWindowId(FindWindowW(cls.c_str(), nullptr)))};
}

constexpr char kProgramsHelp[] =
    "programs [clear]: the programs started on the device (program, command line, arguments, and the "
    "files the command line named with their sizes), or forget them";

ControlResult programsCommand(std::vector<std::string> args) {
  if (args.size() == 2 && args[1] == "clear") {
    clearStartedPrograms();
    return ControlResult{kControlOk, ""};
  }
  if (args.size() != 1) return usage(kProgramsHelp);
  return ControlResult{kControlOk, startedProgramsText()};
}

constexpr char kContactsHelp[] =
    "contacts | contacts add NAME | contacts choose OID|cancel: the device's contacts (object id, name, "
    "picture bytes), a new contact, or what the contact chooser answers next";

ControlResult contactsCommand(std::vector<std::string> args) {
  if (args.size() == 1) {
    std::string out;
    for (const ContactInfo& c : listContacts())
      out += std::to_string(c.oid) + " " + c.name + " photo " + std::to_string(c.photo.size()) + "\n";
    if (!out.empty()) out.pop_back();
    return ControlResult{kControlOk, out};
  }
  if (args.size() == 3 && args[1] == "add") {
    const DWORD oid = addContact(args[2]);
    return oid ? ControlResult{kControlOk, std::to_string(oid)} : failed("the contact cannot be written");
  }
  if (args.size() == 3 && args[1] == "choose") {
    std::optional<DWORD> oid;
    if (args[2] != "cancel") {
      DWORD v = 0;
      const auto r = std::from_chars(args[2].data(), args[2].data() + args[2].size(), v);
      if (r.ec != std::errc() || r.ptr != args[2].data() + args[2].size() || v == 0) return usage(kContactsHelp);
      oid = v;
    }
    return setNextContactChoice(oid) ? ControlResult{kControlOk, ""} : failed("the choice cannot be written");
  }
  return usage(kContactsHelp);
}

ControlResult helpCommand(const std::vector<std::string>& args);

Commands& commands() {
  static Commands* c = [] {
    auto* table = new Commands();
    auto add = [&](const char* name, const char* help, ControlResult (*handler)(std::vector<std::string>)) {
      table->table.emplace(
          name, Command{help, [handler](const std::vector<std::string>& a) { return handler(a); }});
    };
    add("close", kCloseHelp, closeCommand);
    add("event", kEventHelp, eventCommand);
    add("msgbox", kMsgboxHelp, msgboxCommand);
    add("answer", kAnswerHelp, answerCommand);
    add("windows", kWindowsHelp, windowsCommand);
    add("foreground", kForegroundHelp, foregroundCommand);
    add("oem", kOemHelp, oemCommand);
    add("orientation", kOrientationHelp, orientationCommand);
    add("idle", kIdleHelp, idleCommand);
    add("wait-window", kWaitWindowHelp, waitWindowCommand);
    add("programs", kProgramsHelp, programsCommand);
    add("contacts", kContactsHelp, contactsCommand);
    table->table.emplace("help", Command{"help: lists the commands", helpCommand});
    return table;
  }();
  return *c;
}

ControlResult helpCommand(const std::vector<std::string>& /*args*/) {
  std::lock_guard lock(commands().mutex);
  std::string out;
  for (const auto& [name, command] : commands().table) out += command.help + "\n";
  if (!out.empty()) out.pop_back();
  return ControlResult{kControlOk, out};
}

}  // namespace

// An empty handler is refused, as calling it would throw. emplace leaves an existing entry alone,
// and commands() has already added the built-in commands, so none of those can be replaced.
bool registerControlCommand(std::string name, std::string help, ControlHandler handler) {
  if (name.empty() || !handler) return false;
  std::lock_guard lock(commands().mutex);
  return commands().table.emplace(std::move(name), Command{std::move(help), std::move(handler)}).second;
}

ControlResult runControlCommand(const std::vector<std::string>& args) {
  if (args.empty()) return ControlResult{kControlUsage, "no command"};
  ControlHandler handler;
  {
    std::lock_guard lock(commands().mutex);
    auto it = commands().table.find(args[0]);
    if (it == commands().table.end())
      return ControlResult{kControlUsage, "unknown command " + args[0] + " (try help)"};
    // The copy lets the handler run after the lock is released: help locks the same non-recursive
    // mutex and would deadlock, and a long idle wait would keep other commands from being looked
    // up.
    handler = it->second.handler;
  }
  return handler(args);
}

void addIdleCondition(std::function<bool()> condition) {
  if (!condition) return;
  auto& system = win::WindowSystem::get();
  std::lock_guard lock(system.mutex);
  system.idleConditions.push_back(std::move(condition));
}

namespace {

std::mutex& deviceIdleMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::function<bool()>>& deviceIdleConditions() {
  static std::vector<std::function<bool()>> conditions;
  return conditions;
}

}  // namespace

bool deviceIdleConditionsHold() {
  std::vector<std::function<bool()>> conditions;
  {
    std::lock_guard lock(deviceIdleMutex());
    conditions = deviceIdleConditions();
  }
  return std::all_of(conditions.begin(), conditions.end(), [](const auto& c) { return c(); });
}

void addDeviceIdleCondition(std::function<bool()> condition) {
  if (!condition) return;
  std::lock_guard lock(deviceIdleMutex());
  deviceIdleConditions().push_back(std::move(condition));
}

void idleConditionChanged() {
  notifyWaiters();
}

bool waitUntilIdle(DWORD timeoutMs, std::string* reason) {
  auto& system = win::WindowSystem::get();
  {
    std::lock_guard lock(system.mutex);
    ++system.idleQueries;
    // Each UI thread evaluates the idle conditions afresh before it counts as idle.
    for (auto& [id, q] : system.queues) q->idleRecheck = true;
  }
  notifyWaiters();
  auto idle = [&] {
    {
      std::lock_guard lock(system.mutex);
      if (!system.idleLocked(nullptr)) return false;
    }
    // Outside the window system's lock: the device's conditions take locks of their own.
    return deviceIdleConditionsHold();
  };
  // A program's condition can come to hold without a message to its thread (a worker thread that
  // ends): a thread that found one failing looks again every slice.
  constexpr DWORD kRecheckSliceMs = 20;
  const DWORD start = GetTickCount();
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs && timeoutMs != INFINITE) break;
    const DWORD slice = timeoutMs == INFINITE ? kRecheckSliceMs : std::min(timeoutMs - elapsed, kRecheckSliceMs);
    result = waitForHandles({}, false, slice, idle);
    if (result == WAIT_OBJECT_0) break;
    {
      std::lock_guard lock(system.mutex);
      for (auto& [id, q] : system.queues) {
        if (q->idleWaiting && !q->idleConditionsMet) q->idleRecheck = true;
      }
    }
    notifyWaiters();
  }
  std::lock_guard lock(system.mutex);
  --system.idleQueries;
  if (result == WAIT_OBJECT_0) return true;
  if (reason && system.idleLocked(reason)) *reason = "the device is still busy (the camera's live picture)";
  return false;
}

void startDeviceControl() {
  win::ipc::ensureServer();
}

}  // namespace platform

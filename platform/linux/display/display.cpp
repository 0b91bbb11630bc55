// The display's start, its window surfaces and its device-control commands.
#include "platform/linux/display/display.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/debug.h"
#include "platform/linux/display/device_input.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/display/display_memory.h"
#include "platform/linux/display/input_recorder.h"
#include "platform/linux/display/presenter.h"
#include "platform/linux/display/screenshot.h"
#include "platform/linux/dummy/device_state.h"
#include "platform/linux/dummy/gps_receiver.h"
#include "platform/linux/gdi/window_surface.h"
#include "platform/linux/media/audio.h"
#include "platform/gx.h"
#include "platform/image_processing.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/modules.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/control.h"
#include "platform/winuser.h"

namespace platform {
namespace {

// Brings up the display for one program and offers its functions as device-control commands.
// startDisplay runs once: it hooks window drawing to display memory, registers modules and
// commands, and then tries to open a host window; without one the display goes on headless with
// the commands still available. The rows of kCommands serve both the control connection, through
// registerCommands, and direct calls, through runDisplayCommand. The presenter lives in a state
// object behind a mutex, and stopDisplay takes it out before stopping it.
constexpr int kDefaultScale = 2;

// The mutex guards both fields. A null presenter means that no host window shows the display,
// which holds before the start, in headless mode and after the stop.
struct DisplayState {
  std::mutex mutex;
  bool started = false;
  std::unique_ptr<Presenter> presenter;
};

DisplayState& displayState() {
  static DisplayState s;
  return s;
}

using Args = std::vector<std::string>;
// Returns kControlOk, kControlFailed, or kControlUsage for a malformed command.
using Handler = int (*)(const Args& args, std::string& reply);

// One row of the command table. The handler gets the arguments without the command name and fills
// the reply on success as well as on failure.
struct DisplayCommand {
  const char* name;
  const char* help;
  Handler handler;
};

// Accepts a whole decimal number from -100000 to 100000 and leaves out untouched otherwise. "12a"
// fails because parsing stops at the "a". A number too large for long is clamped by strtol and
// then fails the range check, so the cast to int cannot lose digits.
bool parseInt(const std::string& text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < -100000 || v > 100000) {
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

int screenshotCommand(const Args& args, std::string& reply) {
  if (args.size() != 1) {
    reply = "usage: screenshot FILE.png";
    return kControlUsage;
  }
  std::string error;
  if (!writeScreenshot(args[0], &error)) {
    reply = error;
    return kControlFailed;
  }
  reply = args[0];
  return kControlOk;
}

// A bad name or action is a usage error, and the reply lists the keys from deviceKeys(), so that
// list follows the key table. The help text in kCommands is written by hand and must be kept in
// step with it.
int keyCommand(const Args& args, std::string& reply) {
  if (args.empty() || args.size() > 2) {
    reply = "usage: key NAME [down|up|press]; keys:";
    for (const DeviceKey& k : deviceKeys()) reply += std::string(" ") + k.name;
    return kControlUsage;
  }
  const DeviceKey* key = findDeviceKey(args[0]);
  if (key == nullptr) {
    reply = "unknown key " + args[0] + "; keys:";
    for (const DeviceKey& k : deviceKeys()) reply += std::string(" ") + k.name;
    return kControlUsage;
  }
  // With no action given, the key is pressed and released in one command.
  const std::string action = args.size() == 2 ? args[1] : "press";
  if (action != "down" && action != "up" && action != "press") {
    reply = "usage: key NAME [down|up|press]";
    return kControlUsage;
  }
  sendDeviceKey(*key, action == "down" ? KeyAction::kDown
                      : action == "up" ? KeyAction::kUp
                                       : KeyAction::kPress);
  reply = args[0] + " " + action;
  return kControlOk;
}

// Shared by tap and stylus. The caller must have checked that args holds at least two entries,
// since they are indexed here without a test. Text that is not a number is a usage error; a point
// that sendStylus refuses is a failure with its error text.
int stylusAt(const Args& args, StylusAction action, std::string& reply) {
  int x = 0;
  int y = 0;
  if (!parseInt(args[0], x) || !parseInt(args[1], y)) {
    reply = "X and Y must be numbers";
    return kControlUsage;
  }
  std::string error;
  if (!sendStylus(x, y, action, &error)) {
    reply = error;
    return kControlFailed;
  }
  reply = args[0] + " " + args[1];
  return kControlOk;
}

int tapCommand(const Args& args, std::string& reply) {
  if (args.size() != 2) {
    reply = "usage: tap X Y";
    return kControlUsage;
  }
  return stylusAt(args, StylusAction::kTap, reply);
}

int stylusCommand(const Args& args, std::string& reply) {
  if (args.size() != 3 || (args[2] != "down" && args[2] != "move" && args[2] != "up")) {
    reply = "usage: stylus X Y down|move|up";
    return kControlUsage;
  }
  // The check above admits only three words, so the last branch can only mean "up".
  const StylusAction action = args[2] == "down"   ? StylusAction::kDown
                              : args[2] == "move" ? StylusAction::kMove
                                                  : StylusAction::kUp;
  return stylusAt({args[0], args[1]}, action, reply);
}

// "list", "get KEY", "set KEY VALUE...", "clear KEY|all" on a settings file.
int settingsCommand(DeviceSettings& settings, const char* name, const Args& args, std::string& reply) {
  const std::string usage = std::string("usage: ") + name + " list | get KEY | set KEY VALUE | clear KEY|all";
  // No arguments at all means the same as "list".
  if (args.empty() || args[0] == "list") {
    std::ostringstream out;
    for (const auto& [key, value] : settings.list()) {
      out << key << ' ' << value << '\n';
    }
    reply = out.str();
    return kControlOk;
  }
  if (args[0] == "get" && args.size() == 2) {
    auto value = settings.get(args[1]);
    // An unset key is not an error: the command succeeds with a fixed text, so a script has to
    // compare the reply to tell the two apart.
    reply = value ? *value : "(not set)";
    return kControlOk;
  }
  if (args[0] == "set" && args.size() >= 3) {
    std::string value = args[2];
    // The command line arrives split into words, so the value is joined again with single spaces:
    // "set source a b" stores "a b".
    for (size_t i = 3; i < args.size(); ++i) value += " " + args[i];
    if (!settings.set(args[1], value)) {
      reply = "cannot set " + args[1] + " (keys are a-z, 0-9 and '-'; values one line)";
      return kControlFailed;
    }
    reply = args[1] + " " + value;
    return kControlOk;
  }
  if (args[0] == "clear" && args.size() == 2) {
    // The word "all" is tested before it could be taken for a key name.
    const bool ok = args[1] == "all" ? settings.clearAll() : settings.clear(args[1]);
    reply = ok ? "cleared " + args[1] : "cannot clear " + args[1];
    return ok ? kControlOk : kControlFailed;
  }
  reply = usage;
  return kControlUsage;
}

int simcamCommand(const Args& args, std::string& reply) {
  return settingsCommand(cameraSettings(), "simcam", args, reply);
}

int displayCommand(const Args& args, std::string& reply) {
  return settingsCommand(displaySettings(), "display", args, reply);
}

// A new display command needs only a row here, as registration and runDisplayCommand both walk
// this table.
constexpr DisplayCommand kCommands[] = {
    {.name = "screenshot",
     .help = "screenshot FILE.png: write what the display shows",
     .handler = screenshotCommand},
    {.name = "key",
     .help =
         "key NAME [down|up|press]: a device key (camera-half, camera, action, up, down, left, right, soft1, "
         "soft2, power)",
     .handler = keyCommand},
    {.name = "tap", .help = "tap X Y: a stylus tap at display coordinates", .handler = tapCommand},
    {.name = "stylus", .help = "stylus X Y down|move|up: one stylus event", .handler = stylusCommand},
    {.name = "simcam",
     .help = "simcam list | get KEY | set KEY VALUE | clear KEY|all: the simulated camera's settings",
     .handler = simcamCommand},
    {.name = "display",
     .help = "display list | get KEY | set KEY VALUE | clear KEY|all: the display access the device offers",
     .handler = displayCommand},
};

// Window DCs draw at their window's client area and only there.
std::optional<WindowSurface> windowSurface(HWND hWnd) {
  // Without a window the surface is the whole screen. With one, only the origin and the clip
  // change; the view still covers the full display.
  WindowSurface surface;
  surface.view = defaultScreenSurface();
  surface.clip = {0, 0, kDisplayWidth, kDisplayHeight};
  if (hWnd != nullptr) {
    if (!IsWindow(hWnd)) {
      return std::nullopt;
    }
    // GetClientRect gives a rectangle starting at 0,0, so its right and bottom are the width and
    // height, and ClientToScreen supplies the place on the display.
    POINT origin{0, 0};
    RECT client{0, 0, 0, 0};
    if (!ClientToScreen(hWnd, &origin) || !GetClientRect(hWnd, &client)) {
      return std::nullopt;
    }
    surface.origin = origin;
    // The clip is the client area cut to the display. A 220 x 300 client at 10,26 gives left 10,
    // top 26, right 230 and bottom 320, since 326 lies below the display. The origin itself is not
    // cut, so a window partly off the left edge keeps its negative origin and its drawing stays
    // aligned.
    surface.clip = {std::max<LONG>(0, origin.x), std::max<LONG>(0, origin.y),
                    std::min<LONG>(kDisplayWidth, origin.x + client.right),
                    std::min<LONG>(kDisplayHeight, origin.y + client.bottom)};
    // A window wholly off the display would give an inverted rectangle: at x 250 the left is 250
    // but the right is 240. It is made empty instead.
    if (surface.clip.right < surface.clip.left) surface.clip.right = surface.clip.left;
    if (surface.clip.bottom < surface.clip.top) surface.clip.bottom = surface.clip.top;
  }
  // The change counter tells the presenter that there is something new to show; a release with an
  // empty dirty rectangle does not touch it.
  surface.onRelease = [](const RECT& dirty) {
    if (dirty.left < dirty.right && dirty.top < dirty.bottom) {
      DisplayMemory::instance().markChanged();
    }
  };
  return surface;
}

// A variable that is set but empty counts as no display. This looks only at the environment, so
// opening the window can still fail; startDisplay handles that separately.
bool hostDisplayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Declared ahead because startDisplay calls it, while the definition stands at the end of the
// file.
void registerCommands();

// Turns functions of different signatures into the one pointer type of the export tables. A caller
// has to cast back to the function's real signature before calling.
template <typename Fn>
FARPROC proc(Fn fn) {
  return reinterpret_cast<FARPROC>(fn);
}

// The closed libraries this folder stands in for, for programs that load them by name.
const BuiltinExport kImageProcessingExports[] = {
    {.name = "gYUV420toRGB16Rotate", .ordinal = 0, .proc = proc(gYUV420toRGB16Rotate)},
    {.name = "gRotateRGB16", .ordinal = 0, .proc = proc(gRotateRGB16)},
    {.name = "gScaleFrame", .ordinal = 0, .proc = proc(gScaleFrame)},
    {.name = "gScaleRGB565Frame", .ordinal = 0, .proc = proc(gScaleRGB565Frame)},
    {.name = "gColorConv_YUVtoRGB", .ordinal = 0, .proc = proc(gColorConv_YUVtoRGB)},
};
const BuiltinExport kGxExports[] = {
    {.name = "GXOpenDisplay", .ordinal = 0, .proc = proc(GXOpenDisplay)},
    {.name = "GXCloseDisplay", .ordinal = 0, .proc = proc(GXCloseDisplay)},
    {.name = "GXBeginDraw", .ordinal = 0, .proc = proc(GXBeginDraw)},
    {.name = "GXEndDraw", .ordinal = 0, .proc = proc(GXEndDraw)},
    {.name = "GXGetDisplayProperties", .ordinal = 0, .proc = proc(GXGetDisplayProperties)},
    {.name = "GXSuspend", .ordinal = 0, .proc = proc(GXSuspend)},
    {.name = "GXResume", .ordinal = 0, .proc = proc(GXResume)},
    {.name = "GXIsDisplayDRAMBuffer", .ordinal = 0, .proc = proc(GXIsDisplayDRAMBuffer)},
    {.name = "GXOpenInput", .ordinal = 0, .proc = proc(GXOpenInput)},
    {.name = "GXCloseInput", .ordinal = 0, .proc = proc(GXCloseInput)},
    {.name = "GXGetDefaultKeys", .ordinal = 0, .proc = proc(GXGetDefaultKeys)},
};

}  // namespace

void registerDisplayModules() {
  registerBuiltinModule("imageprocessing", kImageProcessingExports);
  registerBuiltinModule("gx", kGxExports);
}

// Folds usage errors and failures into false; the reply tells them apart. Commands registered
// elsewhere, such as the storage commands, are not found here.
bool runDisplayCommand(const std::string& name, const std::vector<std::string>& args, std::string& reply) {
  for (const DisplayCommand& c : kCommands) {
    if (name == c.name) {
      return c.handler(args, reply) == kControlOk;
    }
  }
  reply = "unknown display command " + name;
  return false;
}

void registerStorageCommands();  // storage_commands.cpp
void installMessageBoxDrawing();  // message_box_drawing.cpp

void startDisplay() {
  DisplayState& s = displayState();
  // The lock is held until the start is finished, so displayIsHeadless on another thread waits for
  // the outcome. Nothing called from here may ask for it on this thread, as the mutex is not
  // recursive.
  std::lock_guard lock(s.mutex);
  if (s.started) {
    return;
  }
  // Set before the work and not reset by stopDisplay, so the display cannot be started a second
  // time in one process.
  s.started = true;
  (void)DisplayMemory::instance();
  // Everything from here to the message box drawing happens before the headless test, because
  // commands, modules and window drawing are needed without a host window too.
  registerDisplayModules();
  setWindowSurface(windowSurface);
  registerCommands();
  registerStorageCommands();
  registerDeviceStateCommands();
  registerGpsCommands();
  startAudio();
  installMessageBoxDrawing();
  const auto record = environmentValue(EnvVar::kRecord);
  if (environmentValueOr(EnvVar::kDisplay) == "headless" || !hostDisplayAvailable()) {
    NKDbgPrintfW(u"[Display] headless");
    if (record) NKDbgPrintfW(u"[Display] CAMERA_RECORD: nothing to record without the host window");
    return;
  }
  int scale = kDefaultScale;
  if (auto value = displaySettings().get("scale")) {
    int parsed = 0;
    // A scale that is not a number from 1 to 4 is ignored and the default of 2 stays.
    if (parseInt(*value, parsed) && parsed >= 1 && parsed <= 4) {
      scale = parsed;
    }
  }
  s.presenter = makeWindowPresenter(scale);
  if (!s.presenter->start()) {
    // Dropping the presenter that failed to start makes displayIsHeadless report true, and the
    // program runs on without a window.
    s.presenter.reset();
    if (record) NKDbgPrintfW(u"[Display] CAMERA_RECORD: nothing to record without the host window");
    return;
  }
  std::string error;
  // Recording starts only once the host window is up. A failure is logged and does not stop the
  // display.
  if (record && !startInputRecording(*record, &error)) {
    NKDbgPrintfW(u"[Display] CAMERA_RECORD: %s", toUtf16(error).c_str());
  }
}

void stopDisplay() {
  DisplayState& s = displayState();
  std::unique_ptr<Presenter> presenter;
  {
    std::lock_guard lock(s.mutex);
    // Moving the presenter out under the lock and stopping it outside lets the presenter's thread
    // take the mutex while it is being joined; holding the lock there could block both threads for
    // good. A second call finds no presenter and skips the stop.
    presenter = std::move(s.presenter);
  }
  if (presenter) {
    presenter->stop();
  }
  stopInputRecording();
  // Comes after the presenter has stopped, so the host window can no longer press a key that has
  // just been released.
  releaseAllDeviceKeys();
}

bool displayIsHeadless() {
  DisplayState& s = displayState();
  std::lock_guard lock(s.mutex);
  return s.presenter == nullptr;
}

namespace {

void registerCommands() {
  for (const DisplayCommand& c : kCommands) {
    const std::string name = c.name;
    const Handler handler = c.handler;
    registerControlCommand(name, c.help, [handler](const std::vector<std::string>& args) {
      ControlResult result;
      // The control connection passes the command name as the first argument, and the handlers
      // expect it gone. The test for an empty list keeps the iterator from moving past the end.
      const Args rest(args.begin() + (args.empty() ? 0 : 1), args.end());
      result.status = handler(rest, result.text);
      return result;
    });
  }
}

}  // namespace

}  // namespace platform

// The simulated GPS receiver's state file and the device-control command "gps" that changes it.
#include "platform/linux/dummy/gps_receiver.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/debug.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/window/control.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Keeps the simulated receiver's state in a small text file and lets the control command "gps"
// show and replace it. The command loads the stored state, changes a copy, writes it back under a
// lock file and a rename, then reads the file again for its reply. No copy stays in memory, so a
// change by another program shows at the next read. The names in one table serve the file, the
// command's arguments and the printed text alike.
constexpr const char* kUsage = "usage: gps [state] | gps none|off|search|lost | gps fix LAT LON [ALT]";

struct ModeName {
  GpsReceiverMode mode;
  const char* name;
};
// A mode without a row here would be saved and printed as "search", and the command could not name
// it.
constexpr ModeName kModeNames[] = {
    {GpsReceiverMode::kNone, "none"}, {GpsReceiverMode::kOff, "off"},   {GpsReceiverMode::kSearch, "search"},
    {GpsReceiverMode::kFix, "fix"},   {GpsReceiverMode::kLost, "lost"},
};

const char* modeName(GpsReceiverMode mode) {
  for (const ModeName& m : kModeNames) {
    if (m.mode == mode) return m.name;
  }
  return "search";
}

std::optional<GpsReceiverMode> modeFromName(std::string_view name) {
  for (const ModeName& m : kModeNames) {
    if (name == m.name) return m.mode;
  }
  return std::nullopt;
}

std::optional<double> parseDouble(std::string_view text) {
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12.5x" stops at the x and is refused. from_chars also accepts
  // "inf" and "nan", hence the finite test.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The shortest text that reads back as the same double.
std::string number(double value) {
  // The shortest form of a double needs at most 24 characters. to_chars adds no terminating zero,
  // so the end pointer bounds the string.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// Lines may come in any order and unknown keys are skipped. Coordinates wait in locals until the
// end, because one alone must not reach the state.
GpsReceiverState parseState(std::istream& in) {
  GpsReceiverState state;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::string line;
  while (std::getline(in, line)) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank);
    const std::string value = line.substr(blank + 1);
    if (key == "state") {
      if (const auto mode = modeFromName(value)) state.mode = *mode;
    } else if (key == "latitude") {
      latitude = parseDouble(value);
    } else if (key == "longitude") {
      longitude = parseDouble(value);
    } else if (key == "altitude") {
      state.altitude = parseDouble(value);
    }
  }
  // A fix without both coordinates in range is no fix: the receiver searches.
  const bool coordinates =
      latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180;
  if (coordinates) {
    state.latitude = *latitude;
    state.longitude = *longitude;
    state.hadFix = true;
  } else {
    // An altitude means nothing without a position. "state fix" with "latitude 95" thus becomes a
    // plain search, while "state off" stays off.
    state.altitude.reset();
    if (state.mode == GpsReceiverMode::kFix) state.mode = GpsReceiverMode::kSearch;
  }
  return state;
}

ControlResult gpsCommand(const std::vector<std::string>& args) {
  const std::string what = args.size() > 1 ? args[1] : "state";
  // Starting from the stored state lets "gps lost" after a fix change the mode alone and keep the
  // last coordinates.
  GpsReceiverState state = gpsReceiverState();
  if (what == "state" && args.size() <= 2) return ControlResult{kControlOk, gpsReceiverText(state)};
  if (what == "fix" && (args.size() == 4 || args.size() == 5)) {
    const auto latitude = parseDouble(args[2]);
    const auto longitude = parseDouble(args[3]);
    const std::optional<double> altitude = args.size() == 5 ? parseDouble(args[4]) : std::nullopt;
    // The empty tests come first because the range tests dereference. An ALT that does not parse
    // is refused, so an empty altitude below means none was given and clears an older one.
    if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180 ||
        (args.size() == 5 && !altitude)) {
      return ControlResult{kControlUsage,
                           "gps fix: LAT must be -90..90, LON -180..180 and ALT a number (metres)"};
    }
    state.mode = GpsReceiverMode::kFix;
    state.latitude = *latitude;
    state.longitude = *longitude;
    state.altitude = altitude;
    state.hadFix = true;
  } else if (args.size() == 2 && modeFromName(what) && what != "fix") {
    state.mode = *modeFromName(what);
  } else {
    return ControlResult{kControlUsage, kUsage};
  }
  if (!setGpsReceiverState(state))
    return ControlResult{kControlFailed, "cannot write the device's GPS state"};
  NKDbgPrintfW(u"[Device] gps %hs", modeName(state.mode));
  return ControlResult{kControlOk, gpsReceiverText(gpsReceiverState())};
}

}  // namespace

GpsReceiverState gpsReceiverState() {
  std::ifstream in(deviceStateFolder() / "gps");
  if (!in) return GpsReceiverState{};
  return parseState(in);
}

bool setGpsReceiverState(const GpsReceiverState& state) {
  const fs::path stateDir = deviceStateFolder();
  // Programs of the device write it too; one at a time, and a reader sees the old or the new file.
  const int lockFd = open((stateDir / "gps.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return false;
  // A signal can end the wait with EINTR, which only means waiting again; other errors give up.
  while (flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(lockFd);
      return false;
    }
  }
  // The same folder keeps the rename within one file system, where it replaces the old file in one
  // step. The fixed name relies on the lock admitting one writer at a time.
  const fs::path temp = stateDir / "gps.new";
  bool ok = false;
  {
    std::ofstream file(temp, std::ios::trunc);
    file << "state " << modeName(state.mode) << "\n";
    if (state.hadFix) {
      file << "latitude " << number(state.latitude) << "\nlongitude " << number(state.longitude) << "\n";
      if (state.altitude) file << "altitude " << number(*state.altitude) << "\n";
    }
    // Stream errors stick, so this one test covers the open and each write. The block then closes
    // the file before the rename.
    ok = static_cast<bool>(file.flush());
  }
  std::error_code ec;
  if (ok) fs::rename(temp, stateDir / "gps", ec);
  // Closing releases the lock. It must follow the rename, or the next writer could truncate the
  // temporary file first.
  close(lockFd);
  return ok && !ec;
}

std::string gpsReceiverText(const GpsReceiverState& state) {
  std::string text = std::string("state ") + modeName(state.mode);
  if (state.hadFix) {
    text += "\nlatitude " + number(state.latitude) + "\nlongitude " + number(state.longitude);
    if (state.altitude) text += "\naltitude " + number(*state.altitude);
  }
  return text;
}

void registerGpsCommands() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerControlCommand(
        "gps",
        "gps [state] | gps none|off|search|lost | gps fix LAT LON [ALT]: the device's GPS "
        "receiver (no device, switched off, searching, a fix in degrees and metres, the fix "
        "lost); kept in the device folder",
        gpsCommand);
  });
}

}  // namespace platform

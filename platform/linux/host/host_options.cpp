// --help and --version of the camera on the host.
#include "platform/linux/host/host_options.h"

#include <string_view>

#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"

#ifndef CAMERA_VERSION
// Used when the build defines no version. It must be a string literal, because runHostOption joins
// it to its neighbours at compile time.
#define CAMERA_VERSION "unknown"
#endif

namespace platform {
namespace {

// One row of the help text. The table is only printed here; nothing in it affects how switches are
// parsed.
struct ProgramSwitch {
  const char* usage;
  const char* help;
};

// The program's own command line, as it parses it: switches are found anywhere in the text, and
// each may start with '-' in place of '/'.
constexpr ProgramSwitch kProgramSwitches[] = {
    {.usage = "/i", .help = "photo"},
    {.usage = "/v", .help = "video"},
    {.usage = "/t", .help = "picture theme"},
    {.usage = "/p", .help = "contact picture"},
    {.usage = "/m", .help = "MMS video"},
    {.usage = "/pa", .help = "panorama"},
    {.usage = "/b", .help = "burst"},
    {.usage = "/s", .help = "sports"},
    {.usage = "/g", .help = "GPS photo"},
    {.usage = "/1vs", .help = "video share"},
    {.usage = "/c", .help = "take a picture now"},
    {.usage = "/a", .help = "open on the last capture"},
    {.usage = "/fmt N", .help = "capture format for this run: 2, 8, 16, 32 or 4096"},
    {.usage = "/r N", .help = "capture size code for this run: a power of two from 1 to 1024"},
    {.usage = "/_audio N", .help = "recording sound for this run: 1 without, any other number with"},
};

void appendColumn(std::string& text, std::string_view left, std::string_view right) {
  text += "  ";
  text += left;
  // Pads the left column to 12 characters, so "--help" gets 6 spaces. A longer entry still gets
  // one space, and the subtraction cannot wrap below zero.
  text += std::string(left.size() < 12 ? 12 - left.size() : 1, ' ');
  text += right;
  text += "\n";
}

}  // namespace

// Builds the text at call time, since the environment help and the device folder are asked for on
// each call.
std::string hostUsage(const std::string& program) {
  std::string text = "usage: " + program + " [SWITCHES]\n";
  text +=
      "Starts the camera on the simulated device, in a window or headless. Started again while it\n"
      "runs, it hands its command line to the running camera.\n\nSwitches:\n";
  for (const ProgramSwitch& s : kProgramSwitches) appendColumn(text, s.usage, s.help);
  text += "\nOptions of the host (not passed on):\n";
  appendColumn(text, "--help", "this text");
  appendColumn(text, "--version", "the version");
  text += "\nEnvironment:\n" + environmentHelp();
  text += "\nDevice folder: " + wantedDeviceFolder().string() + "\n";
  text +=
      "Drive the running camera with camera-device (camera-device help lists its commands);\n"
      "Ctrl-C or camera-device close stops it.\n";
  return text;
}

// Returns the exit status when an option was answered, so that the caller can end before starting
// the camera; nullopt means a normal start. The first of the two options on the command line wins,
// and other arguments are passed over.
std::optional<int> runHostOption(int argc, char** argv, std::ostream& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      // argv[0] may be null or empty, so a fixed name stands by.
      std::string program = argc > 0 && argv[0] && *argv[0] ? argv[0] : "camera";
      // Keeps only the file name: "./bin/camera" is shown as "camera".
      if (const size_t slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);
      out << hostUsage(program);
      return 0;
    }
    if (arg == "--version") {
      out << "camera " CAMERA_VERSION " (simulated device)\n";
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace platform

// Start and stop of the device's display for one program, and its device-control commands.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts the display for this process, once: window DCs draw into display memory at their window's
// place, the device-control commands of the display (screenshot, key, tap, stylus, simcam,
// display) are registered, and presentation starts — a host window when CAMERA_DISPLAY is not
// "headless" and a host display (DISPLAY or WAYLAND_DISPLAY) exists, else none. Called by the
// host start-up on the main thread before the program runs.
void startDisplay();
// Registers the builtin modules "imageprocessing" and "gx" (module table lines
// "ImageProcessing.dll builtin:imageprocessing" and "gx.dll builtin:gx"); startDisplay does it.
void registerDisplayModules();

// Stops presentation (joins the presenter thread). Called by the host start-up after the program.
void stopDisplay();
// Whether no host window presents the display.
bool displayIsHeadless();

// One device-control command of the display: args without the command name; false and reply as
// the error text on failure. Exposed so that tests run them without a control connection.
bool runDisplayCommand(const std::string& name, const std::vector<std::string>& args, std::string& reply);

}  // namespace platform

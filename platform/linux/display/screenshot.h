// Screenshots: what the display shows, as a PNG file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/windef.h"

namespace platform {

// Writes kDisplayWidth x kDisplayHeight 5-6-5 pixels as an 8-bit RGB PNG. False with *error set
// when the file cannot be written.
bool writePng565(const std::filesystem::path& path, const std::vector<uint16_t>& pixels, int width,
                 int height, std::string* error);
// The composed display (display memory with the camera overlay) into path.
bool writeScreenshot(const std::filesystem::path& path, std::string* error);

}  // namespace platform

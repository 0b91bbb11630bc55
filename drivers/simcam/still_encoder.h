// The driver's JPEG encoder: a shot's frame (format 65537) to a JPEG file image with the driver's
// own EXIF segment, written by the program's EXIF writer compiled into this module.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "camera/exif_writer.h"
#include "platform/camera_driver.h"

namespace simcam {

// Orientation bits of EncodeJpegParams::dwFlags besides the normal 0x1002.
inline constexpr uint32_t kJpegFlagUpsideDown = 0x8000;
inline constexpr uint32_t kJpegFlagPortrait = 0x2000;         // a quarter clockwise, as the preview
inline constexpr uint32_t kJpegFlagPortraitReverse = 0x4000;  // a quarter counter-clockwise

enum class Turn { kNone, kHalf, kQuarterClockwise, kQuarterCounterClockwise };

// What the last Camera_JPEG_EXIF_INFO said, with the device's EXIF configuration read at that call,
// kept for every later encode.
struct StillExifInfo {
  bool flashFired = false;
  bool largePicture = false;  // the picture gets its screen-size thumbnail in IFD1
  std::optional<ExifGpsPosition> gps;
  std::u16string owner;
  std::u16string make = u"TARSK";
  std::u16string model;
  std::u16string exifVersion = u"0210";
  uint32_t colorSpace = EXIF_COLOR_SPACE_UNCALIBRATED;
};

// The device's EXIF configuration (make, model, version, colour space) as the host lends it.
void readExifConfiguration(StillExifInfo& info);

struct StillEncodeRequest {
  const uint8_t* frame = nullptr;  // Y plane, then chroma pairs V first; w x h x 3 / 2 bytes
  int frameWidth = 0;
  int frameHeight = 0;
  int pictureWidth = 0;  // the JPEG's size, after turning
  int pictureHeight = 0;
  Turn turn = Turn::kNone;
  int quality = 0;  // 1..100
};

// The turn a dwFlags value asks for; nullopt for flags the driver does not know.
std::optional<Turn> turnFromFlags(uint32_t flags);

// Encodes into out (replacing its contents): start-of-image, the EXIF segment, the codec's stream
// without its own start-of-image and JFIF segment. False, with a trace, when the request is
// inconsistent or the codec fails. Any thread; encodes share one codec, one at a time.
bool encodeStill(const StillEncodeRequest& request, const StillExifInfo& exif, std::vector<uint8_t>& out);

}  // namespace simcam

// Choosing a picture source by its setting, and the window scaling shared by the file sources.
#include "drivers/simcam/frame_source.h"

#include <libyuv/scale.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "drivers/simcam/host_link.h"

namespace simcam {
namespace {

// Turns a source setting into a FrameSource, going back to the built-in scene when the named
// source cannot be had. A name that starts with a backslash is converted to UTF-16 and then to a
// host path; after that the file system and the file name decide between the image and the video
// source. The window scaling is separate from this choice and keeps no state.
constexpr std::string_view kWebcamPrefix = "v4l2:";

}  // namespace

// Malformed input does not fail the conversion: a broken sequence becomes U+FFFD and decoding goes
// on after it.
std::u16string utf8ToUtf16(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    // Plain char may be signed. Without the cast a byte such as 0xC3 would be negative and pass
    // the ASCII test below.
    const auto c = static_cast<unsigned char>(text[i]);
    // This value stays when the byte fits no lead pattern, as with a stray 0x80; extra is then 0,
    // so only that byte is consumed.
    uint32_t cp = 0xFFFD;
    size_t extra = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    }
    ++i;
    for (size_t k = 0; k < extra; ++k, ++i) {
      // The break leaves i on the offending byte, which is then decoded afresh: C3 41 gives U+FFFD
      // followed by 'A'.
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        cp = 0xFFFD;
        break;
      }
      // Six bits per continuation byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // A surrogate pair: U+1F600 leaves 0xF600, whose upper bits give D83D and whose lower ten
      // give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
    }
  }
  return out;
}

void scaleWindow(const YuvImage& src, const ViewWindow& view, YuvImage& out) {
  // Even origin and size, so the chroma planes are cut at the same place as luma.
  auto edge = [](double fraction, int size) {
    // Clearing the low bit rounds down to even: 0.333 of 640 is 213, then 212. The cap at size - 2
    // leaves room for the smallest window, so src must be at least 2 x 2.
    return std::clamp(static_cast<int>(std::lround(fraction * size)) & ~1, 0, size - 2);
  };
  const int left = edge(view.left, src.width());
  const int top = edge(view.top, src.height());
  // The upper bound keeps the window inside the row: with left at 212 of 640, a fraction of 0.75
  // asks for 480 and gets 428.
  const int width =
      std::clamp(static_cast<int>(std::lround(view.width * src.width())) & ~1, 2, src.width() - left);
  const int height =
      std::clamp(static_cast<int>(std::lround(view.height * src.height())) & ~1, 2, src.height() - top);
  const int cw = src.chromaWidth();
  // Chroma offsets are half the luma ones: a window at column 212, row 100 starts at column 106,
  // row 50 of U and V.
  libyuv::I420Scale(src.y() + static_cast<size_t>(top) * src.width() + left, src.width(),
                    src.u() + static_cast<size_t>(top / 2) * cw + left / 2, cw,
                    src.v() + static_cast<size_t>(top / 2) * cw + left / 2, cw, width, height, out.y(),
                    out.width(), out.u(), out.chromaWidth(), out.v(), out.chromaWidth(), out.width(),
                    out.height(), libyuv::kFilterBilinear);
}

std::unique_ptr<FrameSource> openFrameSource(const std::string& sourceName, int cameraId,
                                             uint32_t imageFrameMs) {
  if (sourceName.empty() || sourceName == "scene") {
    return makeSceneSource(cameraId);
  }
  if (sourceName.starts_with(kWebcamPrefix)) {
    auto webcam = makeWebcamSource(sourceName.substr(kWebcamPrefix.size()));
    return webcam ? std::move(webcam) : makeSceneSource(cameraId);
  }
  std::string path = sourceName;
  if (sourceName.front() == '\\') {
    auto host = hostPath(utf8ToUtf16(sourceName));
    if (!host) {
      hostTrace("[SimCam] camera source %s: not a valid device path, using the scene", sourceName.c_str());
      return makeSceneSource(cameraId);
    }
    path = *host;
  }
  // With an error_code the file system queries return false instead of throwing, so a path that
  // cannot be examined is treated as not found.
  std::error_code ec;
  std::unique_ptr<FrameSource> source;
  if (!std::filesystem::exists(path, ec)) {
    hostTrace("[SimCam] camera source %s: not found, using the scene", path.c_str());
  } else if (std::filesystem::is_directory(path, ec) || isImageFileName(path)) {
    source = makeImageSource(path, imageFrameMs);
  } else {
    // Chosen by elimination: an existing path that is neither a folder nor named like an image is
    // tried as a video, whatever its extension.
    source = makeVideoSource(path);
  }
  // Null here means either a missing path or a source that could not be opened; both end in the
  // scene.
  if (!source) {
    hostTrace("[SimCam] camera source %s: cannot be used, using the scene", path.c_str());
    return makeSceneSource(cameraId);
  }
  return source;
}

}  // namespace simcam

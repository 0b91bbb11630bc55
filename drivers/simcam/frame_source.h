// Picture sources of the simulated sensor: the built-in animated scene, image files, a video file, a webcam.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/simcam/yuv_image.h"

namespace simcam {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Renders the window `view` of the whole field of view, as it looks timeMs (platform clock) after
  // the source was opened, into out at out's size. Called on the driver thread only.
  virtual void render(uint32_t timeMs, const ViewWindow& view, YuvImage& out) = 0;
  // The same, into an out that still holds what the last render or renderChanged of this source
  // left in it at this size and window: a source that knows what moved writes only that, adds
  // the areas it wrote (even edges) to changed and returns true. False: it wrote the whole frame.
  virtual bool renderChanged(uint32_t timeMs, const ViewWindow& view, YuvImage& out,
                             std::vector<PixelRect>& changed) {
    (void)changed;
    render(timeMs, view, out);
    return false;
  }
  virtual std::string describe() const = 0;
};

// The scene of camera 1 (outdoor: colour bars, sun, moving ball, clock, fine rings) or camera 2
// (indoor: a face), both with an orientation mark in the top-left corner.
std::unique_ptr<FrameSource> makeSceneSource(int cameraId);
// The same scene's frame at timeMs worked out pixel by pixel, as its shapes define it: slow, the
// measure the scene source's runs and cached background are held to.
void renderScenePixelByPixel(int cameraId, uint32_t timeMs, const ViewWindow& view, YuvImage& out);
// One PNG or JPEG file, or a folder of them shown one after the other (frameMs each, looping).
// Null (with a trace) when no file can be read.
std::unique_ptr<FrameSource> makeImageSource(const std::string& path, uint32_t frameMs);
// A video file read with libavformat, looping. Null (with a trace) when it cannot be opened.
std::unique_ptr<FrameSource> makeVideoSource(const std::string& path);

// A video capture device of the host (a V4L2 device node such as /dev/video0) through libavdevice.
// Null, with a trace and a line on stderr, when it is missing or cannot be opened.
std::unique_ptr<FrameSource> makeWebcamSource(const std::string& device);

// The source that a setting names: empty or "scene" the scene, "v4l2:DEVICE" a webcam, else a
// host path (or a device path starting with '\') of an image, a folder of images or a video. Falls
// back to the scene with a trace when the named source cannot be used.
std::unique_ptr<FrameSource> openFrameSource(const std::string& sourceName, int cameraId,
                                             uint32_t imageFrameMs);

std::u16string utf8ToUtf16(const std::string& text);

// Whether the name ends in .png, .jpg or .jpeg (any case).
bool isImageFileName(const std::string& path);

// Scales the window `view` of src into out (bilinear); shared by the file sources.
void scaleWindow(const YuvImage& src, const ViewWindow& view, YuvImage& out);

}  // namespace simcam

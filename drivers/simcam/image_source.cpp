// Frames from PNG and JPEG files: one still picture, or a folder of pictures played in name order.
#include <libyuv/convert_from_argb.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "drivers/simcam/frame_source.h"
#include "drivers/simcam/host_link.h"

namespace simcam {
namespace {

// Larger pictures are refused rather than allocated: a sensor has at most 2048 x 1536.
constexpr int kMaxImageSide = 8192;
// All pictures are decoded at opening and stay in memory, so their number is limited.
constexpr size_t kMaxImages = 64;
constexpr uintmax_t kMaxFileBytes = 64u << 20;

// The result includes the dot, and is empty for a name without an extension. The lambda takes
// unsigned char because tolower is undefined for negative values.
std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool toYuv(const std::vector<uint8_t>& bgra, int width, int height, YuvImage& out) {
  // Odd sizes lose their last row or column: chroma covers whole 2 x 2 blocks.
  const int w = width & ~1;
  const int h = height & ~1;
  // A side of one pixel has been rounded down to 0 and leaves nothing to convert.
  if (w < 2 || h < 2) {
    return false;
  }
  out.resize(w, h);
  // The source stride uses the uncut width: a 5 x 5 picture is read as 4 x 4 with rows 20 bytes
  // apart. With w there, each row would start too early. libyuv's ARGB is B, G, R, A in memory,
  // which is why both decoders ask for BGRA.
  return libyuv::ARGBToJ420(bgra.data(), width * 4, out.y(), w, out.u(), out.chromaWidth(), out.v(),
                            out.chromaWidth(), w, h) == 0;
}

// libpng's simplified reading has two stages: the first gives only the header, so the size can be
// refused before pixels are allocated.
bool decodePng(const std::string& path, YuvImage& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    hostTrace("[SimCam] %s: not a readable PNG (%s)", path.c_str(), image.message);
    return false;
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
    hostTrace("[SimCam] %s: PNG of %ux%u refused", path.c_str(), image.width, image.height);
    // A read that was begun but not finished still holds libpng's state, which must be released on
    // this path.
    png_image_free(&image);
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from the format. libpng
  // converts grey, palette and 16-bit files to it.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    hostTrace("[SimCam] %s: PNG decoding failed (%s)", path.c_str(), image.message);
    png_image_free(&image);
    return false;
  }
  return toYuv(pixels, static_cast<int>(image.width), static_cast<int>(image.height), out);
}

bool decodeJpeg(const std::string& path, YuvImage& out) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // Checked before the buffer is allocated, since the whole file is read into memory at once.
  if (ec || size == 0 || size > kMaxFileBytes) {
    hostTrace("[SimCam] %s: JPEG file missing, empty or too large", path.c_str());
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    hostTrace("[SimCam] %s: JPEG file cannot be read", path.c_str());
    return false;
  }
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) {
    return false;
  }
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  // The order of the conditions matters: the sizes are looked at only once the header has been
  // parsed, and the pixel buffer is allocated only if they are in range.
  bool ok = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                                &subsampling, &colourspace) == 0 &&
            width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
  std::vector<uint8_t> pixels;
  if (ok) {
    // The cast comes first so that the product is computed in size_t rather than int.
    pixels.resize(static_cast<size_t>(width) * height * 4);
    ok = tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), pixels.data(), width,
                       width * 4, height, TJPF_BGRA, 0) == 0;
  }
  if (!ok) {
    // The message belongs to the handle, so it is read before tjDestroy.
    hostTrace("[SimCam] %s: not a readable JPEG (%s)", path.c_str(), tjGetErrorStr2(tj));
  }
  tjDestroy(tj);
  return ok && toYuv(pixels, width, height, out);
}

// The extension decides, not the content: JPEG data in a file named .png goes to decodePng and
// fails there.
bool decodeImage(const std::filesystem::path& path, YuvImage& out) {
  const std::string ext = lowerExtension(path);
  if (ext == ".png") {
    return decodePng(path.string(), out);
  }
  if (ext == ".jpg" || ext == ".jpeg") {
    return decodeJpeg(path.string(), out);
  }
  return false;
}

class ImageSource final : public FrameSource {
 public:
  // An interval of 0 is raised to 1, because render divides by it.
  ImageSource(std::string name, std::vector<YuvImage> images, uint32_t frameMs)
      : m_name(std::move(name)), m_images(std::move(images)), m_frameMs(std::max<uint32_t>(frameMs, 1)) {}

  void render(uint32_t timeMs, const ViewWindow& view, YuvImage& out) override {
    // With three pictures of 500 ms each, 1700 ms gives 3, then 0 after the modulo: the first
    // picture again. The list must not be empty, which makeImageSource ensures.
    const size_t index = (timeMs / m_frameMs) % m_images.size();
    scaleWindow(m_images[index], view, out);
  }

  std::string describe() const override {
    return m_name + " (" + std::to_string(m_images.size()) + " picture" + (m_images.size() == 1 ? ")" : "s)");
  }

 private:
  std::string m_name;
  std::vector<YuvImage> m_images;
  uint32_t m_frameMs;
};

}  // namespace

bool isImageFileName(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// Everything is read and decoded here, so render only picks a picture and scales it, without
// touching the disk.
std::unique_ptr<FrameSource> makeImageSource(const std::string& path, uint32_t frameMs) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(path, ec)) {
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing, and ends in the null result below.
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
      if (entry.is_regular_file(ec) && isImageFileName(entry.path().string())) {
        files.push_back(entry.path());
      }
    }
    // Directory order is unspecified, so sorting makes the playing order and the cut below
    // repeatable. The comparison is textual: "10.png" comes before "2.png".
    std::sort(files.begin(), files.end());
    if (files.size() > kMaxImages) {
      hostTrace("[SimCam] %s: only the first %zu of %zu pictures are used", path.c_str(), kMaxImages,
                files.size());
      files.resize(kMaxImages);
    }
  } else {
    files.emplace_back(path);
  }
  std::vector<YuvImage> images;
  for (const auto& file : files) {
    YuvImage image;
    // A file that fails to decode is left out and the others still play. It has already counted
    // towards the limit, which was applied to the names.
    if (decodeImage(file, image)) {
      images.push_back(std::move(image));
    }
  }
  if (images.empty()) {
    hostTrace("[SimCam] %s: no usable PNG or JPEG picture", path.c_str());
    return nullptr;
  }
  return std::make_unique<ImageSource>(path, std::move(images), frameMs);
}

}  // namespace simcam

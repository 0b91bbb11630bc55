// A planar YUV 4:2:0 picture in one owned block: the working format of the simulated sensor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace simcam {

// Pixel memory that is always written whole before it is read: sized without clearing, kept while
// the size stays the same, given back by release().
class PixelBuffer {
 public:
  void resize(size_t bytes) {
    if (bytes != m_size) {
      m_data = bytes != 0 ? std::make_unique_for_overwrite<uint8_t[]>(bytes) : nullptr;
      m_size = bytes;
    }
  }
  void release() {
    m_data.reset();
    m_size = 0;
  }
  uint8_t* data() { return m_data.get(); }
  const uint8_t* data() const { return m_data.get(); }
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

 private:
  std::unique_ptr<uint8_t[]> m_data;
  size_t m_size = 0;
};

class YuvImage {
 public:
  YuvImage() = default;
  YuvImage(int width, int height) { resize(width, height); }

  // Sizes are rounded up to even so that every chroma sample covers a full 2 x 2 block. The
  // pixels are not cleared: whoever resizes writes them all.
  void resize(int width, int height) {
    m_width = (width + 1) & ~1;
    m_height = (height + 1) & ~1;
    m_data.resize(static_cast<size_t>(m_width) * m_height * 3 / 2);
  }
  void release() {
    m_width = 0;
    m_height = 0;
    m_data.release();
  }

  int width() const { return m_width; }
  int height() const { return m_height; }
  int chromaWidth() const { return m_width / 2; }
  int chromaHeight() const { return m_height / 2; }
  bool empty() const { return m_data.empty(); }
  size_t bytes() const { return m_data.size(); }

  uint8_t* y() { return m_data.data(); }
  uint8_t* u() { return m_data.data() + static_cast<size_t>(m_width) * m_height; }
  uint8_t* v() { return u() + static_cast<size_t>(chromaWidth()) * chromaHeight(); }
  const uint8_t* y() const { return m_data.data(); }
  const uint8_t* u() const { return m_data.data() + static_cast<size_t>(m_width) * m_height; }
  const uint8_t* v() const { return u() + static_cast<size_t>(chromaWidth()) * chromaHeight(); }

 private:
  int m_width = 0;
  int m_height = 0;
  PixelBuffer m_data;
};

// A window of the sensor's whole field of view, in fractions of its width and height.
struct ViewWindow {
  double left = 0.0;
  double top = 0.0;
  double width = 1.0;
  double height = 1.0;
};

}  // namespace simcam

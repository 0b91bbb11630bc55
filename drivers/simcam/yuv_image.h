// A planar YUV 4:2:0 picture in one owned block: the working format of the simulated sensor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace simcam {

// Gives a PixelBuffer's block back: unmaps mapped pages, deletes heap memory.
struct PixelBlockFree {
  size_t mappedBytes = 0;  // 0: from the heap
  void operator()(uint8_t* p) const {
    if (mappedBytes != 0) {
      munmap(p, mappedBytes);
    } else {
      delete[] p;
    }
  }
};

// Pixel memory that is always written whole before it is read: sized without clearing, kept while
// the size stays the same, given back by release(). Capture-size blocks are mapped pages of their
// own, so that releasing one returns it to the system at once instead of leaving it in the heap
// of the thread that freed it.
class PixelBuffer {
 public:
  void resize(size_t bytes) {
    if (bytes == m_size) {
      return;
    }
    release();
    if (bytes == 0) {
      return;
    }
    if (bytes >= kMappedBytes) {
      void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (pages == MAP_FAILED) {
        throw std::bad_alloc();
      }
      // Written whole at once: asked for in large pages and made present in one call, instead of
      // a fault per small page on the first write. Either may be refused; the writes then fault.
      (void)madvise(pages, bytes, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
      (void)madvise(pages, bytes, MADV_POPULATE_WRITE);
#endif
      m_data = Block(static_cast<uint8_t*>(pages), Free{bytes});
    } else {
      m_data = Block(std::make_unique_for_overwrite<uint8_t[]>(bytes).release(), Free{0});
    }
    m_size = bytes;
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
  static constexpr size_t kMappedBytes = 256 * 1024;
  using Free = PixelBlockFree;
  using Block = std::unique_ptr<uint8_t[], Free>;
  Block m_data;
  size_t m_size = 0;
};

// A rectangle of pixels, [x0, x1) x [y0, y1); the areas the preview redraws have even edges, so
// that they cut the chroma planes at whole samples.
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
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

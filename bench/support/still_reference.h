// The reference a shot is held to: the same work with libyuv and libjpeg-turbo alone. A folder
// without a CMakeLists.txt, so bench/ does not take it for a benchmark.
#pragma once

#include <fcntl.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/scale.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "camera/exif_writer.h"

namespace bench_support {

// The reference: what the shot must do at least, with the libraries alone and their objects made
// once. The input is a picture (given as a JPEG) as the driver hands out frames (luma, then V/U).
class StillReference {
 public:
  // Decodes the picture once and turns it into m_frame, the input every Run starts from, then
  // sizes the buffers that Run reuses, so neither the decoding nor these allocations count in a
  // run. Only a 4:2:0 JPEG is taken; with another sampling or a failed decode m_ok stays false, so
  // ask ok() before Run.
  StillReference(const std::vector<unsigned char>& jpeg, int quality, bool thumbnail, std::filesystem::path folder)
      : m_quality(quality), m_thumbnail(thumbnail), m_folder(std::move(folder)) {
    tjhandle decoder = tjInitDecompress();
    int sampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &m_width, &m_height, &sampling, &colorspace) == 0 &&
        sampling == TJSAMP_420) {
      // 4:2:0 has a full luma plane and two chroma planes of a quarter each: 640 x 480 gives
      // 307200 + 2 x 76800 = 460800 bytes. The resize must come before Y(), U() and V() are taken,
      // as they point into this vector.
      m_planar.resize(static_cast<size_t>(m_width) * m_height * 3 / 2);
      unsigned char* planes[3] = {Y(), U(), V()};
      if (tjDecompressToYUVPlanes(decoder, jpeg.data(), jpeg.size(), planes, m_width, nullptr, m_height, 0) == 0) {
        m_frame.resize(m_planar.size());
        // NV21 keeps V/U pairs in one plane after the luma, so that plane has a stride of m_width,
        // while the planar chroma rows are m_width / 2 bytes long.
        libyuv::I420ToNV21(Y(), m_width, U(), m_width / 2, V(), m_width / 2, m_frame.data(), m_width,
                           m_frame.data() + Luma(), m_width, m_width, m_height);
        m_ok = true;
      }
    }
    tjDestroy(decoder);
    m_encoder = tjInitCompress();
    m_stream.resize(tjBufSize(m_width, m_height, TJSAMP_420));
    m_thumb.resize(static_cast<size_t>(160) * 120 * 3 / 2);
    m_thumbStream.resize(tjBufSize(160, 120, TJSAMP_420));
    // Room for the largest result: the whole stream, the longest EXIF segment and the two-byte
    // start marker.
    m_file.resize(m_stream.size() + EXIF_SEGMENT_MAX_BYTES + 2);
  }
  ~StillReference() { tjDestroy(m_encoder); }
  StillReference(const StillReference&) = delete;
  StillReference& operator=(const StillReference&) = delete;

  bool ok() const { return m_ok && m_encoder != nullptr; }

  // Does the work of one shot: back to planar, optional 160 x 120 thumbnail, JPEG compression,
  // EXIF, and a synced file put in place by a rename. True only when the rename succeeded; a
  // failed compression or open returns early.
  bool Run() {
    libyuv::NV21ToI420(m_frame.data(), m_width, m_frame.data() + Luma(), m_width, Y(), m_width, U(), m_width / 2,
                       V(), m_width / 2, m_width, m_height);
    ExifData data;
    data.strMake = u"TARSK";
    data.strModel = u"Simulated camera";
    data.nPixelXDimension = m_width;
    data.nPixelYDimension = m_height;
    if (m_thumbnail) {
      const size_t luma = static_cast<size_t>(160) * 120;
      libyuv::I420Scale(Y(), m_width, U(), m_width / 2, V(), m_width / 2, m_width, m_height, m_thumb.data(), 160,
                        m_thumb.data() + luma, 80, m_thumb.data() + luma * 5 / 4, 80, 160, 120,
                        libyuv::kFilterBilinear);
      const unsigned char* planes[3] = {m_thumb.data(), m_thumb.data() + luma, m_thumb.data() + luma * 5 / 4};
      unsigned char* out = m_thumbStream.data();
      unsigned long bytes = static_cast<unsigned long>(m_thumbStream.size());
      // bytes goes in as the capacity and comes back as the compressed length. TJFLAG_NOREALLOC
      // makes the codec write into the vector's memory instead of allocating a buffer of its own.
      if (tjCompressFromYUVPlanes(m_encoder, planes, 160, nullptr, 120, TJSAMP_420, &out, &bytes, 75,
                                  TJFLAG_NOREALLOC) != 0)
        return false;
      // The thumbnail has its own stream buffer because the main picture is compressed before
      // WriteExifData reads this pointer.
      data.pThumbnail = m_thumbStream.data();
      data.nThumbnailBytes = static_cast<DWORD>(bytes);
    }
    const unsigned char* planes[3] = {Y(), U(), V()};
    unsigned char* out = m_stream.data();
    unsigned long bytes = static_cast<unsigned long>(m_stream.size());
    if (tjCompressFromYUVPlanes(m_encoder, planes, m_width, nullptr, m_height, TJSAMP_420, &out, &bytes, m_quality,
                                TJFLAG_NOREALLOC) != 0)
      return false;
    m_file[0] = 0xFF;
    m_file[1] = 0xD8;
    const size_t segment = WriteExifData(data, std::span<uint8_t>(m_file).subspan(2));
    // The codec's JFIF segment stays: copying the stream is the work that counts.
    std::copy_n(m_stream.begin() + 2, bytes - 2, m_file.begin() + 2 + static_cast<std::ptrdiff_t>(segment));
    // The copy skipped the stream's own two-byte start marker, as one is already at the front.
    // With a segment of 5000 and a stream of 200000 bytes the file has 2 + 5000 + 200000 - 2 =
    // 205000.
    const size_t fileBytes = 2 + segment + bytes - 2;
    const std::filesystem::path temp = m_folder / "reference.jpg.tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = write(fd, m_file.data(), fileBytes) == static_cast<ssize_t>(fileBytes) && fsync(fd) == 0;
    // Closed in a statement of its own, so that the descriptor is released even when the write or
    // the sync failed.
    const bool closed = close(fd) == 0;
    const std::filesystem::path path = m_folder / "reference.jpg";
    const bool renamed = written && closed && std::rename(temp.c_str(), path.c_str()) == 0;
    std::error_code ec;
    // Both names are removed whatever happened, so each run creates its file anew; ec absorbs the
    // error for a name that does not exist.
    std::filesystem::remove(path, ec);
    std::filesystem::remove(temp, ec);
    return renamed;
  }

 private:
  size_t Luma() const { return static_cast<size_t>(m_width) * m_height; }
  unsigned char* Y() { return m_planar.data(); }
  unsigned char* U() { return m_planar.data() + Luma(); }
  // V follows the quarter-size U plane: for 640 x 480 it starts at 307200 * 5 / 4 = 384000.
  unsigned char* V() { return m_planar.data() + Luma() * 5 / 4; }

  int m_width = 0;
  int m_height = 0;
  int m_quality = 85;
  bool m_thumbnail = false;
  std::filesystem::path m_folder;
  bool m_ok = false;
  tjhandle m_encoder = nullptr;
  std::vector<unsigned char> m_frame;
  // Holds the decoded picture at first; every Run then overwrites it from m_frame.
  std::vector<unsigned char> m_planar;
  std::vector<unsigned char> m_thumb;
  std::vector<unsigned char> m_thumbStream;
  std::vector<unsigned char> m_stream;
  std::vector<unsigned char> m_file;
};

}  // namespace bench_support

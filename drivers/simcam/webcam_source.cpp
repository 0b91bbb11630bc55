// A video capture device of the host (a webcam, "v4l2:/dev/videoN") as the sensor's picture,
// read through libavdevice. A thread of its own waits for the device's frames, so the driver
// thread never blocks on the camera; each render shows the latest frame.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "drivers/simcam/frame_source.h"
#include "drivers/simcam/host_link.h"
#include "drivers/simcam/video_library.h"

extern "C" {
#include <libavformat/version_major.h>
}

namespace simcam {
namespace {

constexpr int kMaxWebcamSide = 4096;

// The functions only a device input needs, beyond those of the video library. libavdevice's
// headers are not part of the build: its major version follows libavformat's.
struct DeviceLibrary {
  void (*avdevice_register_all)();
  decltype(&::av_find_input_format) av_find_input_format;
  decltype(&::avformat_alloc_context) avformat_alloc_context;
};

struct LoadedDevice {
  DeviceLibrary library{};
  std::string error;
  bool ok = false;
};

LoadedDevice loadDevice() {
  LoadedDevice out;
  const std::string major = std::to_string(LIBAVFORMAT_VERSION_MAJOR);
  for (const std::string& name : {"libavdevice.so." + major, "libavformat.so." + major}) {
    if (dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD) == nullptr &&
        dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
      const char* reason = dlerror();
      out.error = name + " cannot be loaded (" + (reason ? reason : "unknown reason") + ")";
      return out;
    }
  }
  // Both stay loaded for the life of the process; a second dlopen finds the same handle.
  void* avdevice = dlopen(("libavdevice.so." + major).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  void* avformat = dlopen(("libavformat.so." + major).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  DeviceLibrary& l = out.library;
  l.avdevice_register_all = reinterpret_cast<void (*)()>(dlsym(avdevice, "avdevice_register_all"));
  l.av_find_input_format = reinterpret_cast<decltype(l.av_find_input_format)>(dlsym(avformat, "av_find_input_format"));
  l.avformat_alloc_context =
      reinterpret_cast<decltype(l.avformat_alloc_context)>(dlsym(avformat, "avformat_alloc_context"));
  if (!l.avdevice_register_all || !l.av_find_input_format || !l.avformat_alloc_context) {
    out.error = "libavdevice.so." + major + " lacks the device functions";
    return out;
  }
  l.avdevice_register_all();
  out.ok = true;
  return out;
}

// Loads on the first call (any thread); null with the reason when the library is missing.
const DeviceLibrary* deviceLibrary(std::string* error) {
  static const LoadedDevice loaded = loadDevice();
  if (!loaded.ok) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

class WebcamSource final : public FrameSource {
 public:
  WebcamSource(const VideoLibrary& av, std::string device) : m_av(av), m_device(std::move(device)) {}
  ~WebcamSource() override {
    m_stop = true;  // the format context's interrupt callback ends a read that waits for the device
    if (m_thread.joinable()) m_thread.join();
    m_av.sws_freeContext(m_sws);
    m_av.av_frame_free(&m_frame);
    m_av.av_packet_free(&m_packet);
    m_av.avcodec_free_context(&m_codec);
    m_av.avformat_close_input(&m_format);
  }
  WebcamSource(const WebcamSource&) = delete;
  WebcamSource& operator=(const WebcamSource&) = delete;

  bool open(const DeviceLibrary& dev, std::string* reason) {
    const AVInputFormat* input = dev.av_find_input_format("video4linux2");
    if (input == nullptr) {
      *reason = "libavdevice has no video4linux2 input";
      return false;
    }
    m_format = dev.avformat_alloc_context();
    if (m_format == nullptr) {
      *reason = "out of memory";
      return false;
    }
    m_format->interrupt_callback.callback = [](void* self) -> int {
      return static_cast<WebcamSource*>(self)->m_stop.load() ? 1 : 0;
    };
    m_format->interrupt_callback.opaque = this;
    if (m_av.avformat_open_input(&m_format, m_device.c_str(), input, nullptr) < 0) {
      *reason = "the device does not open as a video capture device";
      return false;
    }
    const AVCodec* decoder = nullptr;
    m_stream = m_av.av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    const AVCodecParameters* par = m_stream >= 0 ? m_format->streams[m_stream]->codecpar : nullptr;
    if (par == nullptr || decoder == nullptr || par->width < 2 || par->height < 2 || par->width > kMaxWebcamSide ||
        par->height > kMaxWebcamSide) {
      *reason = "the device offers no usable video stream";
      return false;
    }
    m_codec = m_av.avcodec_alloc_context3(decoder);
    m_frame = m_av.av_frame_alloc();
    m_packet = m_av.av_packet_alloc();
    if (m_codec == nullptr || m_frame == nullptr || m_packet == nullptr ||
        m_av.avcodec_parameters_to_context(m_codec, par) < 0 || m_av.avcodec_open2(m_codec, decoder, nullptr) < 0) {
      *reason = "the device's video cannot be decoded";
      return false;
    }
    // Black until the first frame.
    m_latest.resize(par->width & ~1, par->height & ~1);
    std::memset(m_latest.y(), 0, static_cast<size_t>(m_latest.width()) * m_latest.height());
    std::memset(m_latest.u(), 128, m_latest.bytes() - static_cast<size_t>(m_latest.width()) * m_latest.height());
    m_thread = std::thread([this] {
      pthread_setname_np(pthread_self(), "simcam webcam");
      readFrames();
    });
    return true;
  }

  void render(uint32_t, const ViewWindow& view, YuvImage& out) override {
    std::lock_guard lock(m_mutex);
    scaleWindow(m_latest, view, out);
  }

  std::string describe() const override { return m_device + " (webcam)"; }

 private:
  void readFrames() {
    while (!m_stop) {
      if (m_av.av_read_frame(m_format, m_packet) < 0) {
        if (!m_stop) hostTrace("[SimCam] %s: the webcam stopped delivering frames", m_device.c_str());
        return;
      }
      if (m_packet->stream_index == m_stream && m_av.avcodec_send_packet(m_codec, m_packet) == 0) {
        while (m_av.avcodec_receive_frame(m_codec, m_frame) == 0) {
          convert();
          m_av.av_frame_unref(m_frame);
        }
      }
      m_av.av_packet_unref(m_packet);
    }
  }

  // The frame into a back picture, then swapped in, so a render never waits for a conversion.
  void convert() {
    const int w = m_frame->width & ~1;
    const int h = m_frame->height & ~1;
    if (w < 2 || h < 2 || w > kMaxWebcamSide || h > kMaxWebcamSide) return;
    if (m_back.width() != w || m_back.height() != h) m_back.resize(w, h);
    m_sws = m_av.sws_getCachedContext(m_sws, m_frame->width, m_frame->height,
                                      static_cast<AVPixelFormat>(m_frame->format), w, h, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_sws == nullptr) return;
    // The sensor's frames are full-range (JPEG) YUV.
    const int* coefficients = m_av.sws_getCoefficients(SWS_CS_DEFAULT);
    m_av.sws_setColorspaceDetails(m_sws, coefficients, m_frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                                  coefficients, 1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {m_back.y(), m_back.u(), m_back.v(), nullptr};
    int strides[4] = {w, w / 2, w / 2, 0};
    m_av.sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides);
    std::lock_guard lock(m_mutex);
    std::swap(m_latest, m_back);
  }

  const VideoLibrary& m_av;
  const std::string m_device;
  std::atomic<bool> m_stop{false};
  // The reader thread's, once it runs:
  AVFormatContext* m_format = nullptr;
  AVCodecContext* m_codec = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwsContext* m_sws = nullptr;
  int m_stream = -1;
  YuvImage m_back;
  std::mutex m_mutex;
  YuvImage m_latest;  // guarded by m_mutex
  std::thread m_thread;
};

// Said in the trace and on the terminal: a user who named a webcam wants to know why it is not seen.
void refuse(const std::string& device, const std::string& reason) {
  hostTrace("[SimCam] camera source v4l2:%s: %s, using the scene", device.c_str(), reason.c_str());
  std::fprintf(stderr, "camera: webcam %s: %s; the camera shows the built-in scene\n", device.c_str(), reason.c_str());
}

}  // namespace

std::unique_ptr<FrameSource> makeWebcamSource(const std::string& device) {
  std::error_code ec;
  if (!std::filesystem::exists(device, ec)) {
    refuse(device, "no such video device");
    return nullptr;
  }
  std::string error;
  const VideoLibrary* av = videoLibrary(&error);
  const DeviceLibrary* dev = av ? deviceLibrary(&error) : nullptr;
  if (dev == nullptr) {
    refuse(device, error);
    return nullptr;
  }
  auto source = std::make_unique<WebcamSource>(*av, device);
  if (!source->open(*dev, &error)) {
    refuse(device, error);
    return nullptr;
  }
  return source;
}

}  // namespace simcam

// Loading the video libraries by their sonames and binding the functions the video source uses.
#include "drivers/simcam/video_library.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
#include <libswscale/version_major.h>
}

#include <iterator>
#include <type_traits>

namespace simcam {
namespace {

// The sonames of the major versions the driver is built against: another major version may have
// another ABI.
std::string soname(const char* name, int major) {
  // With name "avutil" and a major of N the result is libavutil.so.N.
  return std::string("lib") + name + ".so." + std::to_string(major);
}

// What the one load came to. ok is set only when all four libraries opened and every function was
// bound; otherwise error says why and library must not be used, since some or all of its pointers
// are null.
struct Loaded {
  VideoLibrary library{};
  std::string error;
  bool ok = false;
};

// Opens the libraries, then fills the table through bind. The bound pointers are valid only while
// the libraries stay loaded, so the handles of a successful load must not be closed.
Loaded load() {
  Loaded out;
  // Dependencies first, so each library finds the ones below it already loaded.
  const std::string names[] = {soname("avutil", LIBAVUTIL_VERSION_MAJOR), soname("swscale", LIBSWSCALE_VERSION_MAJOR),
                               soname("avcodec", LIBAVCODEC_VERSION_MAJOR),
                               soname("avformat", LIBAVFORMAT_VERSION_MAJOR)};
  void* handles[4] = {};
  for (size_t i = 0; i < std::size(names); ++i) {
    // RTLD_NOW resolves a library's own references here, so an incomplete installation fails at
    // load and not at some later call. RTLD_LOCAL keeps the symbols out of global lookup, which is
    // why each is fetched through its handle.
    handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      // Reading dlerror clears it, so it is read once; it may be null, which must not be appended
      // to a string.
      const char* reason = dlerror();
      out.error = names[i] + " cannot be loaded (" + (reason ? reason : "unknown reason") + ")";
      return out;
    }
  }
  // The indices follow the order of names: 0 avutil, 1 swscale, 2 avcodec, 3 avformat. Reordering
  // that array means changing these too.
  void* const avcodec = handles[2];
  void* const avformat = handles[3];
  void* const swscale = handles[1];
  void* const avutil = handles[0];
  bool missing = false;
  // The cast takes its type from the slot, so the compiler cannot tell when the string names
  // another function: slot and string must be kept the same by hand. A missing symbol leaves its
  // slot null and binding goes on, while error keeps the first name.
  auto bind = [&](auto& slot, void* handle, const char* symbol) {
    void* address = dlsym(handle, symbol);
    if (address == nullptr && !missing) {
      missing = true;
      out.error = std::string("the video libraries have no ") + symbol;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
  };
  VideoLibrary& l = out.library;
  bind(l.avformat_open_input, avformat, "avformat_open_input");
  bind(l.avformat_find_stream_info, avformat, "avformat_find_stream_info");
  bind(l.av_find_best_stream, avformat, "av_find_best_stream");
  bind(l.av_read_frame, avformat, "av_read_frame");
  bind(l.av_seek_frame, avformat, "av_seek_frame");
  bind(l.avformat_close_input, avformat, "avformat_close_input");
  bind(l.avcodec_alloc_context3, avcodec, "avcodec_alloc_context3");
  bind(l.avcodec_parameters_to_context, avcodec, "avcodec_parameters_to_context");
  bind(l.avcodec_open2, avcodec, "avcodec_open2");
  bind(l.avcodec_send_packet, avcodec, "avcodec_send_packet");
  bind(l.avcodec_receive_frame, avcodec, "avcodec_receive_frame");
  bind(l.avcodec_flush_buffers, avcodec, "avcodec_flush_buffers");
  bind(l.avcodec_free_context, avcodec, "avcodec_free_context");
  bind(l.av_packet_alloc, avcodec, "av_packet_alloc");
  bind(l.av_packet_unref, avcodec, "av_packet_unref");
  bind(l.av_packet_free, avcodec, "av_packet_free");
  bind(l.av_frame_alloc, avutil, "av_frame_alloc");
  bind(l.av_frame_unref, avutil, "av_frame_unref");
  bind(l.av_frame_free, avutil, "av_frame_free");
  bind(l.sws_getCachedContext, swscale, "sws_getCachedContext");
  bind(l.sws_getCoefficients, swscale, "sws_getCoefficients");
  bind(l.sws_setColorspaceDetails, swscale, "sws_setColorspaceDetails");
  bind(l.sws_scale, swscale, "sws_scale");
  bind(l.sws_freeContext, swscale, "sws_freeContext");
  bind(l.avcodec_find_encoder, avcodec, "avcodec_find_encoder");
  bind(l.avcodec_send_frame, avcodec, "avcodec_send_frame");
  bind(l.avcodec_receive_packet, avcodec, "avcodec_receive_packet");
  bind(l.avcodec_parameters_from_context, avcodec, "avcodec_parameters_from_context");
  bind(l.av_packet_rescale_ts, avcodec, "av_packet_rescale_ts");
  bind(l.avformat_alloc_output_context2, avformat, "avformat_alloc_output_context2");
  bind(l.avformat_new_stream, avformat, "avformat_new_stream");
  bind(l.avformat_write_header, avformat, "avformat_write_header");
  bind(l.av_interleaved_write_frame, avformat, "av_interleaved_write_frame");
  bind(l.av_write_trailer, avformat, "av_write_trailer");
  bind(l.avformat_free_context, avformat, "avformat_free_context");
  bind(l.avio_alloc_context, avformat, "avio_alloc_context");
  bind(l.avio_context_free, avformat, "avio_context_free");
  bind(l.avio_seek, avformat, "avio_seek");
  bind(l.avio_flush, avformat, "avio_flush");
  bind(l.av_frame_get_buffer, avutil, "av_frame_get_buffer");
  bind(l.av_frame_make_writable, avutil, "av_frame_make_writable");
  bind(l.av_channel_layout_default, avutil, "av_channel_layout_default");
  bind(l.av_malloc, avutil, "av_malloc");
  bind(l.av_freep, avutil, "av_freep");
  bind(l.av_log_set_level, avutil, "av_log_set_level");
  bind(l.av_strerror, avutil, "av_strerror");
  out.ok = !missing;
  // av_log_set_level may itself be the missing function, so it is called only once every slot is
  // known to be bound.
  if (out.ok) {
    // The libraries' own notes (a codec clipping coefficients) would go to the program's stderr;
    // real failures come back as results and are traced where they happen.
    l.av_log_set_level(AV_LOG_ERROR);
  }
  return out;
}

}  // namespace

const VideoLibrary* videoLibrary(std::string* error) {
  // Initialised once even when several threads arrive together. A failure is kept as well: a
  // library installed later is found only by a new process.
  static const Loaded loaded = load();
  if (!loaded.ok) {
    if (error != nullptr) {
      *error = loaded.error;
    }
    return nullptr;
  }
  // Points into the static, so callers may hold the table by reference, as VideoSource does.
  return &loaded.library;
}

}  // namespace simcam

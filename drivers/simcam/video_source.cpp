// Frames from a video file through libavformat / libavcodec, played at the file's own pace, looping.
#include <cstring>

#include "drivers/simcam/frame_source.h"
#include "drivers/simcam/host_link.h"
#include "drivers/simcam/video_library.h"

namespace simcam {
namespace {

// Checked twice: in open against the size the file announces, and in takeFrame against each
// decoded picture, whose size may differ.
constexpr int kMaxVideoSide = 4096;
// Decoding to catch up is bounded per frame so a slow file cannot stall the driver thread.
constexpr int kMaxDecodesPerRender = 60;

// Holds one decoded picture and its time in the file. render decodes forward until that time
// reaches the one asked for, then scales the picture into the view. open must have succeeded
// before render is called.
class VideoSource final : public FrameSource {
 public:
  explicit VideoSource(const VideoLibrary& av) : m_av(av) {}
  // Also runs after an open that failed halfway: each of these calls accepts a pointer that is
  // still null.
  ~VideoSource() override {
    m_av.sws_freeContext(m_sws);
    m_av.av_frame_free(&m_frame);
    m_av.av_packet_free(&m_packet);
    m_av.avcodec_free_context(&m_codec);
    m_av.avformat_close_input(&m_format);
  }

  bool open(const std::string& path) {
    m_path = path;
    if (m_av.avformat_open_input(&m_format, path.c_str(), nullptr, nullptr) < 0) {
      hostTrace("[SimCam] %s: not a readable video file", path.c_str());
      return false;
    }
    if (m_av.avformat_find_stream_info(m_format, nullptr) < 0) {
      hostTrace("[SimCam] %s: no stream information", path.c_str());
      return false;
    }
    const AVCodec* decoder = nullptr;
    m_stream = m_av.av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || decoder == nullptr) {
      hostTrace("[SimCam] %s: no video stream", path.c_str());
      return false;
    }
    const AVCodecParameters* par = m_format->streams[m_stream]->codecpar;
    if (par->width < 2 || par->height < 2 || par->width > kMaxVideoSide || par->height > kMaxVideoSide) {
      hostTrace("[SimCam] %s: video of %dx%d refused", path.c_str(), par->width, par->height);
      return false;
    }
    m_codec = m_av.avcodec_alloc_context3(decoder);
    m_frame = m_av.av_frame_alloc();
    m_packet = m_av.av_packet_alloc();
    if (m_codec == nullptr || m_frame == nullptr || m_packet == nullptr ||
        m_av.avcodec_parameters_to_context(m_codec, par) < 0 || m_av.avcodec_open2(m_codec, decoder, nullptr) < 0) {
      hostTrace("[SimCam] %s: the video decoder cannot be opened", path.c_str());
      return false;
    }
    m_timeBase = av_q2d(m_format->streams[m_stream]->time_base);
    // Decoding the first picture here proves that the decoder works and gives render something to
    // show before its clock moves.
    if (!decodeNext()) {
      hostTrace("[SimCam] %s: no frame can be decoded", path.c_str());
      return false;
    }
    return true;
  }

  void render(uint32_t timeMs, const ViewWindow& view, YuvImage& out) override {
    // Seconds into the current pass through the file.
    const double target = timeMs / 1000.0 - m_loopStart;
    // Stops at the first picture not earlier than target: with pictures 0.04 s apart and a target
    // of 0.1, it decodes up to the one at 0.12. When the picture held is late enough, nothing is
    // decoded and it is shown again. At 30 pictures a second the limit covers two seconds of file;
    // a longer gap is closed over the following calls.
    for (int i = 0; i < kMaxDecodesPerRender && m_currentTime < target; ++i) {
      if (!decodeNext()) {
        // End of file: start over, and count the file's length into the loop offset.
        m_loopStart += m_currentTime + m_frameDuration;
        rewind();
        break;
      }
    }
    scaleWindow(m_picture, view, out);
  }

  std::string describe() const override { return m_path + " (video)"; }

 private:
  void rewind() {
    m_av.av_seek_frame(m_format, m_stream, 0, AVSEEK_FLAG_BACKWARD);
    // A drained decoder takes no more packets until it is flushed.
    m_av.avcodec_flush_buffers(m_codec);
    m_firstPts = AV_NOPTS_VALUE;
    m_currentTime = 0;
    // If nothing decodes, m_picture keeps the picture of the pass before.
    decodeNext();
  }

  // Decodes the next picture into m_picture; false at the end of the file or on an error.
  bool decodeNext() {
    while (true) {
      // Ask for a picture before feeding a packet: one packet may yield none or several, and the
      // decoder accepts input again once it answers EAGAIN.
      int rc = m_av.avcodec_receive_frame(m_codec, m_frame);
      if (rc == 0) {
        takeFrame();
        m_av.av_frame_unref(m_frame);
        return true;
      }
      if (rc != AVERROR(EAGAIN)) {
        return false;
      }
      rc = m_av.av_read_frame(m_format, m_packet);
      if (rc < 0) {
        m_av.avcodec_send_packet(m_codec, nullptr);  // drain what the decoder still holds
        rc = m_av.avcodec_receive_frame(m_codec, m_frame);
        // Only the first of the drained pictures is taken here; later calls get the rest from the
        // receive at the top of the loop, until it reports the end.
        if (rc == 0) {
          takeFrame();
          m_av.av_frame_unref(m_frame);
          return true;
        }
        return false;
      }
      if (m_packet->stream_index == m_stream) {
        m_av.avcodec_send_packet(m_codec, m_packet);
      }
      // The packet must be released whichever stream it belongs to, as av_read_frame fills it
      // anew.
      m_av.av_packet_unref(m_packet);
    }
  }

  // Moves the clock to the decoded picture, then converts it into m_picture. The clock comes
  // first, so a picture that cannot be converted still advances time and the previous one stays on
  // show.
  void takeFrame() {
    int64_t pts = m_frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE) {
      if (m_firstPts == AV_NOPTS_VALUE) {
        m_firstPts = pts;
      }
      // Times count from the pass's first timestamp: in a time base of 1/90000, a first pts of
      // 9000 and a later one of 12600 give 0.04 s.
      const double t = (pts - m_firstPts) * m_timeBase;
      if (t > m_currentTime) {
        m_frameDuration = t - m_currentTime;
      }
      m_currentTime = t;
    } else {
      m_currentTime += m_frameDuration;
    }
    // 4:2:0 chroma needs even sides. The whole picture is scaled to the rounded size, not cropped:
    // 641 columns become 640.
    const int w = m_frame->width & ~1;
    const int h = m_frame->height & ~1;
    if (w < 2 || h < 2 || w > kMaxVideoSide || h > kMaxVideoSide) {
      return;
    }
    if (m_picture.width() != w || m_picture.height() != h) {
      m_picture.resize(w, h);
    }
    // Returns the same context while sizes and format are unchanged; otherwise it frees the old
    // one, so m_sws must take the result.
    m_sws = m_av.sws_getCachedContext(m_sws, m_frame->width, m_frame->height,
                                 static_cast<AVPixelFormat>(m_frame->format), w, h, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_sws == nullptr) {
      return;
    }
    // The sensor's frames are full-range (JPEG) YUV, whatever range the file uses.
    const int* coefficients = m_av.sws_getCoefficients(SWS_CS_DEFAULT);
    // Both sides use the same coefficients, so only the range is converted. Brightness 0 and 1 <<
    // 16, which is 1.0 in 16.16 fixed point, for contrast and saturation leave the picture
    // otherwise alone.
    m_av.sws_setColorspaceDetails(m_sws, coefficients, m_frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                             coefficients, 1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {m_picture.y(), m_picture.u(), m_picture.v(), nullptr};
    int strides[4] = {w, w / 2, w / 2, 0};
    m_av.sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides);
  }

  const VideoLibrary& m_av;
  std::string m_path;
  AVFormatContext* m_format = nullptr;
  AVCodecContext* m_codec = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwsContext* m_sws = nullptr;
  int m_stream = -1;
  double m_timeBase = 0;
  int64_t m_firstPts = AV_NOPTS_VALUE;
  double m_currentTime = 0;  // seconds of the picture held, from the file's start
  // Assumed until two timestamps give a real gap; also the step for pictures without a timestamp.
  double m_frameDuration = 1 / 30.0;
  double m_loopStart = 0;  // source time at which the current pass through the file began
  YuvImage m_picture;
};

}  // namespace

std::unique_ptr<FrameSource> makeVideoSource(const std::string& path) {
  std::string error;
  const VideoLibrary* av = videoLibrary(&error);
  if (av == nullptr) {
    hostTrace("[SimCam] %s: video files cannot be played: %s", path.c_str(), error.c_str());
    return nullptr;
  }
  auto source = std::make_unique<VideoSource>(*av);
  // On failure the source is destroyed here, releasing whatever open had acquired; open has
  // already traced the reason.
  if (!source->open(path)) {
    return nullptr;
  }
  return source;
}

}  // namespace simcam

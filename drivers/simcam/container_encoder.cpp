// Encoding and muxing a recording with the video libraries into the program's positioned pieces.
#include "drivers/simcam/container_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "drivers/simcam/host_link.h"
#include "drivers/simcam/video_library.h"

namespace simcam {
namespace {

// Pieces are at most this long: the program's positioned writer takes up to 153600 bytes a piece.
constexpr int kIoBufferBytes = 32 * 1024;
// Taken out of the recording's total bit rate, so that video and sound together keep to it. It is
// also the sound share in nextFrameBytes(): 12000 / 8 = 1500 bytes per second.
constexpr int64_t kSoundBitRate = 12000;
// Per sample the trailer's tables grow by a few words; the rest of it is small and fixed.
constexpr uint64_t kTrailerBytes = 2048;
constexpr uint64_t kTrailerBytesPerPacket = 32;
// Appended bytes are held back until at least this many can go out as one piece. The tail that
// finish() sends may be shorter.
constexpr size_t kMinPiece = 8;
// The muxer writes back only into its header (the media box's size), well inside this.
constexpr size_t kHeadBytes = 4096;
// The picture sizes H.263 codes (sub-QCIF to 16CIF).
constexpr std::array<std::array<int, 2>, 5> kH263Sizes = {
    {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}}};

// The sensor's full-range YUV into the video range the codecs expect.
struct RangeTables {
  // Maps 0..255 to 16..235: 0 gives 16, and 255 gives 16 + (55845 + 127) / 255 = 235.
  std::array<uint8_t, 256> luma{};
  // Maps 0..255 to 16..240. Neutral 128 stays neutral: 16 + (28672 + 127) / 255 = 16 + 112 = 128,
  // so grey picks up no tint.
  std::array<uint8_t, 256> chroma{};
  RangeTables() {
    for (int i = 0; i < 256; ++i) {
      luma[static_cast<size_t>(i)] = static_cast<uint8_t>(16 + (i * 219 + 127) / 255);
      chroma[static_cast<size_t>(i)] = static_cast<uint8_t>(16 + (i * 224 + 127) / 255);
    }
  }
};

const RangeTables& rangeTables() {
  static const RangeTables tables;
  return tables;
}

// Copies width x height samples through the table, row by row, because the encoder's frame may pad
// its rows and so have a stride larger than the width. Both planes must hold at least that area.
void copyPlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height,
               const std::array<uint8_t, 256>& table) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
    for (int x = 0; x < width; ++x) {
      d[x] = table[s[x]];
    }
  }
}

}  // namespace

// Chooses the video codec once, before setUp() reads it. H.263 is taken for a 3gp recording whose
// size is in the table, and MPEG-4 otherwise: 176x144 in 3gp gives H.263, while 320x240 in 3gp or
// 176x144 in 3g2 gives MPEG-4.
ContainerEncoder::ContainerEncoder(const VideoLibrary& av, const RecordSettings& settings, RecordSink& sink)
    : m_av(av), m_settings(settings), m_sink(sink) {
  if (settings.container == Container::k3gp) {
    m_h263 = std::any_of(kH263Sizes.begin(), kH263Sizes.end(),
                         [&](const auto& s) { return s[0] == settings.width && s[1] == settings.height; });
  }
}

// Returns null, with the reason traced, when the libraries or a part of the set-up fail; the
// destructor then frees whatever setUp() had already made. The encoder lives on the heap and must
// stay at its address, since the I/O context keeps a pointer to it for its callbacks.
std::unique_ptr<ContainerEncoder> ContainerEncoder::open(const RecordSettings& settings, RecordSink& sink) {
  std::string error;
  const VideoLibrary* av = videoLibrary(&error);
  if (av == nullptr) {
    hostTrace("[SimCam] recording %s: the video libraries cannot be used: %s", containerName(settings.container),
              error.c_str());
    return nullptr;
  }
  std::unique_ptr<ContainerEncoder> encoder(new ContainerEncoder(*av, settings, sink));
  if (!encoder->setUp(error)) {
    hostTrace("[SimCam] recording %s: %s", containerName(settings.container), error.c_str());
    return nullptr;
  }
  hostTrace("[SimCam] recording %s: %s video at %u bits per second%s", containerName(settings.container),
            encoder->videoCodecName(), settings.bitRate, encoder->m_sound ? ", AAC sound" : "");
  return encoder;
}

// Also runs after a partial setUp(), so members may still be null. The streams belong to the
// format context and go with it. Nothing is flushed here: without finish(), bytes still buffered
// are dropped.
ContainerEncoder::~ContainerEncoder() {
  m_av.av_packet_free(&m_packet);
  m_av.av_frame_free(&m_picture);
  m_av.av_frame_free(&m_soundFrame);
  m_av.avcodec_free_context(&m_video);
  m_av.avcodec_free_context(&m_sound);
  if (m_format != nullptr) {
    // The I/O context is owned by this class and freed below, so the format context lets go of it
    // first.
    m_format->pb = nullptr;
    m_av.avformat_free_context(m_format);
  }
  if (m_io != nullptr) {
    // The context may have replaced the buffer it was given; its own is freed here.
    m_av.av_freep(&m_io->buffer);
    m_av.avio_context_free(&m_io);
  }
}

const char* ContainerEncoder::videoCodecName() const {
  return m_h263 ? "h263" : "mpeg4";
}

const char* ContainerEncoder::muxerName() const {
  switch (m_settings.container) {
    case Container::k3gp:
      return "3gp";
    case Container::k3g2:
      return "3g2";
    default:
      return "mp4";
  }
}

std::string ContainerEncoder::errorText(int code) const {
  char text[128] = {};
  m_av.av_strerror(code, text, sizeof text);
  return text;
}

// Builds the muxer, its I/O and the encoders, but writes nothing yet. On false, error holds the
// reason and the members made so far are left to the destructor.
bool ContainerEncoder::setUp(std::string& error) {
  int rc = m_av.avformat_alloc_output_context2(&m_format, nullptr, muxerName(), nullptr);
  if (rc < 0 || m_format == nullptr) {
    error = std::string("no ") + muxerName() + " muxer: " + errorText(rc);
    return false;
  }
  auto* buffer = static_cast<unsigned char*>(m_av.av_malloc(kIoBufferBytes));
  if (buffer == nullptr) {
    error = "out of memory";
    return false;
  }
  // Write-only I/O: the muxer's output comes back through writePiece() and its seeks through
  // seekTo(), with this object as their opaque pointer. On success the context takes over the
  // buffer; on failure it is still ours and is freed below.
  m_io = m_av.avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, writePiece, seekTo);
  if (m_io == nullptr) {
    void* owned = buffer;
    m_av.av_freep(&owned);
    error = "out of memory";
    return false;
  }
  m_format->pb = m_io;
  m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Each packet goes to the program as it is muxed, so the callbacks keep the frames' pace.
  m_format->flush_packets = 1;
  // Such a container stores the codec's set-up data in its own header instead of in the stream.
  // The encoder must be told before it is opened, as it produces that data while opening.
  const bool globalHeader = (m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  const AVCodec* videoCodec = m_av.avcodec_find_encoder(m_h263 ? AV_CODEC_ID_H263 : AV_CODEC_ID_MPEG4);
  if (videoCodec == nullptr) {
    error = std::string("no ") + videoCodecName() + " encoder";
    return false;
  }
  m_video = m_av.avcodec_alloc_context3(videoCodec);
  m_videoStream = m_av.avformat_new_stream(m_format, nullptr);
  m_picture = m_av.av_frame_alloc();
  m_packet = m_av.av_packet_alloc();
  if (m_video == nullptr || m_videoStream == nullptr || m_picture == nullptr || m_packet == nullptr) {
    error = "out of memory";
    return false;
  }
  const bool sound = m_settings.sound;
  // Video gets what the sound leaves, but at least 8000: a total of 64000 with sound leaves 52000,
  // and 15000 would leave 3000 and is raised to 8000. The subtraction is done in signed 64 bits,
  // so a total below the sound's share goes negative instead of wrapping.
  const int64_t videoBits = std::max<int64_t>(8000, m_settings.bitRate - (sound ? kSoundBitRate : 0));
  m_video->width = m_settings.width;
  m_video->height = m_settings.height;
  m_video->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one slot of the frame grid, which lets addFrame() use the slot number directly as
  // the timestamp.
  m_video->time_base = AVRational{1, m_settings.frameRate};
  m_video->framerate = AVRational{m_settings.frameRate, 1};
  m_video->bit_rate = videoBits;
  m_video->gop_size = m_settings.frameRate;
  // Without B-frames, packets leave the encoder in display order and no frame waits for a later
  // one.
  m_video->max_b_frames = 0;
  m_video->color_range = AVCOL_RANGE_MPEG;
  if (globalHeader) {
    m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  rc = m_av.avcodec_open2(m_video, videoCodec, nullptr);
  if (rc < 0) {
    error = std::string("the ") + videoCodecName() + " encoder refuses " + std::to_string(m_settings.width) + "x" +
            std::to_string(m_settings.height) + ": " + errorText(rc);
    return false;
  }
  m_videoStream->time_base = m_video->time_base;
  m_videoStream->avg_frame_rate = m_video->framerate;
  // Copied after the encoder is opened, because opening fills in the set-up data that the
  // container header needs.
  m_av.avcodec_parameters_from_context(m_videoStream->codecpar, m_video);
  m_picture->format = AV_PIX_FMT_YUV420P;
  m_picture->width = m_settings.width;
  m_picture->height = m_settings.height;
  if (m_av.av_frame_get_buffer(m_picture, 0) < 0) {
    error = "out of memory";
    return false;
  }

  if (sound) {
    const AVCodec* soundCodec = m_av.avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (soundCodec == nullptr) {
      error = "no AAC encoder";
      return false;
    }
    m_sound = m_av.avcodec_alloc_context3(soundCodec);
    m_soundStream = m_av.avformat_new_stream(m_format, nullptr);
    m_soundFrame = m_av.av_frame_alloc();
    if (m_sound == nullptr || m_soundStream == nullptr || m_soundFrame == nullptr) {
      error = "out of memory";
      return false;
    }
    m_sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_sound->sample_rate = kRecordSoundRate;
    m_av.av_channel_layout_default(&m_sound->ch_layout, 1);
    m_sound->bit_rate = kSoundBitRate;
    m_sound->time_base = AVRational{1, kRecordSoundRate};
    if (globalHeader) {
      m_sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    rc = m_av.avcodec_open2(m_sound, soundCodec, nullptr);
    if (rc < 0) {
      error = "the AAC encoder refuses 8000 Hz mono: " + errorText(rc);
      return false;
    }
    m_soundStream->time_base = m_sound->time_base;
    m_av.avcodec_parameters_from_context(m_soundStream->codecpar, m_sound);
    m_soundFrame->format = AV_SAMPLE_FMT_FLTP;
    m_soundFrame->sample_rate = kRecordSoundRate;
    // The encoder sets frame_size when it is opened, so the sound frame can be sized and allocated
    // only from here on.
    m_soundFrame->nb_samples = m_sound->frame_size;
    m_av.av_channel_layout_default(&m_soundFrame->ch_layout, 1);
    if (m_av.av_frame_get_buffer(m_soundFrame, 0) < 0) {
      error = "out of memory";
      return false;
    }
  }
  return true;
}

// The I/O context's write callback. It places the bytes at m_position, which seekTo() may have
// moved back, and reports them all as taken. m_end keeps the furthest position reached, so
// rewriting the header does not shrink the file's size.
int ContainerEncoder::writePiece(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<ContainerEncoder*>(opaque);
  if (size <= 0) {
    return 0;
  }
  self->put(data, static_cast<size_t>(size), self->m_position);
  self->m_position += static_cast<uint64_t>(size);
  self->m_end = std::max(self->m_end, self->m_position);
  return size;
}

// Sorts a write into an append, which is gathered in m_pending, or a rewrite of earlier bytes,
// which goes to the sink at once. Bytes in the first 4096 positions are also copied to m_head: a
// write of 100 bytes at 4090 leaves 6 there.
void ContainerEncoder::put(const uint8_t* data, size_t size, uint64_t position) {
  if (position < kHeadBytes) {
    const size_t n = std::min<size_t>(size, kHeadBytes - position);
    if (m_head.size() < position + n) {
      m_head.resize(position + n);
    }
    std::copy_n(data, n, m_head.begin() + static_cast<ptrdiff_t>(position));
  }
  // With bytes pending, only a write that continues them exactly is an append; with none, it is
  // one at or past the delivered end. With 100 bytes delivered, 4 bytes at 100 are held, and 4
  // more at 104 complete a piece of 8 that goes out at 100.
  const bool appends = !m_pending.empty() ? position == m_pendingAt + m_pending.size() : position >= m_delivered;
  if (appends) {
    if (m_pending.empty()) {
      m_pendingAt = position;
    }
    m_pending.insert(m_pending.end(), data, data + size);
    if (m_pending.size() >= kMinPiece) {
      deliverPending();
    }
    return;
  }
  // Positions are 32-bit in the callback; a recording stays far below 4 GiB by its limits.
  if (size < kMinPiece && position + kMinPiece <= std::min<uint64_t>(m_head.size(), m_delivered)) {
    // A short rewrite is widened to 8 bytes from m_head, which already holds the new bytes from
    // the copy above. Rewriting 4 bytes at 40 sends positions 40 to 47, the last four unchanged.
    // The condition keeps the widened piece within bytes that were both remembered and delivered.
    m_sink.deliver(m_head.data() + position, kMinPiece, static_cast<uint32_t>(position));
  } else {
    m_sink.deliver(data, size, static_cast<uint32_t>(position));
  }
}

void ContainerEncoder::deliverPending() {
  if (m_pending.empty()) {
    return;
  }
  m_sink.deliver(m_pending.data(), m_pending.size(), static_cast<uint32_t>(m_pendingAt));
  m_delivered = std::max<uint64_t>(m_delivered, m_pendingAt + m_pending.size());
  m_pending.clear();
}

// Moves the position for the next writePiece() and delivers nothing itself. A size query returns
// the furthest end and leaves the position alone; a negative target or an unknown origin is
// refused with EINVAL.
int64_t ContainerEncoder::seekTo(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<ContainerEncoder*>(opaque);
  int64_t target = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return static_cast<int64_t>(self->m_end);
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = static_cast<int64_t>(self->m_position) + offset;
      break;
    case SEEK_END:
      target = static_cast<int64_t>(self->m_end) + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0) {
    return AVERROR(EINVAL);
  }
  self->m_position = static_cast<uint64_t>(target);
  return target;
}

// Called by addFrame() before the first picture rather than by setUp(), so a recording that gets
// no frame hands nothing to the program. The muxer may change the streams' time bases here, which
// is why encode() rescales timestamps.
bool ContainerEncoder::writeHeader() {
  const int rc = m_av.avformat_write_header(m_format, nullptr);
  if (rc < 0) {
    hostTrace("[SimCam] recording %s: the container header cannot be written: %s", muxerName(),
              errorText(rc).c_str());
    return false;
  }
  m_started = true;
  return true;
}

// Sends one frame and muxes whatever packets come out, which may be none or several. A null frame
// drains the encoder at the end; an end-of-file answer to it means it was drained before and is
// not an error.
bool ContainerEncoder::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  int rc = m_av.avcodec_send_frame(codec, frame);
  if (rc < 0 && !(frame == nullptr && rc == AVERROR_EOF)) {
    hostTrace("[SimCam] recording: the %s encoder refuses a frame: %s", codec->codec->name, errorText(rc).c_str());
    return false;
  }
  for (;;) {
    rc = m_av.avcodec_receive_packet(codec, m_packet);
    // EAGAIN means the encoder wants another frame first, and end of file means the drain is
    // complete.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
      return true;
    }
    if (rc < 0) {
      hostTrace("[SimCam] recording: the %s encoder failed: %s", codec->codec->name, errorText(rc).c_str());
      return false;
    }
    if (stream == m_videoStream) {
      m_largestVideo = std::max(m_largestVideo, static_cast<size_t>(m_packet->size));
    }
    m_packet->stream_index = stream->index;
    // From the codec's ticks to the stream's: with bases of 1/15 and 1/15360, timestamp 3 becomes
    // 3072.
    m_av.av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
    // This call takes over the packet's data and leaves m_packet blank, so it can be reused
    // without being released here.
    rc = m_av.av_interleaved_write_frame(m_format, m_packet);
    if (rc < 0) {
      hostTrace("[SimCam] recording %s: a packet cannot be muxed: %s", muxerName(), errorText(rc).c_str());
      return false;
    }
    ++m_packets;
  }
}

// Slots must rise from call to call. A skipped slot leaves a gap in the timestamps, so the earlier
// picture simply stays longer. Once a step has failed, later calls return false at once.
bool ContainerEncoder::addFrame(const YuvImage& picture, uint32_t slot) {
  if (m_failed || m_finished) {
    return false;
  }
  if (!m_started && !writeHeader()) {
    m_failed = true;
    return false;
  }
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // a buffer of its own before it is overwritten.
  if (m_av.av_frame_make_writable(m_picture) < 0) {
    m_failed = true;
    return false;
  }
  const RangeTables& t = rangeTables();
  const int w = m_settings.width;
  const int h = m_settings.height;
  copyPlane(picture.y(), picture.width(), m_picture->data[0], m_picture->linesize[0], w, h, t.luma);
  copyPlane(picture.u(), picture.chromaWidth(), m_picture->data[1], m_picture->linesize[1], w / 2, h / 2, t.chroma);
  copyPlane(picture.v(), picture.chromaWidth(), m_picture->data[2], m_picture->linesize[2], w / 2, h / 2, t.chroma);
  m_picture->pts = slot;
  if (!encode(m_video, m_videoStream, m_picture)) {
    m_failed = true;
    return false;
  }
  return true;
}

// Sound that arrives before the first picture is dropped, since the header is not written yet.
// Samples are scaled to floats from -1 to just under 1: -32768 gives -1.0 and 16384 gives 0.5. A
// failure here shows in the next addFrame().
void ContainerEncoder::addSound(const int16_t* samples, size_t count) {
  if (m_sound == nullptr || m_failed || m_finished || !m_started) {
    return;
  }
  m_pendingSound.reserve(m_pendingSound.size() + count);
  for (size_t i = 0; i < count; ++i) {
    m_pendingSound.push_back(static_cast<float>(samples[i]) / 32768.0f);
  }
  if (!encodeSoundFrames(false)) {
    m_failed = true;
  }
}

// Encodes whole frames and keeps the remainder for the next call. With a frame size of 1024, 2500
// samples give two frames and leave 452; with last set, those 452 go out as a short third frame.
// Only the final frame may be short, so last is for finish() alone.
bool ContainerEncoder::encodeSoundFrames(bool last) {
  const auto frameSize = static_cast<size_t>(m_sound->frame_size);
  size_t used = 0;
  while (m_pendingSound.size() - used >= frameSize || (last && used < m_pendingSound.size())) {
    const size_t n = std::min(frameSize, m_pendingSound.size() - used);
    if (m_av.av_frame_make_writable(m_soundFrame) < 0) {
      return false;
    }
    m_soundFrame->nb_samples = static_cast<int>(n);
    std::memcpy(m_soundFrame->data[0], m_pendingSound.data() + used, n * sizeof(float));
    // Timestamps count samples, matching the sound time base of one tick per sample.
    m_soundFrame->pts = m_soundPts;
    m_soundPts += static_cast<int64_t>(n);
    used += n;
    if (!encode(m_sound, m_soundStream, m_soundFrame)) {
      return false;
    }
  }
  m_pendingSound.erase(m_pendingSound.begin(), m_pendingSound.begin() + static_cast<ptrdiff_t>(used));
  return true;
}

// Estimates the file's size if the recording were finished now, trailer included: 100000 bytes and
// 200 packets give 100000 + 2048 + 6400 = 108448.
uint64_t ContainerEncoder::projectedBytes() const {
  // What the muxer holds in its buffer counts as well as what was handed over.
  uint64_t size = m_end;
  if (m_io != nullptr && m_started) {
    // Seeking by 0 from the current position only asks where the muxer stands, including bytes not
    // yet passed to writePiece(). The larger value is taken because that position can lie before
    // the end after a rewrite.
    size = std::max<uint64_t>(size, static_cast<uint64_t>(std::max<int64_t>(0, m_av.avio_seek(m_io, 0, SEEK_CUR))));
  }
  return size + kTrailerBytes + kTrailerBytesPerPacket * m_packets;
}

// An estimate of how much one more picture and its sound may add to projectedBytes(). At 64000
// bits per second, 15 frames per second and with sound, the first is 533 * 4 + 1024 = 3156 for
// video, 100 + 512 = 612 for sound and 64 for two packets' table entries, 3832 in all.
uint64_t ContainerEncoder::nextFrameBytes() const {
  // Holds frames per second, so dividing bytes per second by it gives bytes per frame. It must not
  // be zero.
  const uint64_t frameInterval = static_cast<uint64_t>(m_settings.frameRate);
  // Before the first frame: the header and a key frame of a few frames' share of the bit rate.
  // The next frame may be a key frame larger than any so far (the picture changed): half again.
  const uint64_t video =
      m_largestVideo != 0 ? m_largestVideo + m_largestVideo / 2 : m_settings.bitRate / 8 / frameInterval * 4 + 1024;
  const uint64_t sound = m_sound != nullptr ? kSoundBitRate / 8 / frameInterval + 512 : 0;
  return video + sound + 2 * kTrailerBytesPerPacket;
}

// Drains both encoders, writes the trailer and hands over the last bytes. Later calls do nothing.
void ContainerEncoder::finish() {
  if (m_finished) {
    return;
  }
  // Set before the draining, so addFrame() and addSound() refuse input from here on.
  m_finished = true;
  if (!m_started || m_failed) {
    // Nothing was handed over, or what was is broken already: no trailer makes it a file.
    return;
  }
  bool ok = true;
  if (m_sound != nullptr) {
    ok = encodeSoundFrames(true) && encode(m_sound, m_soundStream, nullptr);
  }
  // The video is drained even when the sound failed, because encode() stands before ok in the
  // expression. The trailer is then still written, so the frames already muxed are not lost with
  // the last ones.
  ok = encode(m_video, m_videoStream, nullptr) && ok;
  const int rc = m_av.av_write_trailer(m_format);
  if (rc < 0) {
    hostTrace("[SimCam] recording %s: the trailer cannot be written: %s", muxerName(), errorText(rc).c_str());
    return;
  }
  // The order matters: the flush pushes the muxer's buffered bytes through writePiece() into
  // m_pending, and deliverPending() then sends a tail too short to have gone out by itself.
  m_av.avio_flush(m_io);
  deliverPending();
  if (!ok) {
    hostTrace("[SimCam] recording %s: the last frames were lost", muxerName());
  }
}

}  // namespace simcam

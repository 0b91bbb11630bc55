// The MP4, 3GP and 3G2 recordings: video (MPEG-4 Part 2, or H.263 in 3GP at its picture sizes) and
// AAC sound encoded and muxed by the video libraries, the container bytes handed to the program
// piece by piece with the file position each belongs at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/simcam/record_encoder.h"
#include "drivers/simcam/record_session.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace simcam {

struct VideoLibrary;

class ContainerEncoder final : public RecordEncoder {
 public:
  // Null, with a trace, when the libraries, a codec or the muxer cannot be had. Nothing is handed
  // over yet: the container's header goes with the first frame, on the driver thread.
  static std::unique_ptr<ContainerEncoder> open(const RecordSettings& settings, RecordSink& sink);
  ~ContainerEncoder() override;
  ContainerEncoder(const ContainerEncoder&) = delete;
  ContainerEncoder& operator=(const ContainerEncoder&) = delete;

  bool addFrame(const YuvImage& picture, uint32_t slot) override;
  void addSound(const int16_t* samples, size_t count) override;
  uint64_t projectedBytes() const override;
  uint64_t nextFrameBytes() const override;
  void finish() override;

  // The codec of the video stream ("mpeg4" or "h263") and the muxer ("mp4", "3gp", "3g2").
  const char* videoCodecName() const;
  const char* muxerName() const;

 private:
  ContainerEncoder(const VideoLibrary& av, const RecordSettings& settings, RecordSink& sink);
  bool setUp(std::string& error);
  bool writeHeader();
  // Sends frame (null: the end) to the codec and muxes every packet it gives back.
  bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  bool encodeSoundFrames(bool last);
  std::string errorText(int code) const;

  static int writePiece(void* opaque, uint8_t* data, int size);
  static int64_t seekTo(void* opaque, int64_t offset, int whence);
  // Every piece the program gets holds at least kMinPiece bytes (it reads the first two words of
  // each): a short run at the end waits for what follows it, a short patch further back takes the
  // bytes behind it from the kept head of the file.
  void put(const uint8_t* data, size_t size, uint64_t position);
  void deliverPending();

  const VideoLibrary& m_av;
  RecordSettings m_settings;
  RecordSink& m_sink;
  bool m_h263 = false;

  AVFormatContext* m_format = nullptr;
  AVIOContext* m_io = nullptr;
  AVCodecContext* m_video = nullptr;
  AVCodecContext* m_sound = nullptr;
  AVStream* m_videoStream = nullptr;
  AVStream* m_soundStream = nullptr;
  AVFrame* m_picture = nullptr;
  AVFrame* m_soundFrame = nullptr;
  AVPacket* m_packet = nullptr;

  bool m_started = false;  // the header is written
  bool m_failed = false;
  bool m_finished = false;
  uint64_t m_position = 0;  // where the muxer writes next
  uint64_t m_end = 0;       // the file's size so far, held bytes included
  uint64_t m_delivered = 0; // the file's size as the program has it
  std::vector<uint8_t> m_pending;  // a short run at the end, not handed over yet
  uint64_t m_pendingAt = 0;
  std::vector<uint8_t> m_head;     // the file's first bytes, where the trailer writes back
  uint32_t m_packets = 0;
  size_t m_largestVideo = 0;
  std::vector<float> m_pendingSound;  // samples not yet a whole codec frame
  int64_t m_soundPts = 0;             // in samples
};

}  // namespace simcam

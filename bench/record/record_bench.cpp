// A 320 x 240 clip at 30 frames per second with sound, recorded through the engine and the AVI writer
// in real time (frames fed from a thread as the driver does, sound from the wave input): dropped
// frames and the sound / picture drift at the end. Then the same packets muxed again, by the AVI
// writer as the engine drives it and by libavformat, runs interleaved: CPU per recorded second and
// the ratio of the medians.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/figures.h"
#include "bench/support/ratio_report.h"
#include "media/av_recorder.h"
#include "media/avi_file_writer.h"
#include "platform/jpeg_encoder.h"
#include "platform/kernel.h"
#include "platform/winuser.h"
#include "support/temp_device.h"

namespace {

namespace fs = std::filesystem;

// main records one clip through the engine, and ReadPackets parses the finished file into
// g_packets with its frame count and sound byte total. Both benchmarks then mux that same packet
// list again into files of their own, so they handle identical bytes in identical order. The
// recording must come first: the list is filled once, before the benchmarks are registered, and
// the benchmarks only read it. If the recording or the parsing fails, main returns 1 and no
// benchmark runs.
constexpr DWORD kWidth = 320;
constexpr DWORD kHeight = 240;
constexpr DWORD kRate = 30;
constexpr DWORD kSampleRate = 8000;
constexpr DWORD kWriteMs = 1000;  // "ATimetoWrite" and "VTimetoWrite" of main memory

// Unset, empty, non-numeric, zero and negative values all fall back to 60, because strtol gives 0
// when no digits lead the text. "15s" still counts as 15.
DWORD RecordSeconds() {
  const char* env = std::getenv("BENCH_RECORD_SECONDS");
  const long n = env ? std::strtol(env, nullptr, 10) : 0;
  return n > 0 ? static_cast<DWORD>(n) : 60;
}

// A bright square crossing a gradient, one position per frame.
std::vector<uint8_t> MovingPicture(DWORD n) {
  std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
  // The corner stays within 0..259 and 0..179, so the 60-pixel square always lies wholly inside
  // the picture. Frame 40 puts it at x = 280 % 260 = 20, y = 120.
  const DWORD x0 = n * 7 % (kWidth - 60);
  const DWORD y0 = n * 3 % (kHeight - 60);
  for (DWORD y = 0; y < kHeight; ++y)
    for (DWORD x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgb[(size_t{y} * kWidth + x) * 3];
      const bool bSquare = x >= x0 && x < x0 + 60 && y >= y0 && y < y0 + 60;
      p[0] = bSquare ? 250 : static_cast<uint8_t>(x * 255 / kWidth);
      p[1] = bSquare ? 240 : static_cast<uint8_t>(y * 255 / kHeight);
      // The frame number shifts the blue channel, so the background changes between frames too,
      // not just the square.
      p[2] = bSquare ? 40 : static_cast<uint8_t>((x + y + n) % 256);
    }
  JpegEncoderSettings settings{};
  settings.nWidth = kWidth;
  settings.nHeight = kHeight;
  settings.nBitsPerSample = 8;
  settings.nInputType = JPEGENC_INPUT_RGB888;
  settings.nQuality = 75;
  settings.nSampling = JPEGENC_SAMPLING_420;
  settings.nMode = 2;
  JpegImageEncoder* pEncoder = nullptr;
  // An empty vector is the failure signal, which RecordClip checks for each picture.
  if (gCreateJpegImageEncoder(&pEncoder, &settings, FALSE) != JPEGENC_OK) return {};
  std::vector<uint8_t> out(rgb.size());
  // Passed in as the buffer's size, 230400 bytes, and read back as the encoded length that trims
  // out below.
  DWORD nBytes = static_cast<DWORD>(out.size());
  const int nResult = pEncoder->pfnEncode(pEncoder, rgb.data(), out.data(), &nBytes);
  // Released before the result is tested, so the failure path frees the encoder too.
  pEncoder->pfnRelease(pEncoder);
  if (nResult != JPEGENC_OK) return {};
  out.resize(nBytes);
  return out;
}

// Gives the engine a window to notify. The messages numbered in Params get only default handling
// here; the outcome of a recording is taken from Stop's return value.
LRESULT NotifyProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// Shared by the recording and BM_AviWriter, so the replay opens its file with the same format and
// batch length. Fields not set here stay zero.
RecordParams Params(HWND hwnd) {
  RecordParams p{};
  p.uErrorMsg = 1524;
  p.uDoneMsg = 1525;
  p.hwndNotify = hwnd;
  p.bAudio = 1;
  p.bVideo = 1;
  p.nChannels = 1;
  p.nBitsPerSample = 16;
  p.nSampleRate = kSampleRate;
  p.dwAudioWriteMs = kWriteMs;
  p.nWidth = kWidth;
  p.nHeight = kHeight;
  p.nFrameRate = kRate;
  p.wCodec = RECORD_CODEC_JPEG;
  p.dwVideoWriteMs = kWriteMs;
  p.nPriority = 3;
  return p;
}

// The recorded packets in file order.
struct Packet {
  // True for a "00dc" chunk; a chunk with any other id is counted as sound.
  bool bVideo;
  // The payload alone, without the 8-byte chunk header or the pad byte.
  std::vector<uint8_t> bytes;
};
std::vector<Packet> g_packets;
DWORD g_nVideoPackets = 0;
uint64_t g_qwAudioBytes = 0;
HWND g_hwnd = nullptr;
fs::path g_folder;

// The caller must make sure that four bytes exist at this offset. The top byte is widened to
// unsigned before the shift so that values from 0x80 up do not land in an int's sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Walks the "movi" list of the clip the engine wrote.
bool ReadPackets(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
  // Skips the RIFF id, size and form type. Twelve bytes must remain, since a list's type sits at
  // offset 8.
  for (size_t at = 12; at + 12 <= b.size();) {
    const uint32_t size = Le32(b, at + 4);
    if (std::memcmp(&b[at], "LIST", 4) == 0 && std::memcmp(&b[at + 8], "movi", 4) == 0) {
      // The list's size counts from just after the size field, so it includes the four bytes of
      // "movi". The clamp keeps a cut-off file from being read past its end.
      const size_t end = std::min(b.size(), at + 8 + size);
      for (size_t c = at + 12; c + 8 <= end;) {
        const uint32_t length = Le32(b, c + 4);
        if (c + 8 + length > end) return false;
        Packet packet{std::memcmp(&b[c], "00dc", 4) == 0, std::vector<uint8_t>(b.begin() + c + 8, b.begin() + c + 8 + length)};
        if (packet.bVideo) ++g_nVideoPackets;
        else g_qwAudioBytes += length;
        g_packets.push_back(std::move(packet));
        // RIFF chunks start at even offsets: a payload of 5 bytes advances by 8 + 5 + 1 = 14.
        c += 8 + length + (length & 1);
      }
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// Records the clip in real time and reports what the engine made of it.
bool RecordClip(DWORD nSeconds) {
  std::vector<std::vector<uint8_t>> frames;
  // Two seconds of pictures are encoded ahead, so JPEG encoding takes no time from the feeder.
  // Longer clips cycle through these 60.
  for (DWORD n = 0; n < 2 * kRate; ++n) {
    frames.push_back(MovingPicture(n));
    if (frames.back().empty()) return false;
  }
  AVRecorder engine;
  RecordParams p = Params(g_hwnd);
  if (engine.CreateWriter(1, 1) != AVR_OK || engine.Open(u"\\clip.avi", &p) != AVR_OK) {
    std::printf("the engine does not open\n");
    return false;
  }
  std::atomic<DWORD> nFed{0};
  std::thread feeder([&] {
    const DWORD dwStart = GetTickCount();
    for (DWORD n = 0; n < nSeconds * kRate; ++n) {
      // Due times count from the start, not from the previous frame, so late wake-ups do not add
      // up. Frame 31 is due at 1033 ms.
      const DWORD dwDue = n * 1000 / kRate;
      while (GetTickCount() - dwStart < dwDue) Sleep(1);
      // Started from the feeder right before the first frame, so the recording does not begin with
      // a wait for pictures.
      if (n == 0) engine.StartRecording();
      const auto& jpeg = frames[n % frames.size()];
      engine.AddVideoData(jpeg.data(), static_cast<DWORD>(jpeg.size()));
      ++nFed;
    }
  });
  // Joined before Stop, so no AddVideoData call can overlap the shutdown.
  feeder.join();
  const int nResult = engine.Stop(STOP_FINISH);
  const MediaFileWriter* pWriter = engine.Writer();
  std::printf("recorded %u ms, result %d: %u frames fed, %u taken, %u dropped, %u repeated by the writer\n",
              engine.GetRecordTime(), nResult, nFed.load(), engine.FramesReceived(), engine.FramesDropped(),
              pWriter ? pWriter->FramesRepeated() : 0);
  if (nResult != AVR_OK || !ReadPackets(g_folder / "clip.avi")) return false;
  const double videoMs = g_nVideoPackets * 1000.0 / kRate;
  // Two bytes per mono sample: 960000 bytes are 60000 ms, matching 1800 frames. A positive
  // difference below means that the sound is longer than the picture.
  const double audioMs = static_cast<double>(g_qwAudioBytes) * 1000.0 / (kSampleRate * 2);
  bench_support::Figure("record: frames dropped in " + std::to_string(nSeconds) + " s", engine.FramesDropped(),
                        "frames", "0");
  bench_support::Figure("record: sound minus picture at the end", audioMs - videoMs, "ms", "|x| <= 200");
  return true;
}

// The writer as the engine drives it: batches of a second per stream, in the recorded order.
void BM_AviWriter(benchmark::State& state) {
  const RecordParams p = Params(g_hwnd);
  for (auto _ : state) {
    AviFileWriter writer;
    if (writer.Init(1, 1) != MFW_OK || writer.Open(u"\\replay.avi", &p) != MFW_OK) {
      state.SkipWithError("the writer does not open");
      return;
    }
    // Rounded up to whole frames; one second at 30 frames gives (30000 + 999) / 1000 = 30 slots.
    ChunkBatchPtr video(CreateChunkBatch((kWriteMs * kRate + 999) / 1000, writer.GetMaxFrameSize()));
    ChunkBatchPtr audio(CreateChunkBatch(kWriteMs / MFW_AUDIO_BUFFER_MS, writer.GetAudioChunkMax()));
    DWORD nFrame = 0;
    DWORD dwAudioMs = 0;
    bool bOk = video && audio;
    for (const Packet& packet : g_packets) {
      if (!bOk) break;
      const auto* pData = packet.bytes.data();
      const auto dwLength = static_cast<DWORD>(packet.bytes.size());
      if (packet.bVideo) {
        int r = writer.AddVideoChunk(pData, dwLength, nFrame++ * 1000 / kRate, video.get());
        // Two cases flush the batch: it had no room for this packet, or this packet took the last
        // slot. Only in the first must the packet be added again after the reset; in the second
        // that would duplicate it.
        if (r == MFW_BATCH_FULL || video->dwCount >= video->dwCapacity) {
          bOk = writer.WriteVideoBatch(video.get()) == MFW_OK;
          ResetChunkBatch(video.get());
          video->dwCapacity = (kWriteMs * kRate + 999) / 1000;
          // nFrame has already moved on, so nFrame - 1 repeats the timestamp of the first attempt.
          if (r == MFW_BATCH_FULL) r = writer.AddVideoChunk(pData, dwLength, (nFrame - 1) * 1000 / kRate, video.get());
        }
        bOk = bOk && r >= 0;
      } else {
        bOk = writer.AddAudioChunk(pData, dwLength, dwAudioMs, audio.get()) == MFW_OK;
        // Sound time advances by one buffer length per packet, whatever the packet's size.
        dwAudioMs += MFW_AUDIO_BUFFER_MS;
        if (audio->dwCount >= audio->dwCapacity) {
          bOk = bOk && writer.WriteAudioBatch(audio.get()) == MFW_OK;
          ResetChunkBatch(audio.get());
        }
      }
    }
    // Writes out what is left in partly filled batches; 1810 frames in batches of 30 would leave
    // 10 here.
    if (bOk && video->dwCount) bOk = writer.WriteVideoBatch(video.get()) == MFW_OK;
    if (bOk && audio->dwCount) bOk = writer.WriteAudioBatch(audio.get()) == MFW_OK;
    // Close comes first in the condition so that the file is closed even after an earlier failure.
    if (writer.Close(0) != MFW_OK || !bOk) {
      state.SkipWithError("the writer failed");
      return;
    }
  }
}

// libavformat muxing the same packets into an AVI: MJPEG pictures and 16-bit PCM.
void BM_Libavformat(benchmark::State& state) {
  const std::string path = (g_folder / "libav.avi").string();
  for (auto _ : state) {
    AVFormatContext* pCtx = nullptr;
    if (avformat_alloc_output_context2(&pCtx, nullptr, "avi", path.c_str()) < 0) {
      state.SkipWithError("no AVI muxer");
      return;
    }
    AVStream* pVideo = avformat_new_stream(pCtx, nullptr);
    AVStream* pAudio = avformat_new_stream(pCtx, nullptr);
    pVideo->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    pVideo->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    pVideo->codecpar->width = kWidth;
    pVideo->codecpar->height = kHeight;
    pVideo->time_base = AVRational{1, static_cast<int>(kRate)};
    pAudio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    pAudio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    pAudio->codecpar->sample_rate = kSampleRate;
    av_channel_layout_default(&pAudio->codecpar->ch_layout, 1);
    pAudio->codecpar->bits_per_coded_sample = 16;
    pAudio->codecpar->block_align = 2;
    pAudio->time_base = AVRational{1, static_cast<int>(kSampleRate)};
    // The header goes out through pb, so the file has to be open first.
    bool bOk = avio_open(&pCtx->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(pCtx, nullptr) >= 0;
    int64_t nFrame = 0;
    int64_t nSample = 0;
    AVPacket* pPacket = av_packet_alloc();
    for (const Packet& packet : g_packets) {
      if (!bOk) break;
      // av_write_frame leaves the packet with its caller, so the previous buffer is dropped here
      // before a new one is allocated.
      av_packet_unref(pPacket);
      if (av_new_packet(pPacket, static_cast<int>(packet.bytes.size())) < 0) {
        bOk = false;
        break;
      }
      std::memcpy(pPacket->data, packet.bytes.data(), packet.bytes.size());
      // Every JPEG picture and every PCM block decodes on its own, so each packet is a key packet.
      pPacket->flags = AV_PKT_FLAG_KEY;
      if (packet.bVideo) {
        pPacket->stream_index = pVideo->index;
        // Writing the header may change a stream's time base, so the timestamp is converted to the
        // one now in force.
        pPacket->pts = pPacket->dts = av_rescale_q(nFrame++, AVRational{1, static_cast<int>(kRate)}, pVideo->time_base);
      } else {
        pPacket->stream_index = pAudio->index;
        pPacket->pts = pPacket->dts = av_rescale_q(nSample, AVRational{1, static_cast<int>(kSampleRate)}, pAudio->time_base);
        // Sound timestamps count samples: a packet of 1600 bytes advances by 800.
        nSample += static_cast<int64_t>(packet.bytes.size() / 2);
      }
      // Writes in the order given, without libavformat's interleaving queue, so the recorded order
      // is kept.
      bOk = av_write_frame(pCtx, pPacket) >= 0;
    }
    av_packet_free(&pPacket);
    // The trailer needs a written header and an open file, so it is skipped after a failure and
    // comes before the close.
    if (bOk) bOk = av_write_trailer(pCtx) >= 0;
    avio_closep(&pCtx->pb);
    avformat_free_context(pCtx);
    if (!bOk) {
      state.SkipWithError("libavformat failed");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  TempDevice device(true);
  g_folder = device.fs();
  WNDCLASSW wc{};
  wc.lpfnWndProc = NotifyProc;
  wc.lpszClassName = u"RecordBenchNotify";
  RegisterClassW(&wc);
  g_hwnd = CreateWindowExW(0, u"RecordBenchNotify", u"notify", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  const DWORD nSeconds = RecordSeconds();
  if (!g_hwnd || !RecordClip(nSeconds)) {
    // Reports NAN so that a failed recording still shows up among the figures.
    bench_support::Figure("record: frames dropped", NAN, "frames", "0");
    return 1;
  }
  // Taken from the frames found in the file, not from the requested length; 1800 packets make 60
  // seconds.
  const double recordedSeconds = g_nVideoPackets / double(kRate);
  // The names must match those looked up in the callback below.
  benchmark::RegisterBenchmark("record/avi_writer", BM_AviWriter)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("record/libavformat", BM_Libavformat)->Unit(benchmark::kMillisecond);
  const int nExit = bench_support::RunAndPrintRatios(argc, argv, [&](const bench_support::RunTimes& times) {
    // Times come in the runs' unit, ms of CPU per clip.
    const auto own = times.Time("record/avi_writer");
    const auto lib = times.Time("record/libavformat");
    const auto ratio = times.Ratio("record/avi_writer", "record/libavformat");
    // NAN stands in when there is no time for this benchmark. Otherwise 120 ms for a 60-second
    // clip would be reported as 2 ms.
    bench_support::Figure("record: AVI writer CPU per recorded second", own ? *own / recordedSeconds : NAN,
                          "ms", "-");
    bench_support::Figure("record: libavformat CPU per recorded second", lib ? *lib / recordedSeconds : NAN,
                          "ms", "-");
    bench_support::Figure("record: AVI writer / libavformat (medians)", ratio ? *ratio : NAN, "x", "-");
  });
  // Kept until the runs are over, because BM_AviWriter puts this handle in its parameters.
  DestroyWindow(g_hwnd);
  return nExit;
}

// Shared set-up of the writer tests: a fresh device with a notification window, synthetic JPEG
// frames and PCM sound, a RIFF reader written from the AVI layout, and the outside tools.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/avi_file_writer.h"
#include "media/chunk_batch.h"
#include "media/record_params.h"
#include "platform/fileapi.h"
#include "platform/jpeg_encoder.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/winuser.h"
#include "support/temp_device.h"

inline LRESULT WriterTestWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// A baseline JPEG of a w x h picture whose pattern (and so size) changes with seed.
inline std::vector<uint8_t> MakeJpeg(DWORD w, DWORD h, uint32_t seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < rgb.size(); ++i) {
    x = x * 1103515245u + 12345u;
    rgb[i] = static_cast<uint8_t>((i / 3 % w) * 4 + (x >> 24) % (seed % 7 * 8 + 1));
  }
  JpegEncoderSettings settings{};
  settings.nWidth = w;
  settings.nHeight = h;
  settings.nBitsPerSample = 8;
  settings.nInputType = JPEGENC_INPUT_RGB888;
  settings.nQuality = 75;
  settings.nSampling = JPEGENC_SAMPLING_420;
  settings.nMode = 2;
  JpegImageEncoder* pEncoder = nullptr;
  if (gCreateJpegImageEncoder(&pEncoder, &settings, FALSE) != JPEGENC_OK) return {};
  std::vector<uint8_t> out(rgb.size() + 4096);
  DWORD nBytes = static_cast<DWORD>(out.size());
  const int nResult = pEncoder->pfnEncode(pEncoder, rgb.data(), out.data(), &nBytes);
  pEncoder->pfnRelease(pEncoder);
  if (nResult != JPEGENC_OK) return {};
  out.resize(nBytes);
  return out;
}

// 16-bit mono PCM: a tone, n bytes.
inline std::vector<uint8_t> MakePcm(size_t nBytes, uint32_t seed) {
  std::vector<uint8_t> pcm(nBytes);
  for (size_t i = 0; i + 1 < nBytes; i += 2) {
    const int16_t s = static_cast<int16_t>(((i / 2 + seed * 37) % 40 < 20) ? 3000 : -3000);
    pcm[i] = static_cast<uint8_t>(s);
    pcm[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
  }
  return pcm;
}

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0xDEADBEEF;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  if (at + 2 > b.size()) return 0xDEAD;
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::string Fcc(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return "????";
  return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// What an AVI holds, read from the layout without any of the writer's code.
struct AviChunk {
  std::string fcc;
  uint32_t offset = 0;  // of the four-character code, from the "movi" code
  uint32_t length = 0;
};
struct AviFile {
  std::vector<uint8_t> bytes;
  bool ok = false;
  std::string error;
  uint32_t riffSize = 0;
  size_t moviAt = 0;  // of the "movi" four-character code
  uint32_t moviSize = 0;
  bool hasIdx1 = false;
  std::vector<AviChunk> index;  // idx1 entries
  std::vector<uint32_t> indexFlags;
  std::vector<AviChunk> chunks;  // the movi list walked chunk by chunk, as RIFF pads them (to even)
};

inline AviFile ReadAvi(const std::filesystem::path& file) {
  AviFile avi;
  std::ifstream in(file, std::ios::binary);
  avi.bytes.assign(std::istreambuf_iterator<char>(in), {});
  const auto& b = avi.bytes;
  auto fail = [&](std::string why) {
    avi.error = std::move(why);
    return avi;
  };
  if (b.size() < 12 || Fcc(b, 0) != "RIFF" || Fcc(b, 8) != "AVI ") return fail("no RIFF AVI");
  avi.riffSize = Le32(b, 4);
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = Fcc(b, at);
    const uint32_t size = Le32(b, at + 4);
    if (id == "LIST" && Fcc(b, at + 8) == "movi") {
      avi.moviAt = at + 8;
      avi.moviSize = size;
      size_t c = at + 12;
      const size_t end = at + 8 + size;
      while (c + 8 <= end) {
        AviChunk chunk{Fcc(b, c), static_cast<uint32_t>(c - avi.moviAt), Le32(b, c + 4)};
        avi.chunks.push_back(chunk);
        c += 8 + chunk.length + (chunk.length & 1);
      }
      if (c != end) return fail("movi chunks overrun the list");
    } else if (id == "idx1") {
      avi.hasIdx1 = true;
      for (size_t e = at + 8; e + 16 <= at + 8 + size && e + 16 <= b.size(); e += 16) {
        avi.index.push_back({Fcc(b, e), Le32(b, e + 8), Le32(b, e + 12)});
        avi.indexFlags.push_back(Le32(b, e + 4));
      }
    }
    at += 8 + size + (size & 1);
  }
  if (at != b.size()) return fail("top-level chunks do not end at the end of the file");
  avi.ok = true;
  return avi;
}

// Runs a shell command; its standard output and error together, and its exit code.
struct ToolRun {
  int rc = -1;
  std::string out;
};
inline ToolRun RunTool(const std::string& command) {
  ToolRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
  const int status = ::pclose(pipe);
  run.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
inline bool HaveTool(const char* name) {
  return RunTool(std::string("command -v ") + name).rc == 0;
}

// ffprobe's "key=value" lines of one stream and the format.
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file, const char* stream) {
  std::map<std::string, std::string> values;
  const ToolRun run =
      RunTool("ffprobe -v error -count_frames -select_streams " + std::string(stream) +
              " -show_entries stream=codec_name,codec_type,r_frame_rate,nb_frames,nb_read_frames,"
              "width,height,sample_rate,channels,duration:format=duration -of default=nw=1 '" +
              file.string() + "'");
  size_t at = 0;
  while (at < run.out.size()) {
    size_t end = run.out.find('\n', at);
    if (end == std::string::npos) end = run.out.size();
    const std::string line = run.out.substr(at, end - at);
    if (const size_t eq = line.find('='); eq != std::string::npos)
      values[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  values["_rc"] = std::to_string(run.rc);
  return values;
}

// A fresh device with a window for the writer's notifications.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_device = std::make_unique<TempDevice>();
    ASSERT_TRUE(m_device->ok());
    WNDCLASSW wc{};
    wc.lpfnWndProc = WriterTestWindowProc;
    wc.lpszClassName = u"WriterTestNotify";
    RegisterClassW(&wc);  // a class left from an earlier test is fine
    m_hwnd = CreateWindowExW(0, u"WriterTestNotify", u"notify", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
  }
  void TearDown() override {
    platform::clearStorageLimit(u"");
    platform::clearWriteFault();
    if (m_hwnd) DestroyWindow(m_hwnd);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    m_device.reset();
  }

  RecordParams Params(bool bAudio, DWORD nFrameRate = 15, DWORD nWidth = 176, DWORD nHeight = 144) const {
    RecordParams p{};
    p.uErrorMsg = 1524;
    p.uDoneMsg = 1525;
    p.hwndNotify = m_hwnd;
    p.bAudio = bAudio ? 1 : 0;
    p.bVideo = 1;
    p.nChannels = 1;
    p.nBitsPerSample = 16;
    p.nSampleRate = 8000;
    p.dwAudioWriteMs = 1000;
    p.nWidth = nWidth;
    p.nHeight = nHeight;
    p.nFrameRate = nFrameRate;
    p.wCodec = RECORD_CODEC_JPEG;
    p.dwVideoWriteMs = 1000;
    p.nPriority = 3;
    return p;
  }
  std::filesystem::path Host(const char* name) const { return m_device->fs() / name; }
  // Init and Open of a writer with sound for the device file pszPath, with a size limit when one
  // is given.
  void OpenWithSound(AviFileWriter& writer, LPCWSTR pszPath, std::optional<DWORD> sizeLimit = std::nullopt) const {
    ASSERT_EQ(writer.Init(1, 1), MFW_OK);
    RecordParams p = Params(true);
    if (sizeLimit) {
      p.wLimitType = RECORD_LIMIT_SIZE;
      p.dwLimitValue = *sizeLimit;
    }
    ASSERT_EQ(writer.Open(pszPath, &p), MFW_OK);
  }

  std::unique_ptr<TempDevice> m_device;
  HWND m_hwnd = nullptr;
};

// Records a clip the way the engine does: video batches of nFramesPerBatch, one audio batch of
// 200 ms buffers after each, frames stamped at their nominal times (plus lateMs for every
// lateEvery-th). Stops at the first non-zero result; returns it.
struct ClipPlan {
  DWORD nFrames = 30;
  DWORD nFramesPerBatch = 5;
  bool bAudio = true;
  DWORD lateEvery = 0;
  DWORD lateMs = 0;
};
inline int RecordClip(AviFileWriter& writer, const ClipPlan& plan,
                      const std::vector<std::vector<uint8_t>>& frames) {
  const RecordParams* p = writer.GetParams();
  ChunkBatchPtr video(CreateChunkBatch(plan.nFramesPerBatch, writer.GetMaxFrameSize()));
  const DWORD nAudioPerBatch = plan.nFramesPerBatch * 1000 / p->nFrameRate / MFW_AUDIO_BUFFER_MS + 1;
  ChunkBatchPtr audio(CreateChunkBatch(nAudioPerBatch, writer.GetAudioChunkMax()));
  if (!video || !audio) return MFW_ERR_MEMORY;
  DWORD audioMs = 0;
  uint32_t seed = 0;
  for (DWORD f = 0; f < plan.nFrames; ++f) {
    DWORD t = f * 1000 / p->nFrameRate;
    if (plan.lateEvery && f % plan.lateEvery == plan.lateEvery - 1) t += plan.lateMs;
    const auto& jpeg = frames[f % frames.size()];
    int r = writer.AddVideoChunk(jpeg.data(), static_cast<DWORD>(jpeg.size()), t, video.get());
    for (int round = 0; round < 2 && (r == MFW_BATCH_FULL || video->dwCount >= video->dwCapacity); ++round) {
      if (const int w = writer.WriteVideoBatch(video.get()); w != MFW_OK) return w;
      ResetChunkBatch(video.get());
      video->dwCapacity = plan.nFramesPerBatch;
      if (r == MFW_BATCH_FULL)
        r = writer.AddVideoChunk(jpeg.data(), static_cast<DWORD>(jpeg.size()), t, video.get());
    }
    if (r < 0) return r;
    if (plan.bAudio && p->bAudio) {
      while (audioMs + MFW_AUDIO_BUFFER_MS <= t + 1000 / p->nFrameRate) {
        const auto pcm = MakePcm(writer.GetAudioBufferBytes(), seed++);
        if (int a = writer.AddAudioChunk(pcm.data(), static_cast<DWORD>(pcm.size()), audioMs, audio.get());
            a != 0)
          return a;
        audioMs += MFW_AUDIO_BUFFER_MS;
        if (audio->dwCount == audio->dwCapacity) {
          if (int w = writer.WriteAudioBatch(audio.get()); w != MFW_OK) return w;
          ResetChunkBatch(audio.get());
        }
      }
    }
  }
  if (video->dwCount)
    if (int w = writer.WriteVideoBatch(video.get()); w != MFW_OK) return w;
  if (audio->dwCount)
    if (int w = writer.WriteAudioBatch(audio.get()); w != MFW_OK) return w;
  return MFW_OK;
}

inline std::vector<std::vector<uint8_t>> SomeFrames(DWORD w, DWORD h, int n = 4) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < n; ++i) frames.push_back(MakeJpeg(w, h, static_cast<uint32_t>(i + 1)));
  return frames;
}

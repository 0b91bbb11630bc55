// Recording sessions as the program runs them: the record of Camera_SetRecordParams, JPEG frames
// for AVI, container pieces for MP4 / 3GP / 3G2 read back by ffprobe and ffmpeg, the size limit,
// the last frame and the recording's fault switches.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/kernel/clock.h"
#include "simcam_fixture.h"

namespace simcam_test {
namespace {

// The positioned writer takes a piece of at most this many bytes.
constexpr size_t kMaxPiece = 153600;
// The preview rectangle turned, planar 4:2:0: what the program sizes the last frame by.
constexpr DWORD kLastFrameBytes = platform::kDisplayWidth * (platform::kDisplayHeight / 2) * 3;

struct Piece {
  std::vector<uint8_t> bytes;
  DWORD word = 0;  // time stamp (AVI) or file position
};

// What the program's callbacks received, filled on the driver thread.
struct Program {
  std::mutex mutex;
  std::vector<Piece> pieces;
  std::vector<std::pair<DWORD, DWORD>> limits;
};
Program* s_program = nullptr;

void recordCallback(LPBYTE data, DWORD length, DWORD word) {
  Piece p;
  p.bytes.assign(data, data + length);
  p.word = word;
  std::lock_guard lock(s_program->mutex);
  s_program->pieces.push_back(std::move(p));
}

void limitCallback(DWORD type, DWORD value) {
  std::lock_guard lock(s_program->mutex);
  s_program->limits.emplace_back(type, value);
}

struct Record {
  DWORD container = CAMERA_RECORD_AVI;
  LONG width = 176;
  LONG height = 144;
  DWORD frameRate = 15;
  DWORD bitRate = 64000;
  DWORD limitKind = CAMERA_RECORD_LIMIT_SIZE;
  DWORD limitValue = 100000000;
  std::u16string path = u"\\My Documents\\clip.avi";
  bool sound = false;
};

// The record as the program fills it.
CameraRecordParams recordParams(const Record& r, const DWORD* frameBytes) {
  CameraRecordParams p{};
  p.cbSize = sizeof p;
  p.dwFlags = r.container | (r.sound ? CAMERA_RECORD_AUDIO : CAMERA_RECORD_NO_AUDIO) | CAMERA_RECORD_ALWAYS |
              r.limitKind;
  p.nWidth = static_cast<DWORD>(r.width);
  p.nHeight = static_cast<DWORD>(r.height);
  p.nBitRate = r.bitRate;
  p.nFrameRate = r.frameRate;
  p.dwLimitKind = r.limitKind;
  p.dwLimitValue = r.limitValue;
  std::copy(r.path.begin(), r.path.end(), p.szPath);
  p.pfnRecordLimit = limitCallback;
  p.pnFrameBytes = frameBytes;
  return p;
}

// The recording session's begin record: the preview drawn full screen, frames of the record's size.
CameraBeginParams recordBegin(LONG width, LONG height) {
  CameraBeginParams p = previewParams();
  p.bySessionKind = CAMERA_SESSION_RECORD;
  p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(recordCallback);
  p.byEncodeKind = CAMERA_ENCODE_RECORD;
  p.nEncodeRight = width - 1;
  p.nEncodeBottom = height - 1;
  return p;
}

struct Jpeg {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> grey;
};

bool decodeJpeg(const std::vector<uint8_t>& data, Jpeg& out) {
  std::unique_ptr<void, int (*)(tjhandle)> h(tjInitDecompress(), tjDestroy);
  int subsamp = 0;
  int colorspace = 0;
  if (!h || tjDecompressHeader3(h.get(), data.data(), data.size(), &out.width, &out.height, &subsamp,
                                &colorspace) != 0)
    return false;
  out.grey.resize(static_cast<size_t>(out.width) * out.height);
  return tjDecompress2(h.get(), data.data(), data.size(), out.grey.data(), out.width, 0, out.height, TJPF_GRAY,
                       0) == 0;
}

// Whether the stream's frame header is baseline (SOF0) and it ends with end-of-image.
bool isBaseline(const std::vector<uint8_t>& j) {
  if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8 || j[j.size() - 2] != 0xFF || j[j.size() - 1] != 0xD9) return false;
  for (size_t i = 2; i + 3 < j.size();) {
    if (j[i] != 0xFF) return false;
    const uint8_t marker = j[i + 1];
    if (marker == 0xC0) return true;
    if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
    i += 2 + (static_cast<size_t>(j[i + 2]) << 8 | j[i + 3]);
  }
  return false;
}

std::u16string utf16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool haveFfprobe() {
  return run("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1 && echo yes") == "yes\n";
}

// ffprobe's "key=value" lines of the format and its streams, "stream0.codec_name" and so on.
std::map<std::string, std::string> probe(const std::filesystem::path& file) {
  std::map<std::string, std::string> out;
  const std::string text =
      run("ffprobe -v error -show_entries "
          "format=format_name,size:format_tags=major_brand:stream=index,codec_type,codec_name,width,height,r_"
          "frame_rate,nb_frames,sample_rate,channels,duration -of flat '" +
          file.string() + "'");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    // streams.stream.0.codec_name -> stream0.codec_name; format.tags.major_brand -> major_brand
    if (key.rfind("streams.stream.", 0) == 0) {
      const std::string rest = key.substr(15);
      const size_t dot = rest.find('.');
      key = "stream" + rest.substr(0, dot) + rest.substr(dot);
    } else if (key.rfind("format.tags.", 0) == 0) {
      key = key.substr(12);
    } else if (key.rfind("format.", 0) == 0) {
      key = key.substr(7);
    }
    out[key] = value;
  }
  return out;
}

class SimcamRecordThreads : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    s_program = &m_program;
    m_speed = platform::clockSpeed();
    ASSERT_TRUE(platform::setClockSpeed(2));
  }
  void TearDown() override {
    SimcamTest::TearDown();
    platform::setClockSpeed(m_speed);
    s_program = nullptr;
  }

  std::vector<Piece> pieces() {
    std::lock_guard lock(m_program.mutex);
    return m_program.pieces;
  }
  std::vector<std::pair<DWORD, DWORD>> limits() {
    std::lock_guard lock(m_program.mutex);
    return m_program.limits;
  }
  void clear() {
    std::lock_guard lock(m_program.mutex);
    m_program.pieces.clear();
    m_program.limits.clear();
  }
  // Waits (bounded) until the callbacks have seen pred hold.
  bool waitFor(const std::function<bool()>& pred) {
    for (int i = 0; i < 4000; ++i) {
      {
        std::lock_guard lock(m_program.mutex);
        if (pred()) return true;
      }
      Sleep(5);
    }
    return false;
  }
  bool waitPieces(size_t n) {
    return waitFor([&] { return m_program.pieces.size() >= n; });
  }
  // Waits until the recording's frames reach clip time ms (the stamps of AVI frames).
  bool waitClipMs(DWORD ms) {
    return waitFor([&] { return !m_program.pieces.empty() && m_program.pieces.back().word >= ms; });
  }

  // Configures and begins a recording; the last-frame pointer the driver wrote.
  LPBYTE startRecording(const Record& r, const DWORD* frameBytes = nullptr) {
    CameraRecordParams p = recordParams(r, frameBytes);
    EXPECT_TRUE(d().setRecordParams(&p));
    CameraBeginParams b = recordBegin(r.width, r.height);
    EXPECT_TRUE(d().begin(&b));
    return p.pLastFrame;
  }

  // The pieces written at their positions as the program's positioned writer does.
  ::testing::AssertionResult writeFile(const std::vector<Piece>& got, const std::filesystem::path& file) {
    std::vector<uint8_t> bytes;
    for (const Piece& p : got) {
      if (p.bytes.size() > kMaxPiece) return ::testing::AssertionFailure() << "piece of " << p.bytes.size();
      if (p.word > bytes.size())
        return ::testing::AssertionFailure() << "piece at " << p.word << " beyond the end " << bytes.size();
      if (p.word + p.bytes.size() > bytes.size()) bytes.resize(p.word + p.bytes.size());
      std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + p.word);
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return ::testing::AssertionSuccess();
  }

  Program m_program;
  double m_speed = 1.0;
};

TEST_F(SimcamRecordThreads, AnAviRecordingDeliversBaselineJpegsStampedAtTheFrameRate) {
  openCamera();
  const Record r{.container = CAMERA_RECORD_AVI, .width = 176, .height = 144, .frameRate = 15};
  startRecording(r);
  const uint64_t previewChanges = platform::DisplayMemory::instance().changes();
  ASSERT_TRUE(waitClipMs(1000));
  ASSERT_TRUE(d().end());
  const std::vector<Piece> got = pieces();
  EXPECT_GT(platform::DisplayMemory::instance().changes(), previewChanges + 5) << "the preview goes on";

  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got.front().word, 0u) << "stamps count from the first frame";
  DWORD shortest = ~0u;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    Jpeg j;
    ASSERT_TRUE(decodeJpeg(got[i].bytes, j));
    EXPECT_EQ(j.width, 176);
    EXPECT_EQ(j.height, 144);
    EXPECT_TRUE(isBaseline(got[i].bytes));
    EXPECT_LE(got[i].bytes.size(), 176u * 144 / 2) << "fits the program's frame slot";
    // Every stamp lies on the record's frame grid (slot k at k x 1000 / 15 ms).
    const DWORD slot = (got[i].word * 15 + 999) / 1000;
    EXPECT_EQ(got[i].word, slot * 1000 / 15);
    if (i > 0) {
      ASSERT_GT(got[i].word, got[i - 1].word);
      shortest = std::min(shortest, got[i].word - got[i - 1].word);
    }
  }
  EXPECT_LE(shortest, 67u);
  EXPECT_GE(shortest, 66u);
}

TEST_F(SimcamRecordThreads, ContainerPiecesWrittenAtTheirPositionsMakeAFileThatPlays) {
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed";
  const struct {
    const char* name;
    DWORD container;
    const char* extension;
    LONG width;
    LONG height;
    const char* codec;
    const char* brand;
  } cases[] = {
      {"MP4", CAMERA_RECORD_MP4, "mp4", 176, 144, "mpeg4", "isom"},
      {"3GP at an H.263 size", CAMERA_RECORD_3GP, "3gp", 176, 144, "h263", "3gp4"},
      {"3GP at another size", CAMERA_RECORD_3GP, "3gp", 320, 240, "mpeg4", "3gp4"},
      {"3G2", CAMERA_RECORD_MP4, "3g2", 128, 96, "mpeg4", "3g2a"},
  };
  openCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    const std::string file = std::string("clip.") + c.extension;
    const Record r{.container = c.container,
                   .width = c.width,
                   .height = c.height,
                   .frameRate = 15,
                   .bitRate = 96000,
                   .path = u"\\My Documents\\" + utf16(file)};
    startRecording(r);
    // About a second of clip: the first pieces come with the first frames.
    ASSERT_TRUE(waitPieces(15));
    ASSERT_TRUE(d().end());
    // The trailer came before Camera_End returned: nothing follows.
    const std::vector<Piece> got = pieces();
    Sleep(100);
    EXPECT_EQ(pieces().size(), got.size());
    const auto path = device().root() / file;
    ASSERT_TRUE(writeFile(got, path));

    auto info = probe(path);
    EXPECT_EQ(info["major_brand"], c.brand);
    EXPECT_EQ(info["stream0.codec_type"], "video");
    EXPECT_EQ(info["stream0.codec_name"], c.codec);
    EXPECT_EQ(info["stream0.width"], std::to_string(c.width));
    EXPECT_EQ(info["stream0.height"], std::to_string(c.height));
    EXPECT_EQ(info["stream0.r_frame_rate"], "15/1");
    EXPECT_GE(std::stoi(info["stream0.nb_frames"].empty() ? "0" : info["stream0.nb_frames"]), 10);
    EXPECT_EQ(info.count("stream1.codec_type"), 0u) << "no sound was asked for";
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + path.string() + "' -f null - 2>&1"), "");
  }
}

TEST_F(SimcamRecordThreads, AContainerRecordingWithSoundCarriesTheWaveInputAsAac) {
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed";
  // The device's input plays its default 1 kHz tone.
  openCamera();
  const Record r{.container = CAMERA_RECORD_MP4, .frameRate = 15, .path = u"\\My Documents\\s.mp4", .sound = true};
  startRecording(r);
  ASSERT_TRUE(waitPieces(25));
  ASSERT_TRUE(d().end());
  const auto path = device().root() / "s.mp4";
  ASSERT_TRUE(writeFile(pieces(), path));
  auto info = probe(path);
  EXPECT_EQ(info["stream0.codec_name"], "mpeg4");
  EXPECT_EQ(info["stream1.codec_type"], "audio");
  EXPECT_EQ(info["stream1.codec_name"], "aac");
  EXPECT_EQ(info["stream1.sample_rate"], "8000");
  EXPECT_EQ(info["stream1.channels"], "1");
  const double video = std::stod(info["stream0.duration"]);
  const double sound = std::stod(info["stream1.duration"]);
  EXPECT_NEAR(sound, video, 0.35) << "the sound starts and ends with the frames";
  EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + path.string() + "' -f null - 2>&1"), "");
  // A tone, not silence: its mean level is far above the codec's noise floor.
  const std::string level = run("ffmpeg -nostdin -i '" + path.string() + "' -af volumedetect -vn -f null - 2>&1");
  const size_t at = level.find("mean_volume: ");
  ASSERT_NE(at, std::string::npos) << level;
  EXPECT_GT(std::stod(level.substr(at + 13)), -40.0);
}

}  // namespace
}  // namespace simcam_test

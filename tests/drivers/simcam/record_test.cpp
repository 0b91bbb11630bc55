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
#include "platform/linux/media/audio_input.h"
#include "simcam_fixture.h"

namespace simcam_test {
namespace {

// The positioned writer takes a piece of at most this many bytes.
constexpr size_t kMaxPiece = 153600;
// The preview rectangle turned, planar 4:2:0: what the program sizes the last frame by.
constexpr DWORD kLastFrameBytes = platform::kDisplayWidth * (platform::kDisplayHeight / 2) * 3;

// One call of the record callback: its bytes, copied, and its third argument. The bytes are a copy
// so that tests can read them after the callback has returned.
struct Piece {
  std::vector<uint8_t> bytes;
  DWORD word = 0;  // time stamp (AVI) or file position
};

// What the program's callbacks received, filled on the driver thread.
struct Program {
  // Guards both vectors: the driver thread appends while the test thread reads.
  std::mutex mutex;
  std::vector<Piece> pieces;
  std::vector<std::pair<DWORD, DWORD>> limits;
};
// The callbacks take no context argument, so they find the running test's Program here. The
// fixture sets it in SetUp and clears it in TearDown; a callback outside that span would go
// through null.
Program* s_program = nullptr;

// Copies the data before taking the lock, so the lock is held just for the push.
void recordCallback(LPBYTE data, DWORD length, DWORD word) {
  Piece p;
  p.bytes.assign(data, data + length);
  p.word = word;
  std::lock_guard lock(s_program->mutex);
  s_program->pieces.push_back(std::move(p));
}

// Keeps each call rather than a flag, so a test can tell one call from two.
void limitCallback(DWORD type, DWORD value) {
  std::lock_guard lock(s_program->mutex);
  s_program->limits.emplace_back(type, value);
}

// The choices a test makes for one recording. Tests name the fields they change in designated
// initializers, which C++ requires in the order declared here.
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
  // Zeroing the whole record matters for szPath too: the copy of the path below adds no
  // terminator, so the zeros left here end the string.
  CameraRecordParams p{};
  p.cbSize = sizeof p;
  // The limit kind goes in twice, here as a flag and in dwLimitKind. The two must agree, or the
  // driver refuses the record.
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
  // Only the pointer goes into the record, so the DWORD must still live when the record is handed
  // to the driver. Null asks for no last frame.
  p.pnFrameBytes = frameBytes;
  return p;
}

// The recording session's begin record: the preview drawn full screen, frames of the record's size.
CameraBeginParams recordBegin(LONG width, LONG height) {
  CameraBeginParams p = previewParams();
  p.bySessionKind = CAMERA_SESSION_RECORD;
  // The field has the type of another callback, hence the cast. It holds only as long as the
  // driver calls a recording session's callback with recordCallback's three arguments.
  p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(recordCallback);
  p.byEncodeKind = CAMERA_ENCODE_RECORD;
  // The encode rectangle's edges are inclusive: a width of 176 gives a right edge of 175.
  p.nEncodeRight = width - 1;
  p.nEncodeBottom = height - 1;
  return p;
}

struct Jpeg {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> grey;
};

// Reads the header first to learn the size, then decodes to grey alone. False means the decoder
// could not be made, or the header or the picture could not be decoded.
bool decodeJpeg(const std::vector<uint8_t>& data, Jpeg& out) {
  // tjDestroy as the deleter frees the decoder on each way out; unique_ptr does not call it for a
  // null handle.
  std::unique_ptr<void, int (*)(tjhandle)> h(tjInitDecompress(), tjDestroy);
  int subsamp = 0;
  int colorspace = 0;
  if (!h || tjDecompressHeader3(h.get(), data.data(), data.size(), &out.width, &out.height, &subsamp,
                                &colorspace) != 0)
    return false;
  // One byte per pixel, and the width is passed as the pitch, so rows are packed: pixel (x, y)
  // lies at y * width + x.
  out.grey.resize(static_cast<size_t>(out.width) * out.height);
  return tjDecompress2(h.get(), data.data(), data.size(), out.grey.data(), out.width, 0, out.height, TJPF_GRAY,
                       0) == 0;
}

// Whether the stream's frame header is baseline (SOF0) and it ends with end-of-image.
bool isBaseline(const std::vector<uint8_t>& j) {
  // The size test must come first: on an empty vector, size() - 2 would wrap round to a huge
  // index.
  if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8 || j[j.size() - 2] != 0xFF || j[j.size() - 1] != 0xD9) return false;
  // i stands on a marker at the start of each turn; the bound keeps the marker and its two length
  // bytes readable.
  for (size_t i = 2; i + 3 < j.size();) {
    if (j[i] != 0xFF) return false;
    const uint8_t marker = j[i + 1];
    if (marker == 0xC0) return true;
    // C1 to CF are the frame headers of other coding processes, such as C2 for progressive, except
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning), which are skipped like
    // other segments.
    if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
    // The length is big-endian and counts its own two bytes but not the marker. A segment at 2
    // with length bytes 00 10 takes 2 + 16 bytes, so the next marker is at 20.
    i += 2 + (static_cast<size_t>(j[i + 2]) << 8 | j[i + 3]);
  }
  return false;
}

// Widens char by char without decoding, which is right for ASCII alone.
std::u16string utf16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Returns what the command wrote to standard output. The exit status is dropped and standard error
// is not captured, so a caller that wants messages adds 2>&1 to the command. If popen fails, the
// result is empty.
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
  // The && chain prints only when both programs are found; the newline comes from echo.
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
    // A last line without a newline still counts as a line.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    // The flat format quotes strings but not numbers, so "mpeg4" loses its quotes and 176 stays as
    // it is.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    // streams.stream.0.codec_name -> stream0.codec_name; format.tags.major_brand -> major_brand
    if (key.rfind("streams.stream.", 0) == 0) {
      // 15 is the length of "streams.stream.". From "streams.stream.0.width" the rest is
      // "0.width", the dot is at 1, and the key becomes "stream0.width".
      const std::string rest = key.substr(15);
      const size_t dot = rest.find('.');
      key = "stream" + rest.substr(0, dot) + rest.substr(dot);
    } else if (key.rfind("format.tags.", 0) == 0) {
      // This prefix has to be tested before the plain "format." one, which matches the same keys
      // and would leave "tags.major_brand".
      key = key.substr(12);
    } else if (key.rfind("format.", 0) == 0) {
      key = key.substr(7);
    }
    out[key] = value;
  }
  return out;
}

// Runs recordings with the platform clock at double speed. It lends its Program to the callbacks,
// hands tests copies taken under the lock, and offers waits that give up after a bounded time, so
// a driver that delivers nothing fails the test instead of hanging it.
class SimcamRecordThreads : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    s_program = &m_program;
    // Read before the speed is changed, and before the assertion that may end SetUp, so TearDown
    // has the right value to put back.
    m_speed = platform::clockSpeed();
    ASSERT_TRUE(platform::setClockSpeed(2));
  }
  void TearDown() override {
    // The base class goes down first: a callback that still arrives meanwhile finds s_program set.
    SimcamTest::TearDown();
    platform::setClockSpeed(m_speed);
    s_program = nullptr;
  }

  // Returns a copy, so the caller can walk it while the driver thread goes on appending.
  std::vector<Piece> pieces() {
    std::lock_guard lock(m_program.mutex);
    return m_program.pieces;
  }
  std::vector<std::pair<DWORD, DWORD>> limits() {
    std::lock_guard lock(m_program.mutex);
    return m_program.limits;
  }
  // For tests that record several times in one fixture. Call it while no recording runs, or a late
  // piece of the old one would count for the new.
  void clear() {
    std::lock_guard lock(m_program.mutex);
    m_program.pieces.clear();
    m_program.limits.clear();
  }
  // Waits (bounded) until the callbacks have seen pred hold.
  bool waitFor(const std::function<bool()>& pred) {
    // 4000 turns of Sleep(5) come to a nominal 20 seconds.
    for (int i = 0; i < 4000; ++i) {
      {
        // pred runs with the mutex held, so it must read m_program directly: pieces() or limits()
        // would lock the same non-recursive mutex again. The block ends before the sleep so that
        // the callbacks can get in.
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
    // For AVI recordings only: in a container recording, word is a file position, not a time.
    return waitFor([&] { return !m_program.pieces.empty() && m_program.pieces.back().word >= ms; });
  }

  // Configures and begins a recording; the last-frame pointer the driver wrote.
  LPBYTE startRecording(const Record& r, const DWORD* frameBytes = nullptr) {
    CameraRecordParams p = recordParams(r, frameBytes);
    // The record must be set before begin, which is refused without one. These are EXPECTs because
    // gtest's fatal ASSERTs cannot be used in a function that returns a value.
    EXPECT_TRUE(d().setRecordParams(&p));
    CameraBeginParams b = recordBegin(r.width, r.height);
    EXPECT_TRUE(d().begin(&b));
    return p.pLastFrame;
  }

  // The pieces written at their positions as the program's positioned writer does.
  ::testing::AssertionResult writeFile(const std::vector<Piece>& got, const std::filesystem::path& file) {
    // The file is built in memory first, because a later piece may go back and overwrite bytes
    // already placed.
    std::vector<uint8_t> bytes;
    for (const Piece& p : got) {
      if (p.bytes.size() > kMaxPiece || p.bytes.size() < 8)
        return ::testing::AssertionFailure() << "piece of " << p.bytes.size() << " bytes at " << p.word;
      // A piece may start at the current end but not past it: with 1000 bytes so far, position
      // 1000 appends and 1001 would leave a hole.
      if (p.word > bytes.size())
        return ::testing::AssertionFailure() << "piece at " << p.word << " beyond the end " << bytes.size();
      // Grows the file only when the piece reaches past its end: 100 bytes at 950 in a file of
      // 1000 make it 1050, while a piece wholly inside leaves the size alone.
      if (p.word + p.bytes.size() > bytes.size()) bytes.resize(p.word + p.bytes.size());
      std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + p.word);
    }
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before ffprobe opens it.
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
  // Taken once the recording has begun, so the changes counted later were made while it ran.
  const uint64_t previewChanges = platform::DisplayMemory::instance().changes();
  ASSERT_TRUE(waitClipMs(1000));
  ASSERT_TRUE(d().end());
  const std::vector<Piece> got = pieces();
  EXPECT_GT(platform::DisplayMemory::instance().changes(), previewChanges + 5) << "the preview goes on";

  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got.front().word, 0u) << "stamps count from the first frame";
  // Starts above any real gap; the size check above makes sure that at least four gaps are
  // compared.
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
    // Stamps are rounded down, so slot is found by rounding up. Stamp 133 gives (1995 + 999) /
    // 1000 = 2, and 2 * 1000 / 15 is 133 again. Stamp 134 would give slot 3, whose time is 200,
    // and fail.
    EXPECT_EQ(got[i].word, slot * 1000 / 15);
    if (i > 0) {
      ASSERT_GT(got[i].word, got[i - 1].word);
      shortest = std::min(shortest, got[i].word - got[i - 1].word);
    }
  }
  // Neighbouring slots lie at 0, 66, 133 and 200 ms, so a gap of one slot is 66 or 67. If no two
  // neighbours had both arrived, the shortest gap would be about 133.
  EXPECT_LE(shortest, 67u);
  EXPECT_GE(shortest, 66u);
}

TEST_F(SimcamRecordThreads, ContainerPiecesWrittenAtTheirPositionsMakeAFileThatPlays) {
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed";
  // The 3G2 row sets the MP4 flag: the file name's extension alone sets it apart, yet the brand
  // must change. The two 3GP rows differ in size, and with it the codec goes from h263 to mpeg4.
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
    // Gives a late piece time to arrive, so that the comparison of counts can catch it.
    Sleep(100);
    EXPECT_EQ(pieces().size(), got.size());
    const auto path = device().root() / file;
    ASSERT_TRUE(writeFile(got, path));

    // Not const, because operator[] inserts: a key ffprobe did not report reads as an empty string
    // and fails its comparison.
    auto info = probe(path);
    EXPECT_EQ(info["major_brand"], c.brand);
    EXPECT_EQ(info["stream0.codec_type"], "video");
    EXPECT_EQ(info["stream0.codec_name"], c.codec);
    EXPECT_EQ(info["stream0.width"], std::to_string(c.width));
    EXPECT_EQ(info["stream0.height"], std::to_string(c.height));
    EXPECT_EQ(info["stream0.r_frame_rate"], "15/1");
    // std::stoi throws on an empty string, so a missing frame count becomes 0 and fails the check
    // in the normal way.
    EXPECT_GE(std::stoi(info["stream0.nb_frames"].empty() ? "0" : info["stream0.nb_frames"]), 10);
    EXPECT_EQ(info.count("stream1.codec_type"), 0u) << "no sound was asked for";
    // Decodes the whole file and throws the result away. With -v error and 2>&1, any output is an
    // error message, so empty output is the pass.
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + path.string() + "' -f null - 2>&1"), "");
  }
}

TEST_F(SimcamRecordThreads, AContainerRecordingWithSoundCarriesTheWaveInputAsAac) {
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed";
  // A tone and silence (whose codec packets are a few bytes each); a still picture keeps the
  // video's packets small too.
  useImage(TestImage(320, 240, [](int, int) { return Rgb8{90, 120, 150}; }));
  // The two loudness ranges do not overlap, so silence cannot pass for the tone, nor the tone for
  // silence.
  const struct {
    const char* input;
    double minDb;
    double maxDb;
  } cases[] = {{"tone", -40.0, 0.0}, {"silence", -200.0, -60.0}};
  openCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    clear();
    // The input is chosen before the recording starts, so the whole clip carries it.
    ASSERT_EQ(platform::audioInputCommand({"audio", "input", c.input}).status, platform::kControlOk);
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
    // No -v error here: volumedetect reports its result in the ordinary log, which that option
    // would hide.
    const std::string level = run("ffmpeg -nostdin -i '" + path.string() + "' -af volumedetect -vn -f null - 2>&1");
    const size_t at = level.find("mean_volume: ");
    ASSERT_NE(at, std::string::npos) << level;
    // 13 is the length of "mean_volume: "; std::stod reads the number and stops at the space
    // before the unit.
    const double db = std::stod(level.substr(at + 13));
    EXPECT_GT(db, c.minDb);
    EXPECT_LT(db, c.maxDb);
  }
  // The chosen input outlasts the recording, so the default is put back at the end.
  EXPECT_EQ(platform::audioInputCommand({"audio", "input", "default"}).status, platform::kControlOk);
}

TEST_F(SimcamRecordThreads, TheSizeLimitIsCalledBackOnceAndTheFileStaysWithinIt) {
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed";
  const struct {
    const char* name;
    DWORD container;
    DWORD limitValue;           // the record's size limit
    const char* diskFull;       // the record-disk-full fault, or null
    // The bound the result is held to: the record's limit in the first two rows, the disk's room
    // in the third, whose own limit is far out of reach.
    DWORD expectedMax;
  } cases[] = {
      {"MP4 size limit", CAMERA_RECORD_MP4, 30000, nullptr, 30000},
      {"AVI size limit", CAMERA_RECORD_AVI, 20000, nullptr, 20000},
      {"MP4 on a storage that fills up", CAMERA_RECORD_MP4, 100000000, "25000", 25000},
  };
  openCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    if (c.diskFull) setCamera("record-disk-full", c.diskFull);
    const bool avi = c.container == CAMERA_RECORD_AVI;
    const Record r{.container = c.container,
                   .frameRate = 15,
                   .bitRate = 384000,
                   .limitValue = c.limitValue,
                   .path = avi ? u"\\My Documents\\l.avi" : u"\\My Documents\\l.mp4"};
    startRecording(r);
    ASSERT_TRUE(waitFor([&] { return !m_program.limits.empty(); }));
    // Frames go on being drawn but no more are handed over.
    const size_t atLimit = pieces().size();
    // Four more frames drawn after the limit would have brought more pieces if the session were
    // still handing them over.
    ASSERT_TRUE(waitFrames(4));
    EXPECT_EQ(pieces().size(), atLimit);
    ASSERT_TRUE(d().end());
    ASSERT_TRUE(platform::cameraSettings().clear("record-disk-full"));
    const auto got = pieces();
    // Checked after the session's end, so a second call at any time during it would show.
    ASSERT_EQ(limits().size(), 1u);
    EXPECT_EQ(limits()[0], std::make_pair(CAMERA_LIMIT_TYPE_SIZE, CAMERA_LIMIT_VALUE_SIZE_REACHED));
    if (avi) {
      // The program's writer stores each frame as a chunk with an index entry, and its headers.
      size_t stored = 2048;
      // Each frame is rounded up to an even length and charged 24 bytes more: 5001 bytes count as
      // 5002 + 24 = 5026.
      for (const Piece& p : got) stored += (p.bytes.size() + 1) / 2 * 2 + 24;
      EXPECT_LE(stored, c.expectedMax);
      EXPECT_GE(got.size(), 2u);
    } else {
      const auto path = device().root() / "l.mp4";
      ASSERT_TRUE(writeFile(got, path));
      EXPECT_LE(std::filesystem::file_size(path), c.expectedMax);
      // The lower bound shows that the recording used its room and did not stop far too early.
      EXPECT_GT(std::filesystem::file_size(path), c.expectedMax / 2);
      EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + path.string() + "' -f null - 2>&1"), "");
    }
  }
}

TEST_F(SimcamRecordThreads, TheLastFrameIsThePreviewRectangleTurnedAndOutlivesTheSession) {
  // Bright left half, dark right half, as the sensor sees it.
  useImage(TestImage(320, 240, [](int x, int) { return x < 160 ? Rgb8{230, 230, 230} : Rgb8{20, 20, 20}; }));
  openCamera();
  const DWORD frameBytes = kLastFrameBytes;
  const Record r{.container = CAMERA_RECORD_AVI};
  // The record is set apart from begin here, so the last frame can be looked at before a frame has
  // been recorded.
  CameraRecordParams p = recordParams(r, &frameBytes);
  ASSERT_TRUE(d().setRecordParams(&p));
  ASSERT_NE(p.pLastFrame, nullptr);
  const LPBYTE last = p.pLastFrame;
  // Width x height of the frame: the preview rectangle turned onto its side.
  const int w = platform::kDisplayHeight;
  const int h = platform::kDisplayWidth;
  // Mean brightness of columns x0 to x1 - 1 over all rows. It reads the driver's own buffer
  // without a lock, so it is called only while no recording runs.
  auto meanY = [&](int x0, int x1) {
    double sum = 0;
    for (int y = 0; y < h; ++y)
      for (int x = x0; x < x1; ++x) sum += last[static_cast<size_t>(y) * w + x];
    return sum / ((x1 - x0) * h);
  };
  EXPECT_EQ(meanY(0, w), 0.0) << "black before the first frame";
  // The w * h brightness bytes come first, so this index is the first chroma byte.
  EXPECT_EQ(last[static_cast<size_t>(w) * h], 128) << "neutral chroma";

  CameraBeginParams b = recordBegin(r.width, r.height);
  ASSERT_TRUE(d().begin(&b));
  ASSERT_TRUE(waitPieces(3));
  ASSERT_TRUE(d().end());
  // The program reads it after the session, while the preview runs again.
  beginPreview();
  ASSERT_TRUE(waitFrames(2));
  ASSERT_TRUE(d().end());
  // Eight columns on each side of the middle are left out, so a softened edge between the halves
  // does not disturb the means.
  EXPECT_GT(meanY(0, w / 2 - 8), 200);
  EXPECT_LT(meanY(w / 2 + 8, w), 40);
  Jpeg j;
  ASSERT_TRUE(decodeJpeg(pieces().back().bytes, j));
  // Samples the middle row at a quarter of the width, row 72 and column 44 of 176 x 144, which is
  // in the bright half.
  EXPECT_GT(j.grey[static_cast<size_t>(j.height / 2) * j.width + j.width / 4], 200) << "the frames show the same";

  // Without a frame size the program gets no last frame.
  p = recordParams(r, nullptr);
  ASSERT_TRUE(d().setRecordParams(&p));
  EXPECT_EQ(p.pLastFrame, nullptr);
}

TEST_F(SimcamRecordThreads, FaultSwitchesFailTheStartAndDropFrames) {
  openCamera();
  const Record r{.container = CAMERA_RECORD_AVI, .frameRate = 15};
  CameraRecordParams p = recordParams(r, nullptr);
  ASSERT_TRUE(d().setRecordParams(&p));
  CameraBeginParams b = recordBegin(r.width, r.height);
  setCamera("record-begin-fails", "1");
  EXPECT_FALSE(d().begin(&b));
  // A start that failed must not deliver later either, so some time passes before the check.
  Sleep(100);
  EXPECT_TRUE(pieces().empty());

  // The record is still there for the next try; every third frame is lost.
  ASSERT_TRUE(platform::cameraSettings().clear("record-begin-fails"));
  setCamera("record-drop-every", "3");
  // Begins without setting the record again: a failed start leaves it in place, whereas a
  // successful one uses it up.
  ASSERT_TRUE(d().begin(&b));
  ASSERT_TRUE(waitClipMs(1000));
  ASSERT_TRUE(d().end());
  std::vector<DWORD> slots;
  for (const Piece& piece : pieces()) slots.push_back((piece.word * 15 + 999) / 1000);
  ASSERT_GE(slots.size(), 6u);
  // Slots 2, 5, 8 and so on are the lost ones. A lost frame still takes up its slot, so the stamps
  // leave a gap rather than closing up.
  for (DWORD slot : slots) EXPECT_NE(slot % 3, 2u) << "slot " << slot;
  EXPECT_NE(std::find(slots.begin(), slots.end(), 0u), slots.end());
  // Together with slot 0 above, this shows that frames of both other remainders arrive, so not
  // more than every third is lost.
  EXPECT_GT(std::count_if(slots.begin(), slots.end(), [](DWORD s) { return s % 3 == 1; }), 0);
}

TEST_F(SimcamRecordThreads, RecordsAndRecordingSessionsThatMakeNoSenseAreRefused) {
  const Record good{.container = CAMERA_RECORD_MP4, .path = u"\\My Documents\\c.mp4"};
  const DWORD badBytes = 100;
  // Each entry spoils one thing in a record that is otherwise good, so the refusal can be laid to
  // that change.
  const struct {
    const char* name;
    std::function<void(CameraRecordParams&)> change;
  } records[] = {
      {"record size", [](CameraRecordParams& p) { p.cbSize = 560; }},
      {"no container", [](CameraRecordParams& p) { p.dwFlags &= ~CAMERA_RECORD_MP4; }},
      {"two containers", [](CameraRecordParams& p) { p.dwFlags |= CAMERA_RECORD_AVI; }},
      {"sound and no sound", [](CameraRecordParams& p) { p.dwFlags |= CAMERA_RECORD_AUDIO; }},
      {"neither sound nor none", [](CameraRecordParams& p) { p.dwFlags &= ~CAMERA_RECORD_NO_AUDIO; }},
      {"unknown flag", [](CameraRecordParams& p) { p.dwFlags |= 0x8; }},
      {"limit kind unlike the flags", [](CameraRecordParams& p) { p.dwLimitKind = CAMERA_RECORD_LIMIT_TIME; }},
      {"two limit flags", [](CameraRecordParams& p) { p.dwFlags |= CAMERA_RECORD_LIMIT_TIME; }},
      {"odd width", [](CameraRecordParams& p) { p.nWidth = 177; }},
      {"tiny height", [](CameraRecordParams& p) { p.nHeight = 8; }},
      {"frame rate 0", [](CameraRecordParams& p) { p.nFrameRate = 0; }},
      {"frame rate 31", [](CameraRecordParams& p) { p.nFrameRate = 31; }},
      {"no bit rate", [](CameraRecordParams& p) { p.nBitRate = 0; }},
      {"empty path", [](CameraRecordParams& p) { p.szPath[0] = 0; }},
      {"path without end", [](CameraRecordParams& p) { std::fill(std::begin(p.szPath), std::end(p.szPath), u'a'); }},
      {"frame bytes", [&](CameraRecordParams& p) { p.pnFrameBytes = &badBytes; }},
  };
  CameraRecordParams p = recordParams(good, nullptr);
  EXPECT_FALSE(d().setRecordParams(&p)) << "the camera is not open";
  openCamera();
  for (const auto& c : records) {
    SCOPED_TRACE(c.name);
    // Filled anew for each case so that changes do not pile up.
    p = recordParams(good, &kLastFrameBytes);
    c.change(p);
    // A pointer that is not null goes in, so the null found afterwards must have been written by
    // the driver on refusal.
    p.pLastFrame = reinterpret_cast<LPBYTE>(&p);
    EXPECT_FALSE(d().setRecordParams(&p));
    EXPECT_EQ(p.pLastFrame, nullptr);
  }

  CameraBeginParams b = recordBegin(good.width, good.height);
  // Also shows that none of the refused records above was kept.
  EXPECT_FALSE(d().begin(&b)) << "no record yet";
  const struct {
    const char* name;
    std::function<void(CameraBeginParams&)> change;
  } begins[] = {
      {"still encode kind", [](CameraBeginParams& q) { q.byEncodeKind = CAMERA_ENCODE_STILL; }},
      {"no callback", [](CameraBeginParams& q) { q.pfnFrameCallback = nullptr; }},
      {"encode rectangle not the record's", [](CameraBeginParams& q) { q.nEncodeRight = 351; }},
  };
  p = recordParams(good, nullptr);
  // This one record serves all the begins below: a refused begin does not use it up, as the good
  // begin at the end proves.
  ASSERT_TRUE(d().setRecordParams(&p));
  for (const auto& c : begins) {
    SCOPED_TRACE(c.name);
    b = recordBegin(good.width, good.height);
    c.change(b);
    EXPECT_FALSE(d().begin(&b));
  }
  // A recording takes its record; none is changed while it runs, and the next needs a new one.
  b = recordBegin(good.width, good.height);
  ASSERT_TRUE(d().begin(&b));
  // p was accepted earlier, so the running session is the reason for this refusal.
  EXPECT_FALSE(d().setRecordParams(&p));
  ASSERT_TRUE(d().end());
  // The same b began a session a moment ago; what is gone is the record, which that session took.
  EXPECT_FALSE(d().begin(&b));
}

}  // namespace
}  // namespace simcam_test

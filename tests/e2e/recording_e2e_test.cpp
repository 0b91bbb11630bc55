// Video end to end on the sped-up clock: in each video format a profile offers, the camera key records and stops a
// clip that ffprobe and ffmpeg read back; a time limit, a size limit and a nearly full storage end
// it by themselves and keep it; a suspend during the recording removes it.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace {

using std::chrono::seconds;

// What ffprobe says of a clip's first video stream and its container.
struct Probe {
  bool ok = false;
  std::map<std::string, std::string> video;  // the stream's keys
  std::string format;                        // format_name
  double dDuration = 0;
  int nStreams = 0;
  bool bAudio = false;
};

Probe ProbeClip(const std::filesystem::path& clip) {
  Probe probe;
  const ProcessResult r = RunProcess("/usr/bin/ffprobe",
                                     {"-v", "error", "-count_frames", "-show_entries",
                                      "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames:"
                                      "format=format_name,duration,nb_streams",
                                      "-of", "default", clip.string()},
                                     {});
  if (r.exitCode != 0) return probe;
  std::istringstream lines(r.output);
  std::string line;
  std::map<std::string, std::string> stream;
  while (std::getline(lines, line)) {
    if (line == "[/STREAM]") {
      if (stream["codec_type"] == "video" && probe.video.empty()) probe.video = stream;
      probe.bAudio = probe.bAudio || stream["codec_type"] == "audio";
      stream.clear();
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    stream[key] = value;
    if (key == "format_name") probe.format = value;
    if (key == "duration" && value != "N/A") probe.dDuration = std::stod(value);
    if (key == "nb_streams") probe.nStreams = std::stoi(value);
  }
  probe.ok = !probe.video.empty();
  return probe;
}

// The AVI main header's total frame count, read from the file's own bytes.
uint32_t AviHeaderFrames(const std::filesystem::path& clip) {
  std::ifstream in(clip, std::ios::binary);
  std::vector<unsigned char> head(64);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  if (!in || std::string(head.begin() + 24, head.begin() + 28) != "avih") return 0xFFFFFFFF;
  return head[48] | head[49] << 8 | head[50] << 16 | static_cast<uint32_t>(head[51]) << 24;
}

class RecordingE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    m_env["CAMERA_CLOCK_SPEED"] = "4";
    TurnReviewOff();
  }
  // The video profile's format and limit, before the camera starts.
  void SetProfile(const std::string& fileFormat, const std::string& limitOn = "0", const std::string& timeType = "0",
                  const std::string& limitSize = "0") {
    const std::string key = "HKLM\\SOFTWARE\\Tarsk\\Camera\\P2";
    ASSERT_EQ(Registry({"set", key, "CaptureFormat", "dword", fileFormat}), 0);
    ASSERT_EQ(Registry({"set", key, "EnableRecLimit", "dword", limitOn}), 0);
    ASSERT_EQ(Registry({"set", key, "RecLimitedType", "dword", timeType}), 0);
    ASSERT_EQ(Registry({"set", key, "RecLimitSize", "dword", limitSize}), 0);
  }
  // The device's trace log holds every run on it: the waits count the runs before them.
  int TraceCount(const std::string& text) const {
    const std::string trace = Trace();
    int n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
    return n;
  }
  bool WaitTraceCount(const std::string& text, int nCount, int nSeconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (TraceCount(text) >= nCount) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  // The camera on the video profile, and a recording started with the camera key.
  ChildProcess& StartRecording() {
    ChildProcess& camera = StartAndWaitIdle({"/v"});
    m_nRecordings = TraceCount("  Start the video recording") + 1;
    EXPECT_EQ(Device({"key", "camera"}).exitCode, 0);
    EXPECT_TRUE(WaitTraceCount("  Start the video recording", m_nRecordings)) << Trace();
    return camera;
  }
  // Waits for the end of the recording (the engine stopped and the preview back).
  void WaitRecordingEnd() {
    EXPECT_TRUE(WaitTraceCount("    -RecordEnd()", m_nRecordings)) << Trace();
    EXPECT_EQ(Device({"idle", "--timeout", "40000"}).exitCode, 0) << Trace();
  }
  int m_nRecordings = 0;
  std::vector<std::filesystem::path> Clips() const {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir / "fs", ec)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".avi" || ext == ".mp4" || ext == ".3gp" || ext == ".3g2") found.push_back(entry.path());
    }
    return found;
  }
  static void ExpectCleanDecode(const std::filesystem::path& clip) {
    const ProcessResult r = RunProcess("/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-i", clip.string(), "-f", "null", "-"}, {});
    EXPECT_EQ(r.exitCode, 0) << clip;
    EXPECT_EQ(r.output, "") << clip;
  }
  std::string OpenBoxes() { return Device({"msgbox"}).output; }
};

TEST_F(RecordingE2e, EveryVideoFormatRecordsAClipTheToolsPlay) {
  struct Row {
    const char* fileFormat;
    const char* extension;
    const char* formatName;  // a part of ffprobe's format_name
  };
  // The profiles offer these three; 3G2 comes only from the menu (tests/app/recording).
  const Row rows[] = {{"8", ".avi", "avi"}, {"16", ".mp4", "mp4"}, {"32", ".3gp", "3gp"}};
  size_t nClips = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extension);
    ASSERT_NO_FATAL_FAILURE(SetProfile(row.fileFormat));
    ChildProcess& camera = StartRecording();
    // The time on the screen runs while it records.
    EXPECT_TRUE(WaitTraceCount("[Cam-AP] : recording time 00:00:02", m_nRecordings)) << Trace();
    ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
    WaitRecordingEnd();
    EXPECT_EQ(OpenBoxes().find("Camera"), std::string::npos) << OpenBoxes();
    Close(camera);

    const std::vector<std::filesystem::path> clips = Clips();
    ASSERT_EQ(clips.size(), ++nClips) << Trace();
    std::filesystem::path clip;
    for (const auto& c : clips)
      if (c.extension() == row.extension) clip = c;
    ASSERT_FALSE(clip.empty()) << Trace();
    Probe probe = ProbeClip(clip);
    ASSERT_TRUE(probe.ok) << clip;
    EXPECT_NE(probe.format.find(row.formatName), std::string::npos) << probe.format;
    // The profile's large size and the frame rate its "Recparam" key gives.
    EXPECT_EQ(probe.video["width"], "320");
    EXPECT_EQ(probe.video["height"], "240");
    EXPECT_EQ(probe.video["r_frame_rate"], "10/1");
    EXPECT_GE(probe.dDuration, 2.0) << clip;
    EXPECT_LT(probe.dDuration, 30.0) << clip;
    ExpectCleanDecode(clip);
    if (std::string(row.extension) == ".avi") {
      EXPECT_EQ(probe.video["codec_name"], "mjpeg");
      EXPECT_TRUE(probe.bAudio) << "the profile records sound";
      EXPECT_EQ(std::to_string(AviHeaderFrames(clip)), probe.video["nb_read_frames"]);
    }
  }
}

TEST_F(RecordingE2e, ATenSecondLimitEndsTheClipAtTenSeconds) {
  ASSERT_NO_FATAL_FAILURE(SetProfile("8", "1", "1", "10"));
  ChildProcess& camera = StartRecording();
  WaitRecordingEnd();
  Close(camera);
  const std::vector<std::filesystem::path> clips = Clips();
  ASSERT_EQ(clips.size(), 1u) << Trace();
  const Probe probe = ProbeClip(clips[0]);
  ASSERT_TRUE(probe.ok);
  // The timer asks at its first tick past the limit; the writer takes nothing stamped later than
  // 250 ms past it.
  EXPECT_GE(probe.dDuration, 9.5);
  EXPECT_LE(probe.dDuration, 10.75);
  ExpectCleanDecode(clips[0]);
}

TEST_F(RecordingE2e, ASizeLimitEndsTheClipBelowTheSize) {
  ASSERT_NO_FATAL_FAILURE(SetProfile("8", "1", "0", "250"));
  ChildProcess& camera = StartRecording();
  WaitRecordingEnd();
  Close(camera);
  const std::vector<std::filesystem::path> clips = Clips();
  ASSERT_EQ(clips.size(), 1u) << Trace();
  EXPECT_LE(std::filesystem::file_size(clips[0]), 250u * 1024);
  EXPECT_GT(std::filesystem::file_size(clips[0]), 100u * 1024);
  ASSERT_TRUE(ProbeClip(clips[0]).ok);
  ExpectCleanDecode(clips[0]);
}

TEST_F(RecordingE2e, ANearlyFullStorageEndsTheRecordingAndKeepsAPlayableClip) {
  ASSERT_NO_FATAL_FAILURE(SetProfile("8"));
  ChildProcess& camera = StartAndWaitIdle({"/v"});
  ASSERT_EQ(Device({"storage", "main", "free", "3000000"}).exitCode, 0);
  m_nRecordings = 1;
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  EXPECT_TRUE(WaitTrace("  Start the video recording")) << Trace();
  WaitRecordingEnd();
  EXPECT_NE(Trace().find("Reserved meta data size is not enough"), std::string::npos) << Trace();
  EXPECT_EQ(OpenBoxes().find("Camera"), std::string::npos) << OpenBoxes();
  Close(camera);
  const std::vector<std::filesystem::path> clips = Clips();
  ASSERT_EQ(clips.size(), 1u) << Trace();
  ASSERT_TRUE(ProbeClip(clips[0]).ok);
  ExpectCleanDecode(clips[0]);
}

TEST_F(RecordingE2e, ASuspendDuringTheRecordingRemovesTheClip) {
  ASSERT_NO_FATAL_FAILURE(SetProfile("16"));
  ChildProcess& camera = StartRecording();
  ASSERT_EQ(Device({"power", "suspend"}).exitCode, 0);
  ASSERT_EQ(Device({"power", "resume"}).exitCode, 0);
  WaitRecordingEnd();
  Close(camera);
  EXPECT_TRUE(Clips().empty()) << Trace();
}

}  // namespace

// camera-request against the real camera: a photo asked for by another program, read back by
// exiftool, with the device registry as it was before; and the tool's answers without a camera.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

namespace fs = std::filesystem;

// Splits at line feeds. A closing line feed adds no empty last entry, so "320\n240\n" gives two
// lines, and an empty text gives none, while blank lines in between are kept and count.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

class CaptureRequestE2e : public E2eTest {
 protected:
  // The tool finds the test's device through m_env, so the dump is of this test's registry and not
  // of another device.
  std::string Export() { return RunProcess(Program("camera-registry"), {"export"}, m_env).output; }
};

TEST_F(CaptureRequestE2e, PhotoRequestSavesAValidPictureAndLeavesTheRegistryAsItWas) {
  if (!fs::exists("/usr/bin/exiftool")) GTEST_SKIP() << "exiftool is not installed";
  // A first run writes what a new device lacks; the registry after it is the user's state.
  ASSERT_NO_FATAL_FAILURE(Close(StartAndWaitIdle()));
  // Taken after the first run has closed, so the values a camera stores on a new device are in
  // both dumps and only what the request changed can make them differ.
  const std::string before = Export();

  ChildProcess& camera = StartAndWaitIdle();
  // A child process instead of RunProcess: the tool ends only with the reply, and until then the
  // test itself has to press the keys that bring the reply about.
  ChildProcess request(Program("camera-request"), {"--host-path", "--details", "photo", "--size", "16"},
                       m_env);
  // The shutter is pressed only once the camera has taken up the request; a press before that
  // would not belong to it.
  ASSERT_TRUE(WaitTrace("  Prepare to enter camera view")) << request.output() << Trace();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  ASSERT_NO_FATAL_FAILURE(Shoot());
  // The review of a requested picture: Return accepts it, the reply goes out and the camera ends.
  ASSERT_EQ(Device({"key", "action"}).exitCode, 0);
  ASSERT_EQ(request.wait(std::chrono::seconds(60)), 0) << request.output() << Trace();
  EXPECT_EQ(camera.wait(std::chrono::seconds(30)), 0) << camera.output();

  const std::vector<std::string> out = Lines(request.output());
  // The path, then the six lines that --details adds.
  ASSERT_EQ(out.size(), 7u) << request.output();
  const fs::path picture = out[0];
  EXPECT_EQ(picture, m_dir / "fs" / "My Documents" / "My Pictures" / "IMAGE_001.jpg");
  EXPECT_EQ(std::vector<std::string>(out.begin() + 1, out.end()),
            (std::vector<std::string>{"type 0", "format 2", "orientation 0", "size 16", "limit 0",
                                      "folder \\My Documents\\My Pictures"}));
  const ProcessResult validate =
      RunProcess("/usr/bin/exiftool", {"-validate", "-warning", "-error", "-a", picture.string()}, {});
  // The whole output is compared, so a single warning or error line from exiftool fails the test
  // too.
  EXPECT_EQ(Lines(validate.output), std::vector<std::string>{"Validate                        : OK"})
      << validate.output;
  const ProcessResult size =
      RunProcess("/usr/bin/exiftool", {"-s3", "-ImageWidth", "-ImageHeight", picture.string()}, {});
  // With -s3 exiftool prints bare values, one to a line: first the width, then the height.
  EXPECT_EQ(size.output, "320\n240\n");

  EXPECT_EQ(Export(), before);
}

// A clip for another program: its limit ends the recording, the review's accept replies with the
// kept clip, and it plays for about the limit.
TEST_F(CaptureRequestE2e, VideoRequestWithALimitAnswersWithAPlayableClipOfThatLength) {
  if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  // Set before either program starts, because each is handed m_env at its start.
  m_env["CAMERA_CLOCK_SPEED"] = "4";
  ChildProcess& camera = StartAndWaitIdle();
  ChildProcess request(Program("camera-request"), {"--host-path", "video", "--limit", "5"}, m_env);
  ASSERT_TRUE(WaitTrace("  Prepare to enter camera view")) << request.output() << Trace();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  // The only press of the key: no second one stops the recording, so RecordEnd in the trace comes
  // from the limit.
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("    -RecordEnd()", 90)) << Trace();
  ASSERT_EQ(Device({"idle", "--timeout", "40000"}).exitCode, 0) << Trace();
  ASSERT_TRUE(TraceHas("+++[Camera]+++ Switch2Review")) << Trace();
  ASSERT_EQ(Device({"key", "action"}).exitCode, 0);
  ASSERT_EQ(request.wait(std::chrono::seconds(60)), 0) << request.output() << Trace();
  EXPECT_EQ(camera.wait(std::chrono::seconds(30)), 0) << camera.output();

  const std::vector<std::string> out = Lines(request.output());
  // Without --details the reply is the path alone.
  ASSERT_EQ(out.size(), 1u) << request.output();
  const fs::path clip = out[0];
  EXPECT_EQ(clip.parent_path(), m_dir / "fs" / "My Documents" / "My Videos");
  const ProcessResult probe = RunProcess(
      "/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", clip.string()}, {});
  ASSERT_EQ(probe.exitCode, 0) << probe.output;
  const double dSeconds = std::stod(probe.output);
  // Around the limit of 5 seconds the clip may be up to half a second short or one second long.
  EXPECT_GT(dSeconds, 4.5) << probe.output;
  EXPECT_LT(dSeconds, 6.0) << probe.output;
  // The duration comes from the container, so the clip is also decoded to its end with the frames
  // thrown away. At this log level ffmpeg prints errors only, hence the empty output expected
  // below.
  const ProcessResult decode =
      RunProcess("/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-i", clip.string(), "-f", "null", "-"}, {});
  EXPECT_EQ(decode.exitCode, 0);
  EXPECT_EQ(decode.output, "");
}

TEST_F(CaptureRequestE2e, TheToolAnswersWithoutACameraAndForRecordsItCannotSend) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int nExit;
    const char* text;
  };
  // Exit code 3 stands for no camera running, 2 for a request the tool refuses. The name of 260
  // characters is one over the limit of 259.
  const Case aCases[] = {
      {"no camera runs", {"photo"}, 3, "no camera runs on the device"},
      {"a name longer than a field", {"photo", "--name", std::string(260, 'n')}, 2, "longer than the 259"},
      {"the short form has no name", {"--form", "short", "photo", "--name", "a.jpg"}, 2, "short form"},
      {"an unknown kind", {"movie"}, 2, "unknown request kind"},
  };
  for (const Case& c : aCases) {
    // Names the case in a failure message; as the checks are EXPECTs, the cases after a failed one
    // still run.
    SCOPED_TRACE(c.what);
    const ProcessResult r = RunProcess(Program("camera-request"), c.args, m_env);
    EXPECT_EQ(r.exitCode, c.nExit) << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
  }
}

}  // namespace

// A photo write cut short by a crash or a stopped storage, a registry that cannot be read, and a
// picture folder on a full file system of its own, with the real programs.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kPictureFolder = "My Documents/My Pictures";

class CaptureFileE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    TurnReviewOff();
  }
  fs::path Pictures() const { return m_dir / "fs" / kPictureFolder; }
  // Every name in the picture folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Pictures(), ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool IsJpeg(const std::string& name) const {
    return RunProcess("/usr/bin/identify", {"-format", "%m", (Pictures() / name).string()}, {}).output ==
           "JPEG";
  }
  int Count(const std::string& text) const {
    const std::string trace = Trace();
    int n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + text.size())) ++n;
    return n;
  }
};

TEST_F(CaptureFileE2e, AProgramKilledDuringThePhotoWriteLeavesNoPartialPhotoAndTheNextOneTakesItsNumber) {
  ChildProcess& first = StartAndWaitIdle();
  Shoot();
  ASSERT_EQ(Names(), std::vector<std::string>{"IMAGE_001.jpg"}) << Trace();
  ASSERT_EQ(Device({"fault", "write-stop", "2000", "kill"}).exitCode, 0);
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  EXPECT_NE(first.wait(seconds(60)), 0) << "the program was to die in the write";
  ASSERT_TRUE(TraceHas("[platform] write fault: \"IMAGE_002.jpg.~cam\" stopped after 2000 bytes")) << Trace();
  // What the crash left: the first photo and the cut-short one under its temporary name only.
  ASSERT_EQ(Names(), (std::vector<std::string>{"IMAGE_001.jpg", "IMAGE_002.jpg.~cam"}));
  EXPECT_EQ(fs::file_size(Pictures() / "IMAGE_002.jpg.~cam"), 2000u);

  ChildProcess& second = StartAndWaitIdle();
  EXPECT_EQ(Names(), std::vector<std::string>{"IMAGE_001.jpg"});
  EXPECT_EQ(Count("[Cam-AP] : removed the interrupted capture"), 1) << Trace();
  Shoot();
  Shoot();
  Close(second);
  // No number skipped, none used twice, every photo whole.
  ASSERT_EQ(Names(), (std::vector<std::string>{"IMAGE_001.jpg", "IMAGE_002.jpg", "IMAGE_003.jpg"}))
      << Trace();
  for (const std::string& name : Names()) EXPECT_TRUE(IsJpeg(name)) << name;
}

TEST_F(CaptureFileE2e, AStorageThatStopsDuringTheWriteIsReportedAndTheNumberKept) {
  ChildProcess& camera = StartAndWaitIdle();
  ASSERT_EQ(Device({"fault", "write-stop", "2000", "fail"}).exitCode, 0);
  Shoot();
  EXPECT_TRUE(Names().empty()) << Trace();
  // The program lives on, so it tells the user the photo was not saved.
  EXPECT_EQ(Count("IMAGE_001.jpg failed, 29"), 1) << Trace();
  EXPECT_EQ(Count("[Cam-AP] : error box 30020"), 1) << Trace();
  ASSERT_EQ(Device({"key", "action"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  Shoot();
  Close(camera);
  ASSERT_EQ(Names(), std::vector<std::string>{"IMAGE_001.jpg"}) << Trace();
  EXPECT_TRUE(IsJpeg("IMAGE_001.jpg"));
}

TEST_F(CaptureFileE2e, AnUnreadableRegistryIsSetAsideToldOnceAndReplacedByTheDefaults) {
  const std::string garbage(5000, 'g');
  { std::ofstream(m_dir / "registry.db", std::ios::binary | std::ios::trunc) << garbage; }
  std::error_code ec;
  fs::remove(m_dir / "registry.db-wal", ec);
  fs::remove(m_dir / "registry.db-shm", ec);

  ChildProcess& camera = StartCamera();
  ProcessResult boxes;
  for (int i = 0; i < 300; ++i) {
    boxes = Device({"msgbox"});
    if (boxes.exitCode == 0 && boxes.output.find("registry.db.corrupt-") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(boxes.output.find("registry.db.corrupt-"), std::string::npos) << boxes.output << Trace();
  ASSERT_EQ(Device({"answer", "ok"}).exitCode, 0);
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  EXPECT_EQ(Device({"msgbox"}).output.find("corrupt"), std::string::npos);
  Shoot();
  Close(camera);

  // The broken file kept byte for byte, and said once in the trace.
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(m_dir))
    if (entry.path().filename().string().rfind("registry.db.corrupt-", 0) == 0) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream in(aside[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), garbage);
  EXPECT_EQ(Count("cannot be used as the registry"), 1) << Trace();
  // The fresh registry has the defaults and the settings the program saved at its exit.
  EXPECT_EQ(Registry({"get", "HKLM\\Drivers\\BuiltIn\\Camera", "SensorType"}), 0);
  EXPECT_EQ(Registry({"get", "HKCU\\Software\\Tarsk\\Camera\\4.08\\Preferences", "Values"}), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"IMAGE_001.jpg"});

  // The next start says nothing more.
  ChildProcess& again = StartAndWaitIdle();
  EXPECT_EQ(Device({"msgbox"}).output.find("corrupt"), std::string::npos);
  Close(again);
}

// The picture folder on a file system of its own that is full: the counter shows no room and the
// shutter refuses before the shot, though the rest of the device has plenty.
TEST_F(CaptureFileE2e, AFullPictureFolderOnItsOwnFileSystemRefusesTheShotBeforeItIsTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  fs::create_directories(Pictures());
  if (mount("camera-e2e", Pictures().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=400k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  ChildProcess& camera = StartAndWaitIdle();
  Shoot();
  Close(camera);
  const std::vector<std::string> names = Names();
  ASSERT_EQ(umount2(Pictures().c_str(), MNT_DETACH), 0) << std::strerror(errno);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(Count("Disk Full"), 1) << Trace();
  EXPECT_EQ(Count("[Cam-AP] : error box 30020, code 46022"), 1) << Trace();
  EXPECT_EQ(Count("CaptureCBFcn"), 0) << "the shot was taken";
}

}  // namespace

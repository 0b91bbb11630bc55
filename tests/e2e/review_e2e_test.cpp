// The review's buttons end to end: the viewer, delete and MMS with its reduced copy on a photo, the
// contact picture handed to the chosen contact, and a clip's review with its last frame, its delete
// and its player.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e_fixture.h"
#include "screenshot.h"

namespace {

constexpr char kPictures[] = "\\My Documents\\My Pictures\\";

class ReviewE2e : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // The review stays until a button ends it, however slow the machine.
    ASSERT_EQ(Registry({"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\General", "EnableActionScreen", "dword", "3"}), 0);
    // The buttons are stepped by presses in quick succession: the key-repeat interval would drop a
    // press that comes within 10 ms of device time of the one before on a loaded machine.
    ASSERT_EQ(Registry({"set", "HKLM\\Software\\Tarsk\\Camera\\Common", "ContinueKeyInterval2", "dword", "0"}), 0);
  }
  // Moves the review's selection n buttons on (back, delete, send, viewer) and presses it.
  void PressReviewButton(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(Device({"key", "down"}).exitCode, 0);
    ASSERT_EQ(Device({"key", "action"}).exitCode, 0);
    const ProcessResult idle = Device({"idle", "--timeout", "40000"});
    ASSERT_EQ(idle.exitCode, 0) << idle.output;
  }
  void Answer(const std::string& entry) {
    const ProcessResult r = Device({"answer", entry});
    ASSERT_EQ(r.exitCode, 0) << r.output << Device({"msgbox"}).output;
    ASSERT_EQ(Device({"idle", "--timeout", "40000"}).exitCode, 0) << Trace();
  }
  std::filesystem::path PictureFile(const std::string& name) const {
    return m_dir / "fs" / "My Documents" / "My Pictures" / name;
  }
  std::string Programs() { return Device({"programs"}).output; }
  int TraceCount(const std::string& text) const {
    const std::string trace = Trace();
    int n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(ReviewE2e, ViewerDeleteAndMmsGetTheRightFiles) {
  ChildProcess& camera = StartAndWaitIdle();
  Shoot();
  ASSERT_TRUE(std::filesystem::exists(PictureFile("IMAGE_001.jpg"))) << Trace();
  PressReviewButton(3);
  const std::string viewer = Programs();
  EXPECT_NE(viewer.find("program \\Windows\\pimg.exe\ncommand-line \"" + std::string(kPictures) + "IMAGE_001.jpg\""),
            std::string::npos)
      << viewer;
  EXPECT_NE(viewer.find("file " + std::string(kPictures) + "IMAGE_001.jpg " +
                        std::to_string(std::filesystem::file_size(PictureFile("IMAGE_001.jpg")))),
            std::string::npos)
      << viewer;

  // Delete asks first; yes removes the file, and its number is free for the next shot.
  Shoot();
  ASSERT_TRUE(std::filesystem::exists(PictureFile("IMAGE_002.jpg"))) << Trace();
  PressReviewButton(1);
  const std::string question = Device({"msgbox"}).output;
  EXPECT_NE(question.find("Delete this file?"), std::string::npos) << question;
  EXPECT_TRUE(std::filesystem::exists(PictureFile("IMAGE_002.jpg")));
  Answer("35011");
  EXPECT_FALSE(std::filesystem::exists(PictureFile("IMAGE_002.jpg")));

  // MMS: the picture is larger than the MMS limit, so the reduced copy goes.
  Shoot();
  ASSERT_TRUE(std::filesystem::exists(PictureFile("IMAGE_002.jpg"))) << Trace();
  ASSERT_EQ(Device({"programs", "clear"}).exitCode, 0);
  PressReviewButton(2);
  const std::string menu = Device({"msgbox"}).output;
  EXPECT_NE(menu.find("options=4002:\"E-mail\",4000:\"Send via MMS\",4003:\"Bluetooth\""), std::string::npos) << menu;
  Answer("4000");
  Answer("4000");
  EXPECT_NE(Device({"msgbox"}).output.find("too large for MMS"), std::string::npos);
  Answer("35011");
  const std::filesystem::path copy = PictureFile("IMAGE_002_Resize.jpg");
  ASSERT_TRUE(std::filesystem::exists(copy)) << Trace();
  const ProcessResult exif = RunProcess("/usr/bin/exiftool", {"-s3", "-ImageWidth", "-ImageHeight", "-Make", copy.string()}, {});
  EXPECT_EQ(exif.exitCode, 0) << exif.output;
  EXPECT_EQ(exif.output.substr(0, 8), "640\n480\n") << exif.output;
  EXPECT_GT(exif.output.size(), 8u) << "no EXIF maker: " << exif.output;
  const std::string mms = Programs();
  EXPECT_EQ(mms.rfind("program \\Windows\\mms.exe\ncommand-line -attach \"" + std::string(kPictures) +
                          "IMAGE_002_Resize.jpg\"",
                      0),
            0u)
      << mms;
  EXPECT_TRUE(std::filesystem::exists(PictureFile("IMAGE_002.jpg")));
  Close(camera);
}

TEST_F(ReviewE2e, ContactPictureGoesToTheChosenContact) {
  ASSERT_EQ(Device({"contacts", "add", "Anna"}).output, "1\n");
  ASSERT_EQ(Device({"contacts", "add", "Ben"}).output, "2\n");
  ASSERT_EQ(Device({"contacts", "choose", "2"}).exitCode, 0);
  ChildProcess& camera = StartAndWaitIdle({"/p"});
  Shoot();
  const std::string offer = Device({"msgbox"}).output;
  ASSERT_NE(offer.find("Assign this picture to a contact?"), std::string::npos) << offer;
  Answer("35011");
  const std::vector<std::filesystem::path> pictures = Pictures(m_dir / "fs" / "My Documents");
  ASSERT_EQ(pictures.size(), 1u);
  const auto size = std::to_string(std::filesystem::file_size(pictures[0]));
  EXPECT_EQ(Device({"contacts"}).output, "1 Anna photo 0\n2 Ben photo " + size + "\n");
  Close(camera);
}

// The clips on the device (the save folder of the video profile).
std::vector<std::filesystem::path> ClipsIn(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
    if (entry.path().extension() == ".mp4") found.push_back(entry.path());
  return found;
}

TEST_F(ReviewE2e, AClipsReviewShowsItsLastFrameDeletesItAndHandsItToThePlayer) {
  m_env["CAMERA_CLOCK_SPEED"] = "4";
  ChildProcess& camera = StartAndWaitIdle({"/v"});
  // One clip of a few frames: the camera key starts and stops it.
  auto record = [&](int nRecording) {
    const int nCallbacks = TraceCount("Recording callback processing time");
    ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The driver keeps each recorded frame as its last one before handing it over.
    while (TraceCount("  Start the video recording") < nRecording ||
           TraceCount("Recording callback processing time") < nCallbacks + 10) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Trace();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    Shoot();
  };
  ASSERT_NO_FATAL_FAILURE(record(1));
  std::vector<std::filesystem::path> clips = ClipsIn(m_dir / "fs");
  ASSERT_EQ(clips.size(), 1u) << Trace();
  EXPECT_TRUE(TraceHas("+++[Camera]+++ Switch2Review")) << Trace();

  // The review shows the scene of the clip's last frame, not a black screen: its sky and its grass
  // fill the view around the display's counter.
  const auto shotPath = m_dir / "review.png";
  Screenshot shot;
  ASSERT_EQ(Device({"screenshot", shotPath.string()}).exitCode, 0);
  ASSERT_TRUE(ReadScreenshot(shotPath, shot));
  ASSERT_EQ(shot.nWidth, 240);
  int nDark = 0, nSky = 0, nGrass = 0, nPixels = 0;
  for (int y = 60; y < 260; ++y) {
    for (int x = 20; x < 220; ++x) {
      const int r = shot.At(x, y)[0], g = shot.At(x, y)[1], b = shot.At(x, y)[2];
      nDark += (r < 16 && g < 16 && b < 16) ? 1 : 0;
      nSky += (b > r + 40 && b > g) ? 1 : 0;
      nGrass += (g > r + 20 && g > b + 20) ? 1 : 0;
      ++nPixels;
    }
  }
  EXPECT_LT(nDark, nPixels / 4) << nDark << " of " << nPixels << " pixels are black";
  EXPECT_GT(nSky, nPixels / 10) << nSky << " of " << nPixels;
  EXPECT_GT(nGrass, nPixels / 10) << nGrass << " of " << nPixels;

  // Delete asks with the clip's path; yes removes the clip.
  PressReviewButton(1);
  const std::string question = Device({"msgbox"}).output;
  EXPECT_NE(question.find("Delete this file?"), std::string::npos) << question;
  EXPECT_NE(question.find(clips[0].filename().string()), std::string::npos) << question;
  Answer("35011");
  EXPECT_FALSE(std::filesystem::exists(clips[0]));

  // The next clip's viewer button starts the player on it.
  ASSERT_NO_FATAL_FAILURE(record(2));
  clips = ClipsIn(m_dir / "fs");
  ASSERT_EQ(clips.size(), 1u) << Trace();
  PressReviewButton(3);
  const std::string player = Programs();
  EXPECT_NE(player.find("program \\Windows\\wmplayer.exe\ncommand-line \"\\My Documents\\My Videos\\" +
                        clips[0].filename().string() + "\""),
            std::string::npos)
      << player;
  Close(camera);
}

}  // namespace

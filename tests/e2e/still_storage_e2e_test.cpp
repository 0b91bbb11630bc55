// Where photos go: the chosen storage card (its picture folder, or the DCIM tree), numbers that run
// on across storages and restarts, a write-protected card that sends the photo to main memory, and
// a disk that fills during the write.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/stored_preferences.h"

namespace {

using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr const char* kCard = "Storage Card";
// The documents folder and the photo profile's own folder below it, on every storage.
constexpr const char* kPictureFolder = "My Documents/My Pictures";
constexpr const char* kDcimFolder = "DCIM/100MEDIA";

// The names of the JPEG files directly in folder, sorted.
std::vector<std::string> JpegNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".jpg")
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every file and folder below root with its size, for "nothing changed here".
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> items;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    std::string item = fs::relative(entry.path(), root).string();
    if (entry.is_regular_file()) item += " " + std::to_string(entry.file_size());
    items.push_back(item);
  }
  std::sort(items.begin(), items.end());
  return items;
}

std::string Numbered(const char* pattern, int n) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, n);
  return text;
}

class StillStorageE2e : public E2eTest {
 protected:
  // Every test here begins with a first start, where the review setting is read.
  void SetUp() override {
    E2eTest::SetUp();
    TurnReviewOff();
  }
  std::optional<StoredPreferences> Stored() {
    return StoredPreferences::Read(Program("camera-registry"), m_env);
  }

  // The card as the storage a user chose in an earlier session: the index in the stored block and
  // the storage's name beside it, both as the program reads them at its next start.
  void ChooseCard() {
    std::optional<StoredPreferences> block = Stored();
    ASSERT_TRUE(block) << "no stored preferences block";
    block->SetStorageIndex(1);
    ASSERT_TRUE(block->Write(Program("camera-registry"), m_env));
    ASSERT_EQ(Registry({"set", StoredPreferences::kStringsKey, "StorageName", "string", kCard}), 0);
  }

  fs::path MainPictures() const { return m_dir / "fs" / kPictureFolder; }
  fs::path Card() const { return m_dir / "fs" / kCard; }
  int Count(const std::string& text) const {
    const std::string trace = Trace();
    int n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + text.size())) ++n;
    return n;
  }
};

struct CardCase {
  const char* name;
  bool dcim;
  const char* cardFolder;  // below the card's root
  const char* onCard;      // the file names the card gets, by number
};

std::ostream& operator<<(std::ostream& os, const CardCase& c) {
  return os << c.name;
}

class StillCardE2e : public StillStorageE2e, public ::testing::WithParamInterface<CardCase> {};

TEST_P(StillCardE2e, TheChosenCardGetsThePhotosAndNumbersRunOnAcrossRestarts) {
  const CardCase& c = GetParam();
  if (c.dcim) {
    ASSERT_EQ(Registry({"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\General", "EnableDCIM", "dword", "1"}), 0);
  }

  // First session on main memory; the card goes in while the preview runs and changes nothing.
  ChildProcess& first = StartAndWaitIdle();
  Shoot();
  ASSERT_EQ(Device({"card", "in"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  Close(first);
  // DCIM names belong to the card alone: main memory keeps the prefix names.
  EXPECT_EQ(JpegNames(MainPictures()), std::vector<std::string>{"IMAGE_001.jpg"}) << Trace();

  ASSERT_NO_FATAL_FAILURE(ChooseCard());
  ChildProcess& second = StartAndWaitIdle();
  Shoot();
  Shoot();
  Close(second);
  ChildProcess& third = StartAndWaitIdle();
  Shoot();
  Close(third);

  const fs::path folder = Card() / c.cardFolder;
  EXPECT_EQ(JpegNames(folder),
            (std::vector<std::string>{Numbered(c.onCard, 2), Numbered(c.onCard, 3), Numbered(c.onCard, 4)}))
      << Trace();
  EXPECT_EQ(JpegNames(MainPictures()), std::vector<std::string>{"IMAGE_001.jpg"});
  // Nothing went to the card's other picture folder.
  const fs::path other = Card() / (c.dcim ? kPictureFolder : kDcimFolder);
  EXPECT_TRUE(JpegNames(other).empty()) << other;
  for (const std::string& name : JpegNames(folder)) {
    const ProcessResult decoded =
        RunProcess("/usr/bin/identify", {"-format", "%m", (folder / name).string()}, {});
    EXPECT_EQ(decoded.output, "JPEG") << name << " " << decoded.output;
  }
  const std::optional<StoredPreferences> block = Stored();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->StorageIndex(), 1);
  EXPECT_EQ(block->ImageFileNumber(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StillCardE2e,
    ::testing::Values(
        CardCase{
            .name = "PictureFolder", .dcim = false, .cardFolder = kPictureFolder, .onCard = "IMAGE_%03d.jpg"},
        CardCase{.name = "Dcim", .dcim = true, .cardFolder = kDcimFolder, .onCard = "IMAG0%03d.jpg"}),
    [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

TEST_F(StillStorageE2e, AWriteProtectedCardSendsThePhotosToMainMemoryWithOneWarning) {
  ChildProcess& first = StartAndWaitIdle();
  ASSERT_EQ(Device({"card", "in"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  Close(first);
  ASSERT_NO_FATAL_FAILURE(ChooseCard());

  ChildProcess& camera = StartAndWaitIdle();
  const std::vector<std::string> cardBefore = Tree(Card());
  ASSERT_FALSE(cardBefore.empty()) << "the card's save folder was not made at the start\n" << Trace();
  ASSERT_EQ(Device({"storage", kCard, "protect", "on"}).exitCode, 0);
  Shoot();
  EXPECT_EQ(JpegNames(MainPictures()), std::vector<std::string>{"IMAGE_001.jpg"}) << Trace();
  EXPECT_EQ(Count("[Cam-AP] : error box 30048"), 1) << Trace();
  // The warning closes with the action key; the next photo goes to main memory without a second one.
  ASSERT_EQ(Device({"key", "action"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  Shoot();
  Close(camera);

  EXPECT_EQ(JpegNames(MainPictures()), (std::vector<std::string>{"IMAGE_001.jpg", "IMAGE_002.jpg"}))
      << Trace();
  EXPECT_EQ(Count("[Cam-AP] : error box 30048"), 1) << Trace();
  // Not even the write test left anything behind on the card.
  EXPECT_EQ(Tree(Card()), cardBefore);
  // Main memory is the chosen storage from now on, by index and by name.
  const std::optional<StoredPreferences> block = Stored();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->StorageIndex(), 0);
  const ProcessResult name =
      RunProcess(Program("camera-registry"), {"get", StoredPreferences::kStringsKey, "StorageName"}, m_env);
  EXPECT_EQ(name.exitCode, 0);
  EXPECT_EQ(name.output.find(kCard), std::string::npos) << name.output;
}

// Room for the estimate at the shutter, not for the picture itself: the write fails part-way.
TEST_F(StillStorageE2e, ADiskThatFillsDuringTheWriteLeavesNoPartialFileAndKeepsTheNumber) {
  // Noise does not compress: the full-size photo is far larger than the estimate.
  const fs::path source = m_dir / "noise.png";
  ASSERT_EQ(
      RunProcess("/usr/bin/convert",
                 {"-seed", "3", "-size", "2048x1536", "xc:gray", "+noise", "Random", source.string()}, {})
          .exitCode,
      0);
  m_env["CAMERA_CAMERA_SOURCE"] = source.string();
  ChildProcess& camera = StartAndWaitIdle();
  ASSERT_EQ(Device({"storage", "main", "free", "1200000"}).exitCode, 0);
  Shoot();
  EXPECT_TRUE(JpegNames(MainPictures()).empty()) << Trace();
  EXPECT_EQ(Count("    Save Image OK"), 0);
  // The shot's failure box says why: the storage is full, in words and without the codes.
  EXPECT_EQ(Count("[Cam-AP] : error box 30020, code 46022"), 1) << Trace();
  EXPECT_EQ(Count("body \"The picture could not be saved. The storage is full.\""), 1) << Trace();

  ASSERT_EQ(Device({"key", "action"}).exitCode, 0);
  ASSERT_EQ(Device({"storage", "main", "free", "unlimited"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0);
  Shoot();
  Close(camera);
  // The failed shot used no number.
  ASSERT_EQ(JpegNames(MainPictures()), std::vector<std::string>{"IMAGE_001.jpg"}) << Trace();
  const ProcessResult decoded = RunProcess(
      "/usr/bin/identify", {"-format", "%m %w %h", (MainPictures() / "IMAGE_001.jpg").string()}, {});
  EXPECT_EQ(decoded.output, "JPEG 2048 1536");
}

TEST_F(StillStorageE2e, WithEveryNumberTakenTheShutterRefusesBeforeTheShot) {
  fs::create_directories(MainPictures());
  for (int n = 1; n <= 999; ++n) std::ofstream(MainPictures() / Numbered("IMAGE_%03d.jpg", n)).put('x');
  ChildProcess& camera = StartAndWaitIdle();
  Shoot();
  Close(camera);
  EXPECT_EQ(Count("[Cam-AP] : error box 30020, code 30005"), 1) << Trace();
  EXPECT_EQ(Count("CaptureCBFcn"), 0);
  EXPECT_EQ(JpegNames(MainPictures()).size(), 999u);
  EXPECT_EQ(fs::file_size(MainPictures() / "IMAGE_999.jpg"), 1u);
}

}  // namespace

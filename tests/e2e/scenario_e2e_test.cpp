// Every scenario of tests/e2e/scenarios replayed on a fresh device with `camera-device run`, and
// every screenshot it takes compared with its reference in tests/e2e/references/<scenario>/. A new
// scenario joins by adding its file and its references; defaults.reg, then NAME.reg beside NAME.txt, is imported into
// the device's registry before the camera starts.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "support/reference_image.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScenarios = fs::path(CAMERA_E2E_DIR) / "scenarios";
const fs::path kReferences = fs::path(CAMERA_E2E_DIR) / "references";
const fs::path kFailures = CAMERA_E2E_OUTPUT;

// The live picture is a still scene, so every frame is the same; a channel step of the 5-6-5
// display covers rounding differences of the host's colour conversion, and a handful of pixels
// may differ, fewer than one changed glyph.
constexpr ImageTolerance kTolerance{.nChannel = 8, .dShare = 0.0001};

// The picture counter shows the free space of main memory, which the device takes from the host
// capped at 2 GiB: below that the counters would show this host's figure.
constexpr uint64_t kFreeSpaceNeeded = 2ull * 1024 * 1024 * 1024 + 256ull * 1024 * 1024;

std::vector<std::string> ScenarioNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kScenarios, ec)) {
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> PngNames(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
  }
  return names;
}

class ScenarioTest : public E2eTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Until the camera's first frame the display shows the OSD's colour key where the picture goes.
  bool WaitForLivePicture() {
    const fs::path shot = m_dir / "first-frame.png";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      RgbImage image;
      if (Device({"screenshot", shot.string()}).exitCode == 0 && ReadPngImage(shot, image, nullptr)) {
        bool bKeyShows = false;
        for (size_t i = 0; i + 2 < image.rgb.size() && !bKeyShows; i += 3) {
          bKeyShows = image.rgb[i] == 0 && image.rgb[i + 1] == 8 && image.rgb[i + 2] == 0;
        }
        if (!bKeyShows) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_P(ScenarioTest, EveryScreenshotMatchesItsReference) {
  const std::string name = GetParam();
  std::error_code ec;
  if (fs::space(m_dir, ec).available < kFreeSpaceNeeded) {
    GTEST_SKIP() << "the screens show the free space of " << m_dir.parent_path().string()
                 << ", which has less than 2.25 GiB free (set TMPDIR to a larger file system)";
  }
  m_env["CAMERA_CAMERA_SOURCE"] = (kScenarios / "still_scene.png").string();
  ASSERT_EQ(Registry({"import", (kScenarios / "defaults.reg").string()}), 0);
  const fs::path registry = kScenarios / (name + ".reg");
  if (fs::exists(registry)) {
    ASSERT_EQ(Registry({"import", registry.string()}), 0) << registry;
  }

  // NAME.args: the camera's own command line for the scenario, e.g. "/p" for the contact picture.
  std::vector<std::string> args;
  if (std::ifstream argsFile(kScenarios / (name + ".args")); argsFile) {
    for (std::string word; argsFile >> word;) args.push_back(word);
  }
  ChildProcess& camera = StartAndWaitIdle(args);
  ASSERT_TRUE(WaitForLivePicture()) << Trace();
  const fs::path shots = m_dir / "shots";
  fs::create_directories(shots);
  // A whole scenario under sanitizers takes a while; the idle waits bound every line.
  const ProcessResult run = RunProcess(
      Program("camera-device"),
      {"run", (kScenarios / (name + ".txt")).string(), "--out", shots.string(), "--timeout", "40000"}, m_env,
      std::chrono::minutes(4));
  ASSERT_EQ(run.exitCode, 0) << run.output << Trace();

  const fs::path references = kReferences / name;
  const std::set<std::string> taken = PngNames(shots);
  EXPECT_FALSE(taken.empty()) << "the scenario takes no screenshot";
  for (const std::string& shot : taken) {
    SCOPED_TRACE(shot);
    EXPECT_TRUE(MatchesReference(shots / shot, references / shot, kFailures / name, kTolerance));
  }
  for (const std::string& stale : PngNames(references)) {
    EXPECT_TRUE(taken.count(stale)) << "the scenario no longer takes " << stale << ": remove "
                                    << (references / stale).string();
  }
  ASSERT_NO_FATAL_FAILURE(Close(camera));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioTest, ::testing::ValuesIn(ScenarioNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string id = info.param;
                           for (char& c : id) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });

}  // namespace

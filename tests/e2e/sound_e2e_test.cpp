// Sounds end to end: headless, the null output holds exactly the samples of the built-in sounds
// the camera played for a photo (focus, lock, shutter), for the self-timer's countdown and its
// last seconds' loop, and for a recording's start and stop.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace {

struct PlayedSound {
  std::string end;
  std::vector<uint8_t> samples;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The samples of a canonical resource file: its "data" chunk, found by walking the chunks.
std::vector<uint8_t> ResourceSamples(int nId) {
  const auto bytes = ReadBytes(TempDevice::resourceFolder() / "WAVE" / (std::to_string(nId) + ".wav"));
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | static_cast<uint32_t>(bytes[at + 7]) << 24;
    if (std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4) == "data")
      return std::vector<uint8_t>(bytes.begin() + static_cast<long>(at) + 8,
                                  bytes.begin() + static_cast<long>(at + 8 + size));
    at += 8 + size + size % 2;
  }
  return {};
}

class SoundE2e : public E2eTest {
 protected:
  std::vector<PlayedSound> Played() {
    const ProcessResult r = Device({"audio", "played"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<PlayedSound> out;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string word, file;
      PlayedSound p;
      while (words >> word) {
        if (word == "end") words >> p.end;
        if (word == "file") words >> file;
      }
      if (file.empty()) continue;
      const auto bytes = ReadBytes(m_dir / file);
      if (bytes.size() >= 44) p.samples.assign(bytes.begin() + 44, bytes.end());
      out.push_back(std::move(p));
    }
    return out;
  }

  // The built-in sound whose samples these are; 0 when none.
  int SoundOf(const PlayedSound& p) {
    for (int nId = 1020; nId <= 1027; ++nId) {
      if (p.samples == m_sounds[nId]) return nId;
    }
    return 0;
  }

  void SetUp() override {
    E2eTest::SetUp();
    for (int nId = 1020; nId <= 1027; ++nId) {
      m_sounds[nId] = ResourceSamples(nId);
      ASSERT_FALSE(m_sounds[nId].empty()) << nId;
    }
  }

  std::map<int, std::vector<uint8_t>> m_sounds;
};

TEST_F(SoundE2e, APhotoPlaysTheFocusAndShutterSounds) {
  TurnReviewOff();
  ChildProcess& camera = StartAndWaitIdle();
  Shoot();
  ASSERT_EQ(Pictures(m_dir / "fs").size(), 1u) << Trace();
  // The shutter sound plays on its own thread; the idle wait does not cover it.
  std::vector<PlayedSound> played;
  for (int i = 0; i < 400 && (played = Played()).size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(played.size(), 3u) << Trace();
  EXPECT_EQ(SoundOf(played[0]), 1026);
  EXPECT_EQ(SoundOf(played[1]), 1027);
  EXPECT_EQ(SoundOf(played[2]), 1022);
  for (const PlayedSound& p : played) EXPECT_EQ(p.end, "done");
  Close(camera);
}

TEST_F(SoundE2e, TheSelfTimerTicksThenLoopsItsLastSecondsBeforeTheShutter) {
  TurnReviewOff();
  ASSERT_EQ(Registry({"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\General", "CountdownTimer", "dword", "2"}), 0);
  ChildProcess& camera = StartAndWaitIdle();
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("[Cam-AP] : self-timer countdown 10 s")) << Trace();
  ASSERT_EQ(Device({"idle", "--timeout", "120000"}).exitCode, 0) << Trace();
  ASSERT_EQ(Pictures(m_dir / "fs").size(), 1u) << Trace();
  std::vector<PlayedSound> played;
  for (int i = 0; i < 400; ++i) {
    played = Played();
    if (!played.empty() && SoundOf(played.back()) == 1022) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // The half press focuses first (whole built-in sounds); then seconds 10 to 4 tick once each,
  // and at 3 the loop starts and runs until the countdown ends.
  size_t i = 0;
  for (; i < played.size() && SoundOf(played[i]) != 1024; ++i) EXPECT_NE(SoundOf(played[i]), 0) << i;
  size_t nTicks = 0;
  for (; i < played.size() && SoundOf(played[i]) == 1024; ++i) ++nTicks;
  EXPECT_EQ(nTicks, 7u) << Trace();
  ASSERT_LT(i, played.size());
  const PlayedSound& loop = played[i];
  const std::vector<uint8_t>& last = m_sounds[1025];
  ASSERT_FALSE(loop.samples.empty());
  EXPECT_LE(loop.samples.size(), 12 * last.size());
  EXPECT_EQ(loop.samples.size() % 2, 0u);
  for (size_t k = 0; k < loop.samples.size(); ++k) ASSERT_EQ(loop.samples[k], last[k % last.size()]) << k;
  // Whatever else played (the focus sounds) is a whole built-in sound, and the shutter is last.
  for (size_t k = i + 1; k < played.size(); ++k) EXPECT_NE(SoundOf(played[k]), 0) << k;
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(SoundOf(played.back()), 1022);
  EXPECT_EQ(played.back().end, "done");
  Close(camera);
}

}  // namespace

TEST_F(SoundE2e, ARecordingPlaysItsStartAndStopSounds) {
  TurnReviewOff();
  ChildProcess& camera = StartAndWaitIdle({"/v"});
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("  Start the video recording")) << Trace();
  ASSERT_TRUE(WaitTrace("[Cam-AP] : recording time 00:00:01")) << Trace();
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("recording kept")) << Trace();
  // The focus before the recording plays its own sounds; the recording's are the last two.
  std::vector<int> ids;
  for (int i = 0; i < 400; ++i) {
    ids.clear();
    for (const PlayedSound& p : Played()) ids.push_back(SoundOf(p));
    if (!ids.empty() && ids.back() == 1021) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_GE(ids.size(), 2u) << Trace();
  EXPECT_EQ(std::vector<int>(ids.end() - 2, ids.end()), (std::vector<int>{1020, 1021}));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0) << "every sound played is a built-in one, whole";
  for (const PlayedSound& p : Played()) EXPECT_EQ(p.end, "done");
  Close(camera);
}

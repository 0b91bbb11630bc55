// CSoundPlayer on the null output of a temporary device: the sounds it plays (read back from the
// device's audio log), one at a time, loops and stops, the forced volume and its restore, the
// routing calls, and the user's sound files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/registry_path.h"
#include "media/sound_player.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/media/audio.h"
#include "platform/linux/window/control.h"
#include "platform/registry.h"
#include "platform/soundfile.h"
#include "support/temp_device.h"
#include "wave_test_support.h"

using namespace wave_test;

namespace {

// One line of the device's "played" reply, with the samples taken from the file that line names. A
// key missing from the line leaves its default, so volume and end can be empty and bytes 0.
struct Played {
  size_t bytes = 0;
  std::string volume;
  std::string end;
  std::vector<uint8_t> samples;
};

// Runs one "audio" control command and returns its reply, so Audio({"volume", "0x0"}) sends audio,
// volume, 0x0. A failed command is recorded without ending the test, and its text is still
// returned.
std::string Audio(const std::vector<std::string>& args) {
  std::vector<std::string> full = {"audio"};
  full.insert(full.end(), args.begin(), args.end());
  const platform::ControlResult r = platform::runControlCommand(full);
  EXPECT_EQ(r.status, platform::kControlOk) << r.text;
  return r.text;
}

// Supplies the module for resource sounds. It stays null until a test loads a library, which is
// enough for tests that play from memory or from files.
class TestHost final : public ISoundHost {
 public:
  HMODULE SoundLibrary() const override { return hModule; }
  HMODULE hModule = nullptr;
};

class SoundPlayerTest : public testing::Test {
 protected:
  // The device must be up before audio is started and commanded. Log, volume and headset are then
  // put in a known state, because the tests compare exact log entries and volumes.
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    platform::startAudio();
    Audio({"clear"});
    Audio({"volume", "0xFFFFFFFF"});
    Audio({"bluetooth", "off"});
    platform::setClockSpeed(10);
  }
  void TearDown() override {
    // The player is shut down before the log is cleared and the volume and clock speed are put
    // back, so these resets come after its last sound.
    m_player.ExitSound();
    Audio({"clear"});
    Audio({"volume", "0xFFFFFFFF"});
    platform::setClockSpeed(1);
  }

  // What the outputs played since the last clear, in order.
  std::vector<Played> PlayedSounds() {
    std::vector<Played> out;
    // The reply has one line per sound, and each line is read as words in which a key is followed
    // by its value. Unknown words are passed over, so further keys in the log do no harm.
    std::istringstream lines(Audio({"played"}));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string word, file;
      Played p;
      while (words >> word) {
        if (word == "bytes") words >> p.bytes;
        if (word == "volume") words >> p.volume;
        if (word == "end") words >> p.end;
        if (word == "file") words >> file;
      }
      // The path in the log is relative to the device root. A file that cannot be opened gives no
      // bytes, and the samples then stay empty.
      std::ifstream in(m_device.root() / file, std::ios::binary);
      std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Skips the header of the logged wave file: 12 bytes of RIFF header, 24 of format chunk and
      // 8 of data chunk header make 44.
      if (all.size() >= 44) p.samples.assign(all.begin() + 44, all.end());
      out.push_back(std::move(p));
    }
    return out;
  }

  // Waits (bounded, a safety net only) until no sound is busy.
  void WaitQuiet() {
    // 2000 polls of 5 ms allow about 10 s before the wait gives up.
    for (int i = 0; i < 2000 && m_player.IsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A fatal assertion in a helper only leaves the helper, so the calling test goes on after a
    // timeout, already marked as failed.
    ASSERT_FALSE(m_player.IsBusy());
  }

  // Waits (bounded) until an output holds a queued buffer.
  void WaitPlaying() {
    for (int i = 0; i < 2000 && Audio({"state"}).find("playing 1") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The state is asked for again, so the sound must still be playing at this point. The callers
    // therefore start loops of 1000 passes.
    ASSERT_NE(Audio({"state"}).find("playing 1"), std::string::npos);
  }

  // Writes into the host folder behind the device's file system and returns the path as the device
  // sees it: "tick.wav" comes back as "\tick.wav". The stream closes on return, so the caller can
  // play the file at once.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(m_device.fs() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return "\\" + name;
  }

  // Members are destroyed in reverse order, so the player goes first, while the host it was given
  // and the device still exist. Keep the player last.
  TempDevice m_device;
  TestHost m_host;
  CSoundPlayer m_player{m_host};
};

// Widens byte by byte, which is right for ASCII names only; that covers the file names used here.
std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

TEST_F(SoundPlayerTest, ASynchronousSoundPlaysItsSamplesOnce) {
  m_player.InitSound(1);
  const auto samples = Ramp(640);
  const auto image = Pcm16(samples);
  // There is no wait before the log is read: with false as the third argument the sound must have
  // finished, and be logged as "done", when the call returns.
  EXPECT_EQ(m_player.PlayWaveData(image.data(), static_cast<DWORD>(image.size()), false, 0), 0);
  const auto played = PlayedSounds();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].end, "done");
  EXPECT_EQ(played[0].samples, samples);
  EXPECT_EQ(played[0].volume, "0xFFFFFFFF");
}

TEST_F(SoundPlayerTest, UserFilesPlayByTheirChunksOrAreRefused) {
  m_player.InitSound(1);
  const auto samples = Ramp(320, 9);
  std::vector<uint8_t> chunks;
  // The odd 31-byte body gets a pad byte, so this chunk takes 40 bytes and the samples start at 12
  // + 40 + 24 + 8 = 84. A reader that assumed offset 44 would play the wrong bytes.
  Chunk(chunks, "LIST", std::vector<uint8_t>(31, 'i'));
  Chunk(chunks, "fmt ", Fmt(1, 1, 8000, 16));
  Chunk(chunks, "data", samples);
  Chunk(chunks, "id3 ", std::vector<uint8_t>(10, 0));
  const std::string good = WriteFile("tagged.wav", Riff(chunks));
  auto shortImage = Pcm16(samples);
  // 40 bytes keep the RIFF header and the format chunk, 36 in all, and only half of the 8-byte
  // data chunk header.
  shortImage.resize(40);
  const std::string cut = WriteFile("cut.wav", shortImage);
  const std::string tiny = WriteFile("tiny.wav", {'R', 'I', 'F', 'F'});

  // CamPlaySound answers 1 for played and 0 for refused, while PlayWaveFile tells the reasons
  // apart by error code. Both are tried on the cut file.
  EXPECT_EQ(m_player.CamPlaySound(Wide(good).c_str(), nullptr, SOUND_FLAGS_SHUTTER | SND_FILENAME, 0), 1);
  EXPECT_EQ(m_player.CamPlaySound(Wide(cut).c_str(), nullptr, SOUND_FLAGS_SHUTTER | SND_FILENAME, 0), 0);
  EXPECT_EQ(m_player.CamPlaySound(Wide(tiny).c_str(), nullptr, SOUND_FLAGS_SHUTTER | SND_FILENAME, 0), 0);
  EXPECT_EQ(m_player.PlayWaveFile(u"\\missing.wav", false, 0), SOUND_ERR_NOT_FOUND);
  EXPECT_EQ(m_player.PlayWaveFile(Wide(cut).c_str(), false, 0), SOUND_ERR_BAD_WAVE);
  const auto played = PlayedSounds();
  // One entry for five requests shows that the refused files put nothing on the output.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].samples, samples);
  EXPECT_FALSE(m_player.IsBusy());
}

// Every sound of the camera with the flags its caller passes, including those of the recording
// and the burst, whose callers come later.
TEST_F(SoundPlayerTest, EveryResourceSoundPlaysFromTheHostsLibrary) {
  // The player asks the host for the module, so it has to be set before the first resource sound
  // is requested.
  m_host.hModule = LoadLibraryW(u"CameraRC_grey.dll");
  ASSERT_NE(m_host.hModule, nullptr);
  m_player.InitSound(1);
  const struct {
    UINT nId;
    DWORD dwFlags;
  } kSounds[] = {{SOUND_REC_START, SOUND_FLAGS_EFFECT}, {SOUND_REC_STOP, SOUND_FLAGS_EFFECT},
                 {SOUND_SHUTTER, SOUND_FLAGS_SHUTTER | SND_RESOURCE}, {SOUND_BURST, SOUND_FLAGS_EFFECT},
                 {SOUND_SELFTIMER, SOUND_FLAGS_SELFTIMER}, {SOUND_FOCUS, SOUND_FLAGS_EFFECT},
                 {SOUND_FOCUS_LOCK, SOUND_FLAGS_EFFECT}};
  for (const auto& sound : kSounds) {
    SCOPED_TRACE(sound.nId);
    // Clearing on each pass keeps the log to the sound under test, so that its size can be checked
    // as exactly 1.
    Audio({"clear"});
    EXPECT_EQ(m_player.CamPlaySound(MAKEINTRESOURCEW(sound.nId), nullptr, sound.dwFlags, 0), 1);
    // The flags differ from row to row and a sound may still be running when the call returns, so
    // the log is read only once the player is quiet.
    WaitQuiet();
    const auto played = PlayedSounds();
    ASSERT_EQ(played.size(), 1u);
    // The expected samples come from the resource's source file, named by its id. Dropping 44
    // bytes relies on these files having the plain header with no extra chunks before the data.
    std::ifstream in(TempDevice::resourceFolder() / "WAVE" / (std::to_string(sound.nId) + ".wav"), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 44u);
    EXPECT_EQ(played[0].samples, std::vector<uint8_t>(file.begin() + 44, file.end()));
  }
  Audio({"clear"});
  // No sound of the camera has this id. The request must answer 0 and leave the log empty.
  EXPECT_EQ(m_player.CamPlaySound(MAKEINTRESOURCEW(999), nullptr, SOUND_FLAGS_EFFECT, 0), 0);
  EXPECT_TRUE(PlayedSounds().empty());
}

// One starting state of the system and the volume the sound must then be played at. The system
// volume and the override mode are also what the test expects to find again afterwards.
struct ForcedCase {
  const char* name;
  DWORD dwVolumeSetting;  // 0: no "Captparam\Volume"
  const char* pszSystemVolume;
  DWORD dwOverrideMode;
  const char* pszPlayedVolume;
  DWORD dwModeWhilePlaying;
};

// A muted system is raised to the setting times 0x33333333: 1 gives 0x33333333, 3 gives 0x99999999
// and 5 gives 0xFFFFFFFF. No setting, or 7, gives the same volume as 3. When the system is not
// muted its own volume is used: setting 4 would give 0xCCCCCCCC, but 0x10001000 is expected.
const ForcedCase kForcedCases[] = {
    {"MutedWithVibrateOverride", 0, "0x0", 2, "0x99999999", 0},
    {"MutedWithoutOverride", 5, "0x0", 0, "0xFFFFFFFF", 0},
    {"MutedSettingThree", 3, "0x0", 1, "0x99999999", 0},
    {"MutedSettingSeven", 7, "0x0", 0, "0x99999999", 0},
    {"MutedSettingOne", 1, "0x0", 0, "0x33333333", 0},
    {"NotMuted", 4, "0x10001000", 2, "0x10001000", 2},
};

// Found by the test framework through its argument type, so failures show the case name instead of
// raw bytes.
void PrintTo(const ForcedCase& c, std::ostream* os) { *os << c.name; }

class ForcedVolume : public SoundPlayerTest, public testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedVolume, RaisesAMutedVolumeForTheSoundAndRestoresIt) {
  const ForcedCase& c = GetParam();
  // The settings and the system volume are in place before InitSound. The assertion on
  // ForcedSoundMode then stops the case early if forced sound is not on, since the volume checks
  // would mean nothing.
  RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\FES", 1, HKEY_LOCAL_MACHINE);
  // A 0 in the table leaves the value unwritten, which tests the default rather than a stored
  // zero.
  if (c.dwVolumeSetting) RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\Volume", c.dwVolumeSetting, HKEY_LOCAL_MACHINE);
  RegWriteDword(u"ControlPanel\\Notifications\\ShellOverrides\\Mode", c.dwOverrideMode, HKEY_CURRENT_USER);
  Audio({"volume", c.pszSystemVolume});
  m_player.InitSound(1);
  ASSERT_EQ(m_player.ForcedSoundMode(), 1);

  const auto image = Pcm16(Ramp(320));
  EXPECT_EQ(m_player.PlayWaveData(image.data(), static_cast<DWORD>(image.size()), false, 0), 0);
  const auto played = PlayedSounds();
  ASSERT_EQ(played.size(), 1u);
  // Compared as text, so the table has to spell volumes the way the log does, with upper-case hex
  // digits.
  EXPECT_EQ(played[0].volume, c.pszPlayedVolume);
  // Afterwards the system is as it was.
  DWORD dwVolume = 1;
  // The volume variable starts at 1 and the mode at 9, which no case expects, so a read that
  // filled in nothing cannot pass.
  ASSERT_EQ(waveOutGetVolume(nullptr, &dwVolume), MMSYSERR_NOERROR);
  EXPECT_EQ(dwVolume, std::stoul(c.pszSystemVolume, nullptr, 16));
  DWORD dwMode = 9;
  ASSERT_TRUE(RegReadDword(u"ControlPanel\\Notifications\\ShellOverrides\\Mode", &dwMode, HKEY_CURRENT_USER));
  EXPECT_EQ(dwMode, c.dwOverrideMode);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ForcedVolume, testing::ValuesIn(kForcedCases),
                         [](const testing::TestParamInfo<ForcedCase>& info) { return std::string(info.param.name); });

TEST_F(SoundPlayerTest, ForcedSoundsAreKeptOffTheBluetoothHeadset) {
  RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\FES", 1, HKEY_LOCAL_MACHINE);
  Audio({"bluetooth", "on"});
  m_player.InitSound(1);
  const auto image = Pcm16(Ramp(64));
  EXPECT_EQ(m_player.PlayWaveData(image.data(), static_cast<DWORD>(image.size()), false, 0), 0);
  const std::string state = Audio({"state"});
  // Searched for as one block, so the four routing lines must appear in this order with nothing
  // between them. The first two pairs with the last: device 0 is preferred before the driver
  // messages, and device 1 again at the end.
  const std::string expected =
      "routing mapper-preferred device 0 flags 0xFFFFFFFF\n"
      "routing driver-message 0x402 3 0\n"
      "routing driver-message 0x400 5 0\n"
      "routing mapper-preferred device 1 flags 0x0";
  EXPECT_NE(state.find(expected), std::string::npos) << state;
}

TEST_F(SoundPlayerTest, WithoutHeadsetRoutingTheDriverKeepsTheSpeakerOn) {
  RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\FES", 1, HKEY_LOCAL_MACHINE);
  Audio({"bluetooth", "on"});
  // The only change from the headset test above is the 0 passed here. It selects the single wav1
  // message, and the two kinds of routing line seen there must be absent.
  m_player.InitSound(0);
  const auto image = Pcm16(Ramp(64));
  EXPECT_EQ(m_player.PlayWaveData(image.data(), static_cast<DWORD>(image.size()), false, 0), 0);
  const std::string state = Audio({"state"});
  EXPECT_NE(state.find("routing wav1-message device 0 0x8E 12 0"), std::string::npos) << state;
  EXPECT_EQ(state.find("mapper-preferred"), std::string::npos) << state;
  EXPECT_EQ(state.find("driver-message"), std::string::npos) << state;
}

TEST_F(SoundPlayerTest, WithoutForcedSoundsNothingIsRouted) {
  Audio({"bluetooth", "on"});
  m_player.InitSound(1);
  // The forced sound value is not written here. Headset on and InitSound(1) alone must not cause
  // any routing.
  ASSERT_EQ(m_player.ForcedSoundMode(), 0);
  const auto image = Pcm16(Ramp(64));
  EXPECT_EQ(m_player.PlayWaveData(image.data(), static_cast<DWORD>(image.size()), false, 0), 0);
  EXPECT_EQ(Audio({"state"}).find("routing"), std::string::npos);
}

TEST_F(SoundPlayerTest, TheSystemSoundModeIsKeptWhileActive) {
  m_player.InitSound(1);
  // Mode and volume are changed after InitSound, so SaveSystemSound has to read the current state
  // and not one remembered from the start.
  Audio({"sound", "vibrate"});
  Audio({"volume", "0x20002000"});
  m_player.SaveSystemSound();
  // Saving must not alter the mode by itself.
  EXPECT_EQ(GetVolumeIconMode(), SND_SOUNDTYPE_VIBRATE);
  // Both values are moved away from the saved ones; otherwise the checks below would pass even if
  // nothing were restored.
  SetVolumeIconMode(SND_SOUNDTYPE_ON);
  waveOutSetVolume(nullptr, 0xFFFFFFFF);
  m_player.RestoreSystemSound();
  EXPECT_EQ(GetVolumeIconMode(), SND_SOUNDTYPE_VIBRATE);
  DWORD dwVolume = 0;
  waveOutGetVolume(nullptr, &dwVolume);
  EXPECT_EQ(dwVolume, 0x20002000u);
}

// ---- Sounds on their own threads ----

using SoundPlayerThreads = SoundPlayerTest;

TEST_F(SoundPlayerThreads, ALoopPlaysItsCountUnlessStopped) {
  m_player.InitSound(1);
  const auto samples = Ramp(800);  // 25 ms
  const std::string path = WriteFile("tick.wav", Pcm16(samples));
  // Twelve passes of 800 bytes must form a single log entry of 9600 bytes, not twelve entries.
  ASSERT_EQ(m_player.CamPlaySound(Wide(path).c_str(), nullptr, SOUND_FLAGS_SELFTIMER_LOOP | SND_FILENAME, 12), 1);
  WaitQuiet();
  auto played = PlayedSounds();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].end, "done");
  ASSERT_EQ(played[0].bytes, 12 * samples.size());
  // Each pass is compared at its own offset, so a gap, a lost sample or a repeat at a seam shows
  // up as a mismatch from there on.
  for (size_t i = 0; i < 12; ++i)
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), played[0].samples.begin() + static_cast<long>(i * samples.size())));

  // A long loop ends at the stop request, cut on a whole sample, and nothing is left busy.
  Audio({"clear"});
  ASSERT_EQ(m_player.CamPlaySound(Wide(path).c_str(), nullptr, SOUND_FLAGS_SELFTIMER_LOOP | SND_FILENAME, 1000), 1);
  // Without this wait the stop could arrive before a buffer is queued, and there would be no cut
  // sound to examine.
  WaitPlaying();
  EXPECT_EQ(m_player.CamPlaySound(nullptr, nullptr, SOUND_FLAGS_STOP, 0), 1);
  WaitQuiet();
  played = PlayedSounds();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].end, "reset");
  EXPECT_LT(played[0].bytes, 1000 * samples.size());
  EXPECT_EQ(played[0].bytes % 2, 0u);
  // The index wraps at the length of one pass, so byte 801 is checked against sample byte 1. The
  // assertion is fatal to stop at the first mismatch, as one shift would otherwise report
  // thousands.
  for (size_t i = 0; i < played[0].bytes; ++i) ASSERT_EQ(played[0].samples[i], samples[i % samples.size()]) << i;
}

TEST_F(SoundPlayerThreads, ANewSoundEndsThePreviousOneFirst) {
  m_player.InitSound(1);
  const auto loop = Ramp(800, 3);
  // Different seeds and lengths make the two sounds distinguishable in the log.
  const auto shot = Ramp(480, 77);
  const std::string loopPath = WriteFile("loop.wav", Pcm16(loop));
  const std::string shotPath = WriteFile("shot.wav", Pcm16(shot));
  ASSERT_EQ(m_player.CamPlaySound(Wide(loopPath).c_str(), nullptr, SOUND_FLAGS_SELFTIMER_LOOP | SND_FILENAME, 1000), 1);
  WaitPlaying();
  ASSERT_EQ(m_player.CamPlaySound(Wide(shotPath).c_str(), nullptr, SOUND_FLAGS_SHUTTER | SND_FILENAME, 0), 1);
  // Read without waiting, so the shutter sound must be complete when its call returns. The order
  // of the entries shows that the loop was reset before the new sound was played.
  const auto played = PlayedSounds();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].end, "reset");
  EXPECT_EQ(played[1].end, "done");
  EXPECT_EQ(played[1].samples, shot);
}

TEST_F(SoundPlayerThreads, RequestsAndStopsFromManyThreadsPlayWholeOrCutSounds) {
  m_player.InitSound(1);
  const auto a = Ramp(320, 5);
  const std::string path = WriteFile("a.wav", Pcm16(a));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. The player and the path are
    // used by reference, which holds because the threads are joined before this scope ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // Spreads 7 stops among the 20 turns at different points in each thread; the other 13
        // turns play, as self-timer on odd i and shutter on even i.
        if ((t + i) % 3 == 0)
          m_player.StopWave();
        else
          m_player.CamPlaySound(Wide(path).c_str(), nullptr,
                                (i % 2 ? SOUND_FLAGS_SELFTIMER : SOUND_FLAGS_SHUTTER) | SND_FILENAME, 0);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  WaitQuiet();
  // Called again by TearDown, so ExitSound has to accept a second call.
  m_player.ExitSound();
  // How many sounds get through depends on timing, so no count is checked. Each entry, whole or
  // cut, must be a beginning of the same samples; one mixed from two sounds would differ.
  for (const Played& p : PlayedSounds()) {
    ASSERT_LE(p.bytes, a.size());
    EXPECT_TRUE(std::equal(p.samples.begin(), p.samples.end(), a.begin()));
  }
}

}  // namespace

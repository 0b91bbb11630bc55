// The settings store on a fresh device: first run, every start, normalisation, profiles, save.
#include "app/settings_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "platform/registry.h"
#include "support/temp_device.h"

namespace {

// Checks that loading and saving the settings gives the application object the right values, on a
// simulated device whose registry starts empty. Most tests write registry values first, run
// LoadSettings on an app object, compare its fields, and sometimes call SaveSettings to see what
// goes back. The current-user root holds the preference block as one binary value, and the
// local-machine root holds the profiles and first-run defaults as separate DWORDs. Each app object
// needs its user root and, where the camera matters, its sensor type before LoadSettings runs. The
// last two tests need no registry and check the block's byte layout and bit fields alone.
constexpr LPCWSTR kValuesPath = u"Software\\Tarsk\\Camera\\4.08\\Preferences\\Values";

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    m_app = std::make_unique<CZOCameraApp>();
    // This root must be the one kValuesPath starts with. Otherwise StoreBlock and StoredBlock
    // would work on a different value from the one LoadSettings and SaveSettings use.
    m_app->m_strUserRoot = u"Software\\Tarsk\\Camera\\4.08";
    m_app->m_nSensorType = 0x1004;
  }

  // A failing ASSERT in this helper leaves only the helper; the calling test carries on and fails
  // at its end.
  static void SetMachine(LPCWSTR pszPath, DWORD dwValue) {
    ASSERT_TRUE(RegWriteDword(pszPath, dwValue, HKEY_LOCAL_MACHINE));
  }
  // n is the number in the key name and counts from 1, while nRegIndex in the loaded profile
  // counts from 0. Both cameras get the same size, so the result does not depend on which camera
  // is active.
  static void AddProfile(int n, DWORD dwType, DWORD dwProperty, DWORD dwFormat, DWORD dwEncode, DWORD dwMainSize,
                         DWORD dwEnable = 1) {
    CWString strKey;
    strKey.Format(u"SOFTWARE\\Tarsk\\Camera\\P%d\\", n);
    SetMachine(strKey + u"Enable", dwEnable);
    SetMachine(strKey + u"CaptureType", dwType);
    SetMachine(strKey + u"Property", dwProperty);
    SetMachine(strKey + u"CaptureFormat", dwFormat);
    SetMachine(strKey + u"EncodeFormat", dwEncode);
    SetMachine(strKey + u"MainCamCaptSize", dwMainSize);
    SetMachine(strKey + u"2ndCamCaptSize", dwMainSize);
  }
  static DWORD MachineDword(LPCWSTR pszPath) {
    // The result of the read is not checked. The start value is one that no test expects, so a
    // read that leaves it alone fails the caller's comparison.
    DWORD dw = 0xDEADBEEF;
    RegReadDword(pszPath, &dw, HKEY_LOCAL_MACHINE);
    return dw;
  }
  // Stores a block as a previous run would have left it.
  static void StoreBlock(const PreferenceValues& block) {
    // Going through Serialize gives the value the exact size and layout that LoadSettings accepts,
    // so the tests see normalisation at work and not a rejected block.
    const auto bytes = block.Serialize();
    ASSERT_TRUE(RegWriteBinary(kValuesPath, bytes.data(), static_cast<DWORD>(bytes.size()), HKEY_CURRENT_USER));
  }
  // Uses EXPECT and not ASSERT because a fatal gtest assertion returns without a value, which a
  // function with a return type cannot do.
  static PreferenceValues StoredBlock() {
    PreferenceValues::Bytes bytes{};
    EXPECT_TRUE(RegReadBinary(kValuesPath, bytes.data(), static_cast<DWORD>(bytes.size()), HKEY_CURRENT_USER));
    PreferenceValues block;
    EXPECT_TRUE(block.Deserialize(bytes));
    return block;
  }

  // Declared before m_app so that it is destroyed after it: the app object goes while its device
  // still exists.
  TempDevice m_device;
  std::unique_ptr<CZOCameraApp> m_app;
};

TEST_F(SettingsStoreTest, FirstRunOnAnEmptyRegistryTakesTheDefaults) {
  EXPECT_EQ(LoadSettings(*m_app), 1);
  const PreferenceValues& p = m_app->m_prefs;
  EXPECT_EQ(m_app->m_bFirstRun, 1);
  EXPECT_EQ(p.nBrightnessMain, 5);
  EXPECT_EQ(p.nBrightnessSecond, 5);
  for (int v : p.anDefaultLevel) EXPECT_EQ(v, -1);
  for (int v : p.anLevel) EXPECT_EQ(v, -1);
  EXPECT_EQ(p.chJpegQuality, 'U');
  EXPECT_EQ(p.byVideoFormat, 1);
  EXPECT_EQ(p.nCaptureSizeCode, 128);
  EXPECT_EQ(p.nVideoSizeCode, 8);  // the first-run 1 is outside 2..32
  EXPECT_EQ(p.nImageFileNumber, 1);
  EXPECT_EQ(p.byFlicker, 2);
  EXPECT_EQ(p.byColorProperty, 2);
  EXPECT_TRUE(p.bShutterSound());
  EXPECT_TRUE(p.bRecordAudio());
  EXPECT_EQ(p.nActionScreen(), 2);
  EXPECT_TRUE(p.bActionScreen());
  EXPECT_EQ(m_app->m_nActionScreenMs, 10000);
  EXPECT_EQ(p.nSportCount(), 3);
  EXPECT_EQ(p.nSportIntervalMs, 400);
  EXPECT_EQ(p.nPanoramaShots(), 3);
  EXPECT_TRUE(p.bAutoStitch());
  EXPECT_EQ(p.nOverlayRatio, 40);
  EXPECT_EQ(p.bKeepBacklight, 1);
  EXPECT_EQ(p.nAudioSampleRate, 8000);
  EXPECT_EQ(p.byAudioBits, 16);
  EXPECT_EQ(p.nAudioChannels(), 1);
  EXPECT_NE(p.dwCaptureFlags & (1u << 21), 0u);
  EXPECT_EQ(m_app->m_nSuspendTimeoutMs, 120000);
  EXPECT_EQ(m_app->m_nCaptureTimerMs, 5000);
  EXPECT_EQ(m_app->m_nBurstCount, 30);
  EXPECT_EQ(m_app->m_strImagePrefix, u"IMAGE");
  EXPECT_EQ(m_app->m_strVideoPrefix, u"VIDEO");
  EXPECT_EQ(m_app->m_strGpsPrefix, u"GPS");
  EXPECT_EQ(m_app->m_strMyDocuments, u"\\My Documents");
  EXPECT_EQ(m_app->CurrentMode(), CM_IDLE);
  EXPECT_EQ(m_app->ActiveCamera(), ACTIVE_CAMERA_MAIN);
  // No profile enabled: one photo profile is made up.
  ASSERT_EQ(m_app->ProfileCount(), 1);
  EXPECT_EQ(m_app->m_aProfiles[0].dwType, static_cast<DWORD>(CAPTURE_TYPE_PHOTO));
  EXPECT_EQ(m_app->m_aProfiles[0].nCaptureFormat, 2);
  EXPECT_EQ(m_app->m_aProfiles[0].anCaptSize[0], 16);
}

TEST_F(SettingsStoreTest, SaveThenLoadKeepsTheBlockAndEndsTheFirstRun) {
  LoadSettings(*m_app);
  m_app->m_prefs.nImageFileNumber = 42;
  m_app->m_prefs.chJpegQuality = 'A';
  m_app->m_prefs.SetGrid(true);
  SaveSettings(*m_app);

  // A separate object proves the values came through the registry and were not left over in
  // memory. It needs the same user root to find the block.
  CZOCameraApp second;
  second.m_strUserRoot = m_app->m_strUserRoot;
  LoadSettings(second);
  EXPECT_EQ(second.m_bFirstRun, 0);
  EXPECT_EQ(second.m_prefs.nImageFileNumber, 42);
  EXPECT_EQ(second.m_prefs.chJpegQuality, 'A');
  EXPECT_TRUE(second.m_prefs.bGrid());
  // Comparing the serialised bytes covers the stored fields that the three checks above do not
  // name.
  EXPECT_EQ(second.m_prefs.Serialize(), m_app->m_prefs.Serialize());
}

TEST_F(SettingsStoreTest, JpegQualityKeyIsReadOnTheFirstRunOnly) {
  struct Case {
    DWORD dwValue;
    char chQuality;
  };
  // 0 to 3 map to Z, U, K and A. The out-of-range 9 gives K, which differs from the U a device
  // without the key gets.
  for (const Case& c : {Case{0, 'Z'}, Case{1, 'U'}, Case{2, 'K'}, Case{3, 'A'}, Case{9, 'K'}}) {
    SCOPED_TRACE(c.dwValue);
    SetMachine(u"SOFTWARE\\Tarsk\\Camera\\Image\\JPEGQuality", c.dwValue);
    // The device is shared by the passes, but none of them calls SaveSettings, so no block is
    // stored and each new app object is again on its first run.
    CZOCameraApp app;
    app.m_strUserRoot = m_app->m_strUserRoot;
    LoadSettings(app);
    EXPECT_EQ(app.m_prefs.chJpegQuality, c.chQuality);
  }
  // With a stored block the key is not read at all.
  PreferenceValues stored;
  stored.chJpegQuality = 'Z';
  StoreBlock(stored);
  // Read by mistake, this 3 would turn the quality into 'A'; the stored 'Z' has to survive.
  SetMachine(u"SOFTWARE\\Tarsk\\Camera\\Image\\JPEGQuality", 3);
  LoadSettings(*m_app);
  EXPECT_EQ(m_app->m_bFirstRun, 0);
  EXPECT_EQ(m_app->m_prefs.chJpegQuality, 'Z');
}

TEST_F(SettingsStoreTest, FlickerSelectionOnTheFirstRun) {
  struct Case {
    bool bAuto;
    DWORD dwSelection;
    bool bPresent;
    int nFlicker;
  };
  // Selection 1 gives 2 with or without automatic flicker. Selection 0 gives 1 with it and 4
  // without, and 7 is treated like 0 in the case without it. A missing selection is not the same
  // as 0: without automatic flicker it gives 2, not 4.
  const Case cases[] = {
      {false, 0, true, 4}, {true, 0, true, 1}, {false, 1, true, 2}, {true, 1, true, 2},
      {false, 7, true, 4}, {true, 0, false, 1}, {false, 0, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bAuto << " " << c.dwSelection << " " << c.bPresent);
    // A new device for each case drops the FlickerSelection of the case before; without it the
    // last two cases would still find a value.
    TempDevice device;
    SetMachine(u"SOFTWARE\\Tarsk\\Camera\\General\\EnableAutoFlicker", c.bAuto ? 1 : 0);
    if (c.bPresent) SetMachine(u"SOFTWARE\\Tarsk\\Camera\\General\\FlickerSelection", c.dwSelection);
    CZOCameraApp app;
    app.m_strUserRoot = m_app->m_strUserRoot;
    LoadSettings(app);
    EXPECT_EQ(app.m_prefs.byFlicker, c.nFlicker);
  }
}

TEST_F(SettingsStoreTest, StoredBlockIsNormalised) {
  // Two enabled profiles make 0 and 1 the valid indexes, so the stored index 9 is out of range and
  // falls back to 0.
  AddProfile(1, 0, 0x1, 2, 2, 128);
  AddProfile(2, 1, 0x2, 16, 0x38, 16);
  PreferenceValues stored;
  stored.nCaptureSizeCode = 2048;
  stored.nVideoSizeCode = 1;
  stored.byVideoFormat = 7;
  stored.chJpegQuality = 'Q';
  stored.byWhiteBalance = 0x20;  // low five bits 0
  stored.SetProfileIndex(9);     // only two profiles
  stored.SetSportCount(4);
  stored.SetPanoramaShots(12);
  stored.nOverlayRatio = 0;
  stored.anLevel = {12, 3, 0, -1, 6, 5};
  stored.byColorProperty = 77;
  stored.byFlicker = 4;
  StoreBlock(stored);

  LoadSettings(*m_app);
  const PreferenceValues& p = m_app->m_prefs;
  EXPECT_EQ(m_app->m_bFirstRun, 0);
  // The replacement for a bad stored value need not be the first-run default: 2048 becomes 64
  // here, while a first run takes 128.
  EXPECT_EQ(p.nCaptureSizeCode, 64);
  EXPECT_EQ(p.nVideoSizeCode, 8);
  EXPECT_EQ(p.byVideoFormat, 1);
  EXPECT_EQ(p.chJpegQuality, 'U');
  EXPECT_EQ(p.byWhiteBalance, 1);
  EXPECT_EQ(p.nProfileIndex(), 0);
  EXPECT_EQ(p.nSportCount(), 3);
  EXPECT_EQ(p.nPanoramaShots(), 3);
  EXPECT_EQ(p.nOverlayRatio, 40);
  // Levels 3 and 5 are kept as stored; the rejected ones become -1, the value a first run leaves
  // in all of them.
  EXPECT_EQ(p.anLevel[LEVEL_BRIGHTNESS], -1);
  EXPECT_EQ(p.anLevel[LEVEL_CONTRAST], 3);
  EXPECT_EQ(p.anLevel[LEVEL_SATURATION], -1);
  EXPECT_EQ(p.anLevel[LEVEL_GAMMA], -1);
  EXPECT_EQ(p.anLevel[LEVEL_SHARPNESS], 5);
  // The colour property is derived at run time and the stored one goes back unchanged at exit.
  EXPECT_EQ(p.byColorProperty, 2);
  SaveSettings(*m_app);
  EXPECT_EQ(StoredBlock().byColorProperty, 77);
}

TEST_F(SettingsStoreTest, BlockOfAnotherSizeOrTypeIsIgnored) {
  // One byte short of the 172 a stored block has. Had it been accepted, the two bytes of the
  // capture size code would read 0x1111 and not end up as the default 128.
  std::vector<uint8_t> shortBlock(171, 0x11);
  ASSERT_TRUE(RegWriteBinary(kValuesPath, shortBlock.data(), 171, HKEY_CURRENT_USER));
  LoadSettings(*m_app);
  EXPECT_EQ(m_app->m_bFirstRun, 1);
  EXPECT_EQ(m_app->m_prefs.nCaptureSizeCode, 128);

  // Starts over with an empty registry, this time with a DWORD under the name of the block, so the
  // type is wrong as well as the size.
  TempDevice device;
  ASSERT_TRUE(RegWriteDword(kValuesPath, 5, HKEY_CURRENT_USER));
  CZOCameraApp app;
  app.m_strUserRoot = m_app->m_strUserRoot;
  LoadSettings(app);
  EXPECT_EQ(app.m_bFirstRun, 1);
  // The next exit replaces it with a proper block.
  SaveSettings(app);
  PreferenceValues::Bytes bytes{};
  EXPECT_TRUE(RegReadBinary(kValuesPath, bytes.data(), 172, HKEY_CURRENT_USER));
}

TEST_F(SettingsStoreTest, EnabledProfilesKeepTheirKeys) {
  AddProfile(2, 0, 0x1, 2, 2, 512);
  AddProfile(5, 1, 0x2, 16, 0x38, 16, 0);  // disabled
  AddProfile(7, 1, 0x2, 32, 0x38, 32);
  LoadSettings(*m_app);
  ASSERT_EQ(m_app->ProfileCount(), 2);
  // Disabled P5 takes no place in the array, so position and key number drift apart: P2 sits at 0
  // with index 1, P7 at 1 with index 6. Saving has to follow nRegIndex, or the changes would land
  // in the wrong keys.
  EXPECT_EQ(m_app->m_aProfiles[0].nRegIndex, 1);
  EXPECT_EQ(m_app->m_aProfiles[1].nRegIndex, 6);
  // One bit per capture type present: type 0 gives 1 and type 1 gives 2, together 3.
  EXPECT_EQ(m_app->m_dwCaptureTypeMask, 0x3u);

  m_app->m_aProfiles[0].anCaptSize[0] = 1024;
  m_app->m_aProfiles[1].nCaptureFormat = 8;
  SaveSettings(*m_app);
  EXPECT_EQ(MachineDword(u"SOFTWARE\\Tarsk\\Camera\\P2\\MainCamCaptSize"), 1024u);
  EXPECT_EQ(MachineDword(u"SOFTWARE\\Tarsk\\Camera\\P7\\CaptureFormat"), 8u);
  EXPECT_EQ(MachineDword(u"SOFTWARE\\Tarsk\\Camera\\P5\\CaptureFormat"), 16u);  // untouched
}

TEST_F(SettingsStoreTest, ProfileFormatsAndSizesAreNormalised) {
  struct Case {
    DWORD dwProperty;
    DWORD dwFormat;
    DWORD dwEncode;
    DWORD dwSize;
    int nFormat;
    DWORD dwEncodeAfter;
    int nSize;
  };
  // An empty encode mask becomes 2 for photo and 0x38 (56) for video, and 0x1038 loses its 0x1000
  // bit. A format outside the mask is replaced by an offered one: 8 against 0x20 becomes 32.
  // Unsupported sizes become 64 for photo (8, 2048) and 8 for video (4), though 4 is a valid photo
  // size.
  const Case cases[] = {
      {0x1, 2, 2, 128, 2, 2, 128},   {0x1, 1, 2, 4, 2, 2, 4},  // ".bmp" fails the mask test
      {0x1, 3, 0, 8, 1, 2, 64},      {0x1, 2, 0, 2048, 2, 2, 64},
      {0x2, 16, 0x38, 32, 16, 0x38, 32}, {0x2, 8, 0x38, 4, 8, 0x38, 8},
      {0x2, 4096, 0x1038, 16, 16, 0x38, 16},  // 4096 is not in the offered mask
      {0x2, 32, 0, 2, 32, 56, 2},    {0x2, 8, 0x20, 16, 32, 0x20, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dwProperty << " " << c.dwFormat << " " << c.dwEncode);
    TempDevice device;
    AddProfile(1, c.dwProperty == 0x1 ? 0 : 1, c.dwProperty, c.dwFormat, c.dwEncode, c.dwSize);
    CZOCameraApp app;
    app.m_strUserRoot = m_app->m_strUserRoot;
    LoadSettings(app);
    ASSERT_EQ(app.ProfileCount(), 1);
    EXPECT_EQ(app.m_aProfiles[0].nCaptureFormat, c.nFormat);
    EXPECT_EQ(app.m_aProfiles[0].dwEncodeFormats, c.dwEncodeAfter);
    EXPECT_EQ(app.m_aProfiles[0].anCaptSize[0], c.nSize);
  }
}

// With its only profile disabled the app works with a made-up photo profile of format 2. Saving
// must not write that into P1, which keeps type 1 and format 32.
TEST_F(SettingsStoreTest, MadeUpProfileNeverOverwritesADisabledKey) {
  AddProfile(1, 1, 0x2, 32, 0x38, 32, 0);
  LoadSettings(*m_app);
  ASSERT_EQ(m_app->ProfileCount(), 1);
  SaveSettings(*m_app);
  EXPECT_EQ(MachineDword(u"SOFTWARE\\Tarsk\\Camera\\P1\\CaptureType"), 1u);
  EXPECT_EQ(MachineDword(u"SOFTWARE\\Tarsk\\Camera\\P1\\CaptureFormat"), 32u);
}

TEST_F(SettingsStoreTest, SecondCameraOnlyWithTheSensorBit) {
  SetMachine(u"SOFTWARE\\Tarsk\\Camera\\Common\\ActiveCameraID", 2);
  // Differs from the fixture's 0x1004 only in bit 0x1000. Both loads read the same ActiveCameraID
  // of 2, so that bit alone decides whether the second camera is used.
  m_app->m_nSensorType = 0x0004;
  LoadSettings(*m_app);
  EXPECT_EQ(m_app->ActiveCamera(), ACTIVE_CAMERA_MAIN);
  CZOCameraApp two;
  two.m_strUserRoot = m_app->m_strUserRoot;
  two.m_nSensorType = 0x1004;
  LoadSettings(two);
  EXPECT_EQ(two.ActiveCamera(), ACTIVE_CAMERA_SECOND);
}

TEST_F(SettingsStoreTest, CommandLineReplacementsLastForThisRunOnly) {
  AddProfile(1, 0, 0x1, 2, 2, 128);
  AddProfile(2, 1, 0x2, 16, 0x38, 16);
  LoadSettings(*m_app);
  const bool bAudioBefore = m_app->m_prefs.bRecordAudio();
  // Has to follow LoadSettings, because /v picks among the loaded profiles. It selects the video
  // profile at index 1, and /fmt32 and /r32 then change that profile; /_audio1 switches audio
  // recording off.
  ApplyCommandLine(*m_app, u"/v /fmt32 /r32 /_audio1 -tarskipc");
  ASSERT_EQ(m_app->m_prefs.nProfileIndex(), 1);
  EXPECT_EQ(m_app->m_aProfiles[1].nCaptureFormat, 32);
  EXPECT_EQ(m_app->m_aProfiles[1].anCaptSize[0], 32);
  EXPECT_EQ(m_app->m_prefs.byVideoFormat, 2);
  EXPECT_FALSE(m_app->m_prefs.bRecordAudio());
  EXPECT_EQ(m_app->m_cmdLineOverride.nProfileIndex, 0);  // the index before the switch chose P2

  // The app still holds 32 for format and size, yet P2 must keep its 16 and 16: saving writes the
  // values from before the command line.
  SaveSettings(*m_app);
  EXPECT_EQ(MachineDword(u"SOFTWARE\\Tarsk\\Camera\\P2\\CaptureFormat"), 16u);
  EXPECT_EQ(MachineDword(u"SOFTWARE\\Tarsk\\Camera\\P2\\MainCamCaptSize"), 16u);
  EXPECT_EQ(StoredBlock().bRecordAudio(), bAudioBefore);
}

TEST_F(SettingsStoreTest, UserBinaryNeedsTypeAndExactSize) {
  BYTE abData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(WriteUserBinary(*m_app, u"Preferences", u"Test", abData, 8));
  BYTE abRead[8] = {};
  EXPECT_TRUE(ReadUserBinary(*m_app, u"Preferences", u"Test", abRead, 8));
  EXPECT_EQ(abRead[7], 8);
  // A buffer of another size is refused outright, not filled with the first 4 of the 8 bytes.
  EXPECT_FALSE(ReadUserBinary(*m_app, u"Preferences", u"Test", abRead, 4));
  EXPECT_TRUE(WriteUserString(*m_app, u"Strings", u"Test", u"abc"));
  // Counted with its terminator, "abc" is 4 characters of 2 bytes, also 8 bytes, so only the
  // value's type can tell it from the binary one.
  EXPECT_FALSE(ReadUserBinary(*m_app, u"Strings", u"Test", abRead, 8));
  EXPECT_EQ(ReadUserString(*m_app, u"Strings", u"Test", u"d"), u"abc");
  EXPECT_EQ(ReadUserString(*m_app, u"Strings", u"Missing", u"d"), u"d");

  // Without a user root a write reports failure and a read quietly returns the caller's default.
  CZOCameraApp noRoot;
  EXPECT_FALSE(WriteUserString(noRoot, u"Strings", u"Test", u"x"));
  EXPECT_EQ(ReadUserString(noRoot, u"Strings", u"Test", u"dflt"), u"dflt");
}

// The offsets are a storage format: moving a field would make blocks saved earlier load with wrong
// values. The lowest byte comes first, so 0x01020304 starts with 0x04, and -2 in 16 bits is stored
// as FE FF.
TEST(PreferenceValuesTest, StoredLayoutIsLittleEndianAtItsOffsets) {
  PreferenceValues p;
  p.nVideoFrameRate = 0x01020304;
  p.chJpegQuality = 'K';
  p.byEffect = 0x7E;
  p.nCaptureSizeCode = 0x0400;
  p.nVideoSizeCode = -2;
  p.dwCaptureFlags = 0xA1B2C3D4;
  p.bQuickSendVideoShare = 0x55;
  const auto b = p.Serialize();
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0x01);
  EXPECT_EQ(b[99], 'K');
  EXPECT_EQ(b[103], 0x7E);
  EXPECT_EQ(b[128], 0x00);
  EXPECT_EQ(b[129], 0x04);
  EXPECT_EQ(b[130], 0xFE);
  EXPECT_EQ(b[131], 0xFF);
  EXPECT_EQ(b[132], 0xD4);
  EXPECT_EQ(b[135], 0xA1);
  EXPECT_EQ(b[168], 0x55);
  PreferenceValues back;
  ASSERT_TRUE(back.Deserialize(b));
  EXPECT_EQ(back.Serialize(), b);
  EXPECT_FALSE(back.Deserialize(std::span<const uint8_t>(b.data(), 171)));
}

TEST(PreferenceValuesTest, BitFieldsKeepTheirNeighbours) {
  PreferenceValues p;
  p.dwCaptureFlags = 0xFFFFFFFF;
  // The index is a signed 8-bit field in bits 13 to 20, so -1 fills it with ones and must read
  // back as -1, not 255.
  p.SetProfileIndex(-1);
  EXPECT_EQ(p.nProfileIndex(), -1);
  p.SetProfileIndex(5);
  EXPECT_EQ(p.nProfileIndex(), 5);
  // The OR masks out the index's own bits; the result is all ones only if SetProfileIndex cleared
  // nothing outside them.
  EXPECT_EQ(p.dwCaptureFlags | (0xFFu << 13), 0xFFFFFFFFu);
  EXPECT_EQ(p.nStorageIndex(), 7);
  p.dwViewFlags = 0;
  p.SetOsdShowMode(1);
  p.SetGrid(true);
  // Starting from 0, mode 1 must set just bit 9 and the grid just bit 13.
  EXPECT_EQ(p.dwViewFlags, (1u << 9) | (1u << 13));
}

}  // namespace

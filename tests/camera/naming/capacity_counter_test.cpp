// Pictures and recording time left, from the free space of the save folder's storage.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/registry_path.h"
#include "camera/storage_manager.h"
#include "naming_fixture.h"

namespace {

// The tests set the free space and the host's profile, run UpdateCapacityCounter, then read the
// result from m_storage or from the texts the host received. Still profiles fill m_nPicturesLeft
// and recording profiles fill m_nRecordSecondsLeft. A reserve comes off the free space before the
// division: 512000 bytes for pictures, 1024000 for recording. The save path has to be set before
// the counter runs, because the space measured is that of the save folder.
constexpr DWORD kStillChecked = StorageProfileInfo::PROP_STILL | StorageProfileInfo::PROP_CHECK_FREE_SPACE;
// Without PROP_CHECK_FREE_SPACE the counter is hidden and not recomputed, so both constants carry
// it.
constexpr DWORD kVideoChecked = 0x2 | StorageProfileInfo::PROP_CHECK_FREE_SPACE;

class CapacityCounterTest : public NamingTest {
 protected:
  void SetUp() override {
    NamingTest::SetUp();
    // Gives the counter a folder to measure; tests that switch storage call this again.
    m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  }
  void SetFree(uint64_t qwBytes) { platform::setStorageLimit(u"", qwBytes); }
  std::string LastText() const {
    return m_host.astrCounterTexts.empty() ? "<none>" : Narrow(m_host.astrCounterTexts.back());
  }
};

TEST_F(CapacityCounterTest, PicturesLeftAfterTheReserve) {
  struct Case {
    const char* what;
    uint64_t qwFree;
    char chQuality;
    int nSizeCode;
    DWORD dwType;
    int nPanoramaShots;
    int nLeft;
  };
  // One 'U' picture of code 128 takes 256000 bytes, so 255999 past the reserve still gives 0. The
  // 'A' row divides 6758005 by 6758 and drops the remainder of 5. Panoramas divide by shots too,
  // limited to the range 1 to 4: room for 12 pictures gives 4, 3 and 12.
  const std::vector<Case> cases = {
      {"full disk", 400000, 'U', 128, 0, 3, 0},
      {"exactly the reserve", 512000, 'U', 128, 0, 3, 0},
      {"one byte short of one picture", 512000 + 255999, 'U', 128, 0, 3, 0},
      {"ten fine 1M pictures", 512000 + 10 * 256000, 'U', 128, 0, 3, 10},
      {"small basic pictures", 512000 + 6758 * 1000 + 5, 'A', 4, 0, 3, 1000},
      {"other size codes count as L", 512000 + 100352 * 7, 'Z', 2048, 0, 3, 7},
      {"panorama of 3 takes 3 pictures", 512000 + 12 * 256000, 'U', 128, STORAGE_TYPE_PANORAMA, 3, 4},
      {"panorama of 6 takes 4 pictures", 512000 + 12 * 256000, 'U', 128, STORAGE_TYPE_PANORAMA, 6, 3},
      {"panorama without shots counts one", 512000 + 12 * 256000, 'U', 128, STORAGE_TYPE_PANORAMA, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFree(c.qwFree);
    m_host.profile =
        StorageProfileInfo{.dwType = c.dwType, .dwProperty = kStillChecked, .nCaptureSize = c.nSizeCode};
    m_host.chJpegQuality = c.chQuality;
    m_host.nPanoramaShots = c.nPanoramaShots;
    m_storage.UpdateCapacityCounter();
    EXPECT_EQ(m_storage.m_nPicturesLeft, c.nLeft);
    EXPECT_EQ(LastText(), std::to_string(c.nLeft));
  }
}

TEST_F(CapacityCounterTest, CounterIsCappedShownOnlyWhenOnAndHiddenForUncheckedProfiles) {
  platform::clearStorageLimit(u"");
  m_host.profile = StorageProfileInfo{.dwType = 0, .dwProperty = kStillChecked, .nCaptureSize = 4};
  ASSERT_TRUE(
      RegWriteDword(u"SOFTWARE\\TARSK\\CAMERA\\Image\\JpegQuality\\Fine\\SSize", 1, HKEY_LOCAL_MACHINE));
  // At one byte a picture, 2 GiB would give over two thousand million pictures, so the cap decides
  // the result.
  SetFree(uint64_t{2} * 1024 * 1024 * 1024);
  m_storage.UpdateCapacityCounter();
  EXPECT_EQ(m_storage.m_nPicturesLeft, MAX_PICTURES_LEFT);

  m_host.bImgAvailableCounter = false;
  // Five bytes past the reserve make five pictures; the number is still computed while its text is
  // empty.
  SetFree(512000 + 5);
  m_storage.UpdateCapacityCounter();
  EXPECT_EQ(m_storage.m_nPicturesLeft, 5);
  EXPECT_EQ(LastText(), "");

  const size_t nShown = m_host.astrCounterTexts.size();
  // Dropping the free-space flag hides the counter. With no space left a recomputation would give
  // 0, so the 5 below shows that none took place.
  m_host.profile.dwProperty = StorageProfileInfo::PROP_STILL;
  SetFree(0);
  m_storage.UpdateCapacityCounter();
  EXPECT_EQ(m_host.nCounterHidden, 1);
  EXPECT_EQ(m_host.astrCounterTexts.size(), nShown);
  EXPECT_EQ(m_storage.m_nPicturesLeft, 5);  // left as it was
}

TEST_F(CapacityCounterTest, RecordingTimeLeftFromTheStreamAndSoundRates) {
  struct Case {
    const char* what;
    uint64_t qwFree;
    int nVideoFormat;
    bool bAudio;
    DWORD dwVideoRate;
    DWORD dwRecLimit;
    int nRecLimit;
    int nSeconds;
    const char* text;
  };
  // MP4 and 3GP add 1024 bytes a second to the stream rate, and 1024 more with sound: 16000
  // becomes 18048. AVI adds 16000 for sound and nothing without it. Limit bit 0x1 switches the
  // limit on and 0x2 makes it seconds instead of KiB: 282 * 1024 / 18048 = 16. The smaller of
  // limit and space wins. A zero rate gives the cap once anything is free past the reserve.
  const std::vector<Case> cases = {
      {"full disk", 1024000, 1, true, 16000, 0, 0, 0, "00:00:00"},
      {"MP4 with sound", 1024000 + 18048 * 100, 1, true, 16000, 0, 0, 100, "00:01:40"},
      {"3GP without sound", 1024000 + 17024 * 3725, 2, false, 16000, 0, 0, 3725, "01:02:05"},
      {"AVI with 8 kHz 16-bit mono sound", 1024000 + 36000 * 10, 0, true, 20000, 0, 0, 10, "00:00:10"},
      {"AVI without sound", 1024000 + 20000 * 10, 0, false, 20000, 0, 0, 10, "00:00:10"},
      {"time limit below the space", 1024000 + 18048 * 100, 1, true, 16000, 0x3, 30, 30, "00:00:30"},
      {"time limit above the space", 1024000 + 18048 * 100, 1, true, 16000, 0x3, 500, 100, "00:01:40"},
      {"size limit below the space", 1024000 + 18048 * 100, 1, true, 16000, 0x1, 282, 16, "00:00:16"},
      {"size limit above the space", 1024000 + 18048 * 100, 1, true, 16000, 0x1, 100000, 100, "00:01:40"},
      {"limit switched off", 1024000 + 18048 * 100, 1, true, 16000, 0x2, 30, 100, "00:01:40"},
      {"capped at 99:59:59", uint64_t{2} * 1024 * 1024 * 1024, 1, false, 0, 0, 0, 359999, "99:59:59"},
      {"unknown AVI stream rate", 1024000 + 1, 0, false, 0, 0, 0, 359999, "99:59:59"},
      {"unknown rate on a full disk", 1024000, 0, false, 0, 0, 0, 0, "00:00:00"},
      {"unknown rate keeps the time limit", 2048000, 0, false, 0, 0x3, 45, 45, "00:00:45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFree(c.qwFree);
    m_host.profile = StorageProfileInfo{
        .dwType = 1, .dwProperty = kVideoChecked, .dwRecLimit = c.dwRecLimit, .nRecLimitSize = c.nRecLimit};
    m_host.nVideoFormat = c.nVideoFormat;
    m_host.bRecordAudio = c.bAudio;
    m_host.dwVideoByteRate = c.dwVideoRate;
    m_storage.UpdateCapacityCounter();
    EXPECT_EQ(m_storage.m_nRecordSecondsLeft, c.nSeconds);
    EXPECT_EQ(LastText(), c.text);
  }
  // The last row's profile stays in force here; only the switch for the text changes.
  m_host.bVdoAvailableCounter = false;
  m_storage.UpdateCapacityCounter();
  EXPECT_EQ(LastText(), "");
}

TEST_F(CapacityCounterTest, FreeSpaceIsThatOfTheSaveFoldersStorage) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  platform::setStorageLimit(u"Storage Card", 512000 + 3 * 256000);
  // Main storage is full while the card has room for three pictures, so a reading from the wrong
  // storage would give 0.
  SetFree(0);
  m_host.nStorageIndex = 1;
  // Moves the save path to the card; changing the storage index comes first because the path is
  // worked out from it.
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  m_host.profile = StorageProfileInfo{.dwType = 0, .dwProperty = kStillChecked, .nCaptureSize = 128};
  m_storage.UpdateCapacityCounter();
  EXPECT_EQ(m_storage.m_nPicturesLeft, 3);

  // A save folder that is gone gives no room at all.
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", false));
  m_storage.UpdateCapacityCounter();
  EXPECT_EQ(m_storage.m_nPicturesLeft, 0);
}

// The save folder on a small file system of its own, in a device whose other folders have room:
// the counter counts what fits in that folder.
TEST_F(CapacityCounterTest, ASaveFolderOnItsOwnFileSystemCountsThatSpace) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  const std::filesystem::path folder = HostPath(Narrow(m_storage.m_strSavePath));
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  // The mount covers the save folder, so nothing between here and umount2 may return early, or the
  // mount would outlive the test.
  if (mount("camera-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1536k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  m_host.profile = StorageProfileInfo{.dwType = 0, .dwProperty = kStillChecked, .nCaptureSize = 128};
  m_storage.UpdateCapacityCounter();
  const int nLeftEmpty = m_storage.m_nPicturesLeft;
  // Filled up to the reserve, nothing fits.
  std::ofstream(folder / "filler.bin", std::ios::binary) << std::string(1536 * 1024 - 400 * 1024, 'f');
  // The filler leaves 400 KiB, or 409600 bytes, which is below the 512000 reserve.
  m_storage.UpdateCapacityCounter();
  const int nLeftFull = m_storage.m_nPicturesLeft;
  // Both results are already in locals, so the folder is uncovered before they are checked.
  ASSERT_EQ(umount2(folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  // 1572864 - 512000 = 1060864 bytes, which holds 4 whole pictures.
  EXPECT_EQ(nLeftEmpty, (1536 * 1024 - 512000) / 256000);
  EXPECT_EQ(nLeftFull, 0);
}

}  // namespace

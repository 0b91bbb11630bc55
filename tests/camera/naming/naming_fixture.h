// A recording storage host and a fresh device for the naming and storage tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "camera/storage_host.h"
#include "camera/storage_manager.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/device_control.h"
#include "support/temp_device.h"

// The application's side, with its settings in plain fields and every OSD call recorded.
class FakeStorageHost final : public IStorageHost {
 public:
  // Returns the field as it is at the time of the call, so a test can change the profile between
  // two updates of the save path.
  StorageProfileInfo CurrentStorageProfile() const override { return profile; }
  // The folder numbers, folder date and storage name have to reach the manager as references to
  // the fields, since tests read the values it stores back from this host. The prefixes and audio
  // figures are fixed because no test here varies them.
  StorageSettings Settings() override {
    return StorageSettings{.nImageFileNumber = nImageFileNumber,
                           .nGpsFileNumber = nGpsFileNumber,
                           .nVideoFileNumber = nVideoFileNumber,
                           .nImageFolderNumber = nImageFolderNumber,
                           .nVideoFolderNumber = nVideoFolderNumber,
                           .nFolderDate = nFolderDate,
                           .strStorageName = strStorageName,
                           .strImagePrefix = u"IMAGE",
                           .strGpsPrefix = u"GPS",
                           .strVideoPrefix = u"VIDEO",
                           .bEnableDCIM = bEnableDCIM,
                           .bDateFolder = bDateFolder,
                           .bSaveTheSameName = bSaveTheSameName,
                           .nFilenameType = nFilenameType,
                           .chJpegQuality = chJpegQuality,
                           .nVideoFormat = nVideoFormat,
                           .bRecordAudio = bRecordAudio,
                           .nAudioSampleRate = 8000,
                           .nAudioBits = 16,
                           .nAudioChannels = 1,
                           .nBurstCount = nBurstCount,
                           .nSportCount = nSportCount,
                           .nPanoramaShots = nPanoramaShots,
                           .bImgAvailableCounter = bImgAvailableCounter,
                           .bVdoAvailableCounter = bVdoAvailableCounter};
  }
  int StorageIndex() const override { return nStorageIndex; }
  // The mask keeps the values 0 to 7, so 8 would come back as 0. That is just enough for the eight
  // entries the storage list can hold.
  void SetStorageIndex(int nIndex) override { nStorageIndex = nIndex & 7; }  // a 3-bit field
  // Gives nothing unless a test sets bServing. The folder goes out as a pointer to the host's own
  // string, so a folder the manager writes for the request can be read back from strRequestFolder.
  std::optional<StorageRequest> ServedRequest() override {
    if (!bServing) return std::nullopt;
    return StorageRequest{.pRequestFolder = &strRequestFolder,
                          .strFilename = strRequestFilename,
                          .dwAllowChangeParams = dwAllowChangeParams};
  }
  DWORD VideoByteRate() const override { return dwVideoByteRate; }
  // Keeps the order of the calls as well as the values, so a test can tell one icon update from
  // two equal ones.
  void ShowStorageIcon(int nImage) override { anIcons.push_back(nImage); }
  // Stores the text as a string of its own, so the record outlives the caller's buffer.
  void ShowCapacityCounter(LPCWSTR pszText) override { astrCounterTexts.emplace_back(pszText); }
  void HideCapacityCounter() override { ++nCounterHidden; }
  // A count and not a flag, so that tests can show the warning is not repeated.
  void ShowWriteProtectWarning() override { ++nWriteProtectWarnings; }

  StorageProfileInfo profile;
  // Index 0 is main memory; cards follow from 1 in the order of the storage list.
  int nStorageIndex = 0;
  int32_t nImageFileNumber = 1;
  int32_t nGpsFileNumber = 1;
  int32_t nVideoFileNumber = 1;
  int32_t nImageFolderNumber = 1;
  int32_t nVideoFolderNumber = 1;
  // A date in the form of FolderDate, such as 20080328. The starting 0 equals no real date.
  int32_t nFolderDate = 0;
  CWString strStorageName;
  bool bEnableDCIM = false;
  bool bDateFolder = false;
  bool bSaveTheSameName = false;
  int nFilenameType = 0;
  char chJpegQuality = 'U';
  int nVideoFormat = 1;
  bool bRecordAudio = false;
  int nBurstCount = 30;
  int nSportCount = 3;
  int nPanoramaShots = 3;
  bool bImgAvailableCounter = true;
  bool bVdoAvailableCounter = true;
  bool bServing = false;
  CWString strRequestFolder;
  CWString strRequestFilename;
  // Bits that say what a request lets the camera change; the save path tests use
  // ALLOW_CHANGE_STORAGE.
  DWORD dwAllowChangeParams = 0;
  DWORD dwVideoByteRate = 0;

  // Never cleared here, so it holds the icons of the whole test: compare the full list, or back()
  // for the latest.
  std::vector<int> anIcons;
  std::vector<CWString> astrCounterTexts;
  int nCounterHidden = 0;
  int nWriteProtectWarnings = 0;
};

// Keeps the low byte of each UTF-16 unit, which is exact for the ASCII text of these tests but not
// for other characters. A null pointer gives an empty string.
inline std::string Narrow(LPCWSTR psz) {
  std::string s;
  for (; psz && *psz; ++psz) s += static_cast<char>(*psz);
  return s;
}

// A photo profile, a fresh device with its default configuration (the storage profile folders
// included), no card, no limits, and a fixed local time: 28 March 2008, 14:05:10.
class NamingTest : public testing::Test {
 protected:
  NamingTest() : m_device(true) {}
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a device
    // that was not set up.
    ASSERT_TRUE(m_device.ok());
    // Done both here and in TearDown, because the card folders are remembered outside the fixture
    // and would carry over between tests in one process.
    ForgetStorageCardFolders();
    SetClock(2008, 3, 28, 14, 5, 10);
    m_host.profile = StorageProfileInfo{.dwType = 0, .dwProperty = StorageProfileInfo::PROP_STILL};
  }
  void TearDown() override {
    for (const std::u16string& card : platform::insertedCards()) platform::setCardInserted(card, false);
    // Limits and write protection are set through platform functions and do not go away with the
    // fixture's members. A test that limits or protects a card with another name has to add its
    // root here.
    for (const std::u16string_view root : {std::u16string_view(u""), std::u16string_view(u"Storage Card"),
                                           std::u16string_view(u"Card A"), std::u16string_view(u"Card B")}) {
      platform::clearStorageLimit(root);
      platform::setWriteProtected(root, false);
    }
    ForgetStorageCardFolders();
  }

  // The weekday can stay 0 because SetLocalTime ignores it.
  static void SetClock(WORD wYear, WORD wMonth, WORD wDay, WORD wHour, WORD wMinute, WORD wSecond) {
    SYSTEMTIME st{.wYear = wYear,
                  .wMonth = wMonth,
                  .wDayOfWeek = 0,
                  .wDay = wDay,
                  .wHour = wHour,
                  .wMinute = wMinute,
                  .wSecond = wSecond,
                  .wMilliseconds = 0};
    // ASSERT_TRUE leaves only this helper, not its caller. Called from SetUp, the fatal failure
    // still keeps the test body from running.
    ASSERT_TRUE(SetLocalTime(&st));
  }

  // The host path of a device path ("\My Documents\a.jpg").
  std::filesystem::path HostPath(const std::string& devicePath) const {
    // Turns the separators round and then strips the leading ones. The stripping matters because
    // joining a path with an absolute one drops the left side: "\\My Documents\\a.jpg" has to
    // become "My Documents/a.jpg" to land below the device's folder.
    std::string relative = devicePath;
    for (char& c : relative) c = c == '\\' ? '/' : c;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    return m_device.fs() / relative;
  }
  // Creates an empty file at a device path (with its folders).
  void Touch(const std::string& devicePath) const {
    const std::filesystem::path path = HostPath(devicePath);
    // ofstream does not create missing folders, so they are made first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path).put('x');
  }
  // Files folder\<prefix><number><suffix> for every number in [nFirst, nLast].
  void TouchNumbered(const std::string& folder, const std::string& prefix, int nFirst, int nLast,
                     const std::string& suffix) const {
    std::filesystem::create_directories(HostPath(folder));
    for (int n = nFirst; n <= nLast; ++n) {
      char number[16];
      // Pads to three digits as the numbered names do: 2 becomes 002.
      std::snprintf(number, sizeof number, "%03d", n);
      std::ofstream(HostPath(folder + "\\" + prefix + number + suffix)).put('x');
    }
  }
  // False for a plain file of that name as well as for a missing path.
  bool DeviceFolderExists(const std::string& devicePath) const {
    return std::filesystem::is_directory(HostPath(devicePath));
  }

  TempDevice m_device;
  FakeStorageHost m_host;
  // Declared after m_host because members are built in this order and the manager is given the
  // host. It works on that same object, so changes to m_host's fields count from the next call.
  CStorageManager m_storage{m_host};
};

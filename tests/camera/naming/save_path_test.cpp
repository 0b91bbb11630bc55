// The save folder: storages and the storage key, write-protected cards, DCIM, profile folders, dated
// folders, the video-share folder and capture requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/storage_manager.h"
#include "naming_fixture.h"

namespace {

using SavePathTest = NamingTest;

TEST_F(SavePathTest, MainMemorySavesIntoTheDocumentsFolderAndItsProfileFolder) {
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents");
  EXPECT_FALSE(m_storage.m_bDcimActive);
  // Comparing the whole list shows that one update sets the icon exactly once.
  EXPECT_EQ(m_host.anIcons, std::vector<int>{0});
  // The write test leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(HostPath("\\My Documents\\System_Test.ini")));

  struct Case {
    const char16_t* folder;
    const char* expected;
  };
  // Spaces around the name are trimmed, giving Trips. An empty name, a forbidden character and the
  // parent folder ".." all leave the save path at the documents folder, so a profile cannot lead
  // out of it.
  for (const Case& c :
       {Case{u"My Pictures", "\\My Documents\\My Pictures"}, Case{u" Trips ", "\\My Documents\\Trips"},
        Case{u"", "\\My Documents"}, Case{u"a:b", "\\My Documents"}, Case{u"..", "\\My Documents"}}) {
    SCOPED_TRACE(Narrow(c.folder));
    m_host.profile.strProfileFolder = c.folder;
    m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
    EXPECT_EQ(Narrow(m_storage.m_strSavePath), c.expected);
    // The folder has to exist as well, since UpdateSavePath creates what it returns.
    EXPECT_TRUE(DeviceFolderExists(c.expected));
  }
}

TEST_F(SavePathTest, StorageKeyWalksEveryStorageAndNamesIt) {
  ASSERT_TRUE(platform::setCardInserted(u"Card A", true));
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  m_host.strStorageName = u"Main memory";
  std::vector<std::string> paths;
  std::vector<std::string> names;
  std::vector<int> indexes;
  // One step for each storage, main memory and two cards, so the last step has to wrap back to
  // index 0.
  for (int i = 0; i < 3; ++i) {
    m_storage.UpdateSavePath(SAVE_PATH_NEXT_STORAGE);
    paths.push_back(Narrow(m_storage.m_strSavePath));
    names.push_back(Narrow(m_host.strStorageName));
    indexes.push_back(m_host.nStorageIndex);
  }
  // Cards come in name order, not in the order of insertion, and each saves into a My Documents
  // folder of its own.
  EXPECT_EQ(paths, (std::vector<std::string>{"\\Card A\\My Documents", "\\Storage Card\\My Documents",
                                             "\\My Documents"}));
  // The name is stored in the host's settings along with the index, so the two stay in step.
  EXPECT_EQ(names, (std::vector<std::string>{"Card A", "Storage Card", "Main memory"}));
  EXPECT_EQ(indexes, (std::vector<int>{1, 2, 0}));
  // An unknown card shows the storage-card icon, as the SD card does.
  EXPECT_EQ(m_host.anIcons, (std::vector<int>{1, 1, 0}));
  EXPECT_TRUE(DeviceFolderExists("\\Card A\\My Documents"));

  // Recomputing keeps the storage.
  m_host.nStorageIndex = 2;
  // Only SAVE_PATH_NEXT_STORAGE moves on. This step uses the index as it stands, here the 2 set by
  // hand.
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\Storage Card\\My Documents");
  EXPECT_EQ(m_host.nStorageIndex, 2);
}

TEST_F(SavePathTest, StorageIconFollowsTheKindOfCard) {
  for (const char16_t* name : {u"Storage Card", u"SIM Card", u"Hard Disk"}) {
    ASSERT_TRUE(platform::setCardInserted(name, true));
  }
  // Name order: Hard Disk, SIM Card, Storage Card.
  for (int nIndex = 0; nIndex < 4; ++nIndex) {
    // Chooses the storage directly, without the storage key, so each entry of the list is visited
    // once.
    m_host.nStorageIndex = nIndex;
    m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  }
  // In list order: main memory 0, Hard Disk 3, SIM Card 2, Storage Card 1.
  EXPECT_EQ(m_host.anIcons, (std::vector<int>{0, 3, 2, 1}));
}

TEST_F(SavePathTest, RemovedCardSavesToMainMemoryUntilItComesBack) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  m_host.nStorageIndex = 1;
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\Storage Card\\My Documents");

  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", false));
  // The index still says 1 but the list now holds main memory alone, so the path falls back.
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents");
  EXPECT_EQ(m_host.anIcons.back(), 0);

  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  // The test never sets the index again, so this works only because the fallback left it at 1.
  // Resetting it when a card is pulled would lose the user's choice.
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\Storage Card\\My Documents");
}

TEST_F(SavePathTest, WriteProtectedCardMovesTheSavePathBackToMainMemory) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  // Once with the card's folder already there (the write test finds it), once without (the folder
  // itself cannot be made).
  Touch("\\Storage Card\\My Documents\\old.jpg");
  // Applied once the card's folder exists, so the refusal has to come from the write test and not
  // from creating the folder.
  platform::setWriteProtected(u"Storage Card", true);
  m_host.nStorageIndex = 1;
  m_host.strStorageName = u"Storage Card";
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents");
  // Unlike a removed card, a protected one is given up: index, name and icon all go back to main
  // memory, so later recomputing does not try the card again.
  EXPECT_EQ(m_host.nStorageIndex, 0);
  EXPECT_EQ(Narrow(m_host.strStorageName), "Main memory");
  EXPECT_EQ(m_host.anIcons.back(), 0);
  EXPECT_EQ(m_host.nWriteProtectWarnings, 1);
  // This flag outlives the update and is what the next part relies on: the card is refused again
  // but the count of warnings stays at 1.
  EXPECT_TRUE(m_storage.m_bWriteProtectWarned);

  // The warning comes once a run; the card is refused every time.
  m_host.bEnableDCIM = true;
  // The index was reset to 0, so the storage key reaches the card again. With DCIM on, its folder
  // is not there yet, which tests the other way a protected card can fail.
  m_storage.UpdateSavePath(SAVE_PATH_NEXT_STORAGE);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents");
  // A refused card must not leave DCIM naming on for files that go to main memory.
  EXPECT_FALSE(m_storage.m_bDcimActive);
  EXPECT_EQ(m_host.nStorageIndex, 0);
  EXPECT_EQ(m_host.nWriteProtectWarnings, 1);
  EXPECT_FALSE(DeviceFolderExists("\\Storage Card\\DCIM"));

  // Unprotected again, the card is taken.
  platform::setWriteProtected(u"Storage Card", false);
  // The earlier warning does not bar the card: it is tested again each time the key reaches it.
  m_storage.UpdateSavePath(SAVE_PATH_NEXT_STORAGE);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\Storage Card\\DCIM\\100MEDIA");
  EXPECT_EQ(m_host.nStorageIndex, 1);
}

TEST_F(SavePathTest, StorageKeyPassesOverAWriteProtectedCard) {
  ASSERT_TRUE(platform::setCardInserted(u"Card A", true));
  ASSERT_TRUE(platform::setCardInserted(u"Card B", true));
  platform::setWriteProtected(u"Card A", true);
  // A single key press steps from 0 to Card A, finds it protected and goes on to Card B at index
  // 2.
  m_storage.UpdateSavePath(SAVE_PATH_NEXT_STORAGE);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\Card B\\My Documents");
  EXPECT_EQ(m_host.nStorageIndex, 2);
  EXPECT_EQ(Narrow(m_host.strStorageName), "Card B");
  EXPECT_EQ(m_host.nWriteProtectWarnings, 1);

  platform::setWriteProtected(u"Card B", true);
  // Puts the walk back before both cards, so that it has to try and refuse each of them.
  m_host.nStorageIndex = 0;
  // With every card refused the search must still end, and it does so at main memory.
  m_storage.UpdateSavePath(SAVE_PATH_NEXT_STORAGE);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents");
  EXPECT_EQ(m_host.nStorageIndex, 0);
}

TEST_F(SavePathTest, DcimFolderOnlyOnTheSdCardAndNotForGpsPictures) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  ASSERT_TRUE(platform::setCardInserted(u"Card A", true));
  m_host.bEnableDCIM = true;
  m_host.profile.strProfileFolder = u"My Pictures";  // not used with DCIM
  struct Case {
    int nIndex;
    DWORD dwType;
    const char* path;
    BOOL bDcim;
  };
  // In name order Card A is 1 and Storage Card is 2. DCIM needs the SD card and a profile other
  // than GPS; in the other rows the path is built from the profile folder as usual.
  for (const Case& c : {Case{2, 0, "\\Storage Card\\DCIM\\100MEDIA", TRUE},
                        Case{2, 1, "\\Storage Card\\DCIM\\100MEDIA", TRUE},
                        Case{2, STORAGE_TYPE_GPS_PHOTO, "\\Storage Card\\My Documents\\My Pictures", FALSE},
                        Case{1, 0, "\\Card A\\My Documents\\My Pictures", FALSE},
                        Case{0, 0, "\\My Documents\\My Pictures", FALSE}}) {
    SCOPED_TRACE(c.path);
    m_host.nStorageIndex = c.nIndex;
    m_host.profile.dwType = c.dwType;
    m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
    EXPECT_EQ(Narrow(m_storage.m_strSavePath), c.path);
    // The rows share one manager, so the third row also shows that the flag is cleared after a
    // DCIM save path and not just set.
    EXPECT_EQ(m_storage.m_bDcimActive, c.bDcim);
    EXPECT_TRUE(DeviceFolderExists(c.path));
  }
}

TEST_F(SavePathTest, DatedFoldersStartAfreshEachDay) {
  m_host.bDateFolder = true;
  m_host.profile.strProfileFolder = u"My Pictures";
  // The day before the fixture's clock, so the stored date differs from today's 20080328 and both
  // sequences must restart at 1.
  m_host.nFolderDate = 20080327;
  m_host.nImageFolderNumber = 7;
  m_host.nVideoFolderNumber = 4;
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents\\My Pictures\\2008-03-28 00001");
  EXPECT_TRUE(DeviceFolderExists("\\My Documents\\My Pictures\\2008-03-28 00001"));
  EXPECT_EQ(m_host.nFolderDate, 20080328);
  EXPECT_EQ(m_host.nImageFolderNumber, 1);
  // The video sequence restarts too, although a photo profile is active. Both share one stored
  // date, so a sequence left alone here would miss its restart.
  EXPECT_EQ(m_host.nVideoFolderNumber, 1);

  // The same day keeps the sequence; video profiles count their own.
  m_host.nImageFolderNumber = 3;
  m_host.nVideoFolderNumber = 12;
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents\\My Pictures\\2008-03-28 00003");
  // A new profile without a folder name, so the dated folder now lies directly in My Documents.
  m_host.profile = StorageProfileInfo{.dwType = 1, .dwProperty = 0x2};
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  // Built from the video sequence, 12, and not from the picture sequence, 3.
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents\\2008-03-28 00012");
  EXPECT_EQ(m_host.nImageFolderNumber, 3);
}

TEST_F(SavePathTest, FolderThatCannotBeMadeFallsBackToItsParent) {
  // A file where the profile folder would go.
  Touch("\\My Documents\\Clips");
  // Clips is already a file, so no folder of that name can be made.
  m_host.profile =
      StorageProfileInfo{.dwType = STORAGE_TYPE_VIDEO_SHARE, .dwProperty = 0x2, .strProfileFolder = u"Clips"};
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  // The failed step is left out and the next one goes on from its parent, so the video-share
  // folder ends up directly in My Documents.
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents\\Video Share");
  m_host.profile.strProfileFolder = u"Shares";
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  // With a usable name the video-share folder goes below the profile folder, not in place of it.
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents\\Shares\\Video Share");
}

TEST_F(SavePathTest, WhileARequestIsServedOnlyItsOwnStepRecomputes) {
  // Sets a known path before the request starts, so the next check can show that it was left
  // alone.
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  m_host.bServing = true;
  m_host.dwAllowChangeParams = StorageRequest::ALLOW_CHANGE_STORAGE;
  m_host.profile.strProfileFolder = u"For Request";
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  // The profile folder has changed, but an ordinary update must not move files away from a request
  // being served.
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents");
  EXPECT_TRUE(m_host.strRequestFolder.IsEmpty());
  // The second entry shows that the icon is still updated while the path is kept.
  EXPECT_EQ(m_host.anIcons, (std::vector<int>{0, 0}));

  // The request's own step. As changing the storage is allowed, the new path is also written into
  // the request's folder.
  m_storage.UpdateSavePath(SAVE_PATH_FOR_REQUEST);
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents\\For Request");
  EXPECT_EQ(Narrow(m_host.strRequestFolder), "\\My Documents\\For Request");

  // Without the storage permission the request keeps its folder.
  m_host.dwAllowChangeParams = 0x14;
  m_host.strRequestFolder = u"\\Requested";
  m_host.profile.strProfileFolder = u"";
  m_storage.UpdateSavePath(SAVE_PATH_FOR_REQUEST);
  // The save path itself is still recomputed; only the copy into the request's folder depends on
  // the permission.
  EXPECT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents");
  EXPECT_EQ(Narrow(m_host.strRequestFolder), "\\Requested");
}

}  // namespace

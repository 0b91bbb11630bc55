// The capture file name: prefixes and styles by profile, the counters' arithmetic, fixed and
// requested names, and the free-name check at the shutter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/file_naming.h"
#include "camera/storage_manager.h"
#include "naming_fixture.h"

namespace {

// The tests set up a host with a profile, counters and request fields, then let
// BuildCaptureFileName choose a path or CheckFileNamesAvailable say whether one exists. Building a
// numbered name moves the counter of its kind on and may move the save path to the next dated
// folder; the check leaves the image counter alone. Neither creates the capture file, so tests
// touch files themselves to make names taken. After a change of storage or dated folder,
// UpdateSavePath has to run before the next build.
class CaptureNameTest : public NamingTest {
 protected:
  void SetUp() override {
    NamingTest::SetUp();
    m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
    // The expected paths below are written out in full from this folder; if it differs, the fatal
    // failure keeps the test body from running.
    ASSERT_EQ(Narrow(m_storage.m_strSavePath), "\\My Documents");
  }
  // Builds the next name; returns the result and leaves the path in m_path.
  int Build(int nStyle, int nFormat) {
    // Fresh strings for each call, so a path from an earlier build cannot pass for a new result.
    CWString strPath;
    CWString strPrefix;
    const int nResult = m_storage.BuildCaptureFileName(strPath, strPrefix, nStyle, nFormat);
    m_path = Narrow(strPath);
    m_prefix = Narrow(strPrefix);
    return nResult;
  }

  std::string m_path;
  std::string m_prefix;
};

TEST_F(CaptureNameTest, PrefixStyleAndCounterFollowTheProfile) {
  struct Case {
    const char* what;
    DWORD dwType;
    DWORD dwProperty;
    int nStyle;
    int nFormat;
    const char* path;
    const char* prefix;
  };
  // Style 1 puts the date in place of the prefix and style 2 the date and time, which leaves the
  // reported prefix empty. Property bit 0x1000000 overrides the style with plain names. Video
  // share keeps VS_ in front either way: style 0 still gives the date, and the plain-name bit
  // gives VS_VIDEO.
  const std::vector<Case> cases = {
      {"photo", 0, 0x1, 0, FILE_FORMAT_JPG, "\\My Documents\\IMAGE_007.jpg", "IMAGE"},
      {"photo by date", 0, 0x1, 1, FILE_FORMAT_JPG, "\\My Documents\\20080328_007.jpg", ""},
      {"photo by date and time", 0, 0x1, 2, FILE_FORMAT_JPG, "\\My Documents\\200803281405_007.jpg", ""},
      {"plain names whatever the style", 0, 0x1000001, 2, FILE_FORMAT_JPG, "\\My Documents\\IMAGE_007.jpg",
       "IMAGE"},
      {"GPS photo", STORAGE_TYPE_GPS_PHOTO, 0x1, 0, FILE_FORMAT_JPG, "\\My Documents\\GPS_020.jpg", "GPS"},
      {"burst", STORAGE_TYPE_BURST, 0x1, 3, FILE_FORMAT_JPG, "\\My Documents\\IMAGE_007.jpg", "IMAGE"},
      {"video", 1, 0x2, 0, FILE_FORMAT_3GP, "\\My Documents\\VIDEO_031.3gp", "VIDEO"},
      {"video by date", 1, 0x2, 1, FILE_FORMAT_MP4, "\\My Documents\\20080328_031.mp4", ""},
      {"video share is always by date", STORAGE_TYPE_VIDEO_SHARE, 0x2, 0, FILE_FORMAT_MP4,
       "\\My Documents\\VS_20080328_031.mp4", "VS_"},
      {"video share with plain names", STORAGE_TYPE_VIDEO_SHARE, 0x1000002, 2, FILE_FORMAT_MP4,
       "\\My Documents\\VS_VIDEO_031.mp4", "VS_VIDEO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_host.profile = StorageProfileInfo{.dwType = c.dwType, .dwProperty = c.dwProperty};
    // The three counters start at different values, so the number in the name shows which one was
    // used. They are set again for each row because a build moves one of them.
    m_host.nImageFileNumber = 7;
    m_host.nGpsFileNumber = 20;
    m_host.nVideoFileNumber = 31;
    ASSERT_EQ(Build(c.nStyle, c.nFormat), 0);
    EXPECT_EQ(m_path, c.path);
    EXPECT_EQ(m_prefix, c.prefix);
    // The manager keeps the same full path that it hands back.
    EXPECT_EQ(Narrow(m_storage.m_strCaptureFileName), c.path);
    // Only the profile's own counter moves.
    const bool bVideo = (c.dwProperty & 0x1) == 0;
    // A GPS photo is a still as well, so it has to be excluded from the image counter: its row
    // leaves that at 7 and moves the GPS counter from 20 to 21.
    const bool bGps = c.dwType == STORAGE_TYPE_GPS_PHOTO;
    EXPECT_EQ(m_host.nImageFileNumber, !bVideo && !bGps ? 8 : 7);
    EXPECT_EQ(m_host.nGpsFileNumber, bGps ? 21 : 20);
    EXPECT_EQ(m_host.nVideoFileNumber, bVideo ? 32 : 31);
  }
}

TEST_F(CaptureNameTest, CountersAdvanceAndOpenTheNextDatedFolderEveryHundred) {
  struct Case {
    const char* what;
    int nCounter;
    int nTakenFrom, nTakenTo;  // 0, 0: none taken
    const char* name;
    int nNextCounter;
    // Added to the starting folder number 1; a step of 1 also means the save path ends in 00002.
    int nFolderStep;
  };
  // The number actually used decides the step, not the starting counter: from 98, with 98 and 99
  // taken, the name gets 100 and opens a folder. 999 is no multiple of a hundred, but its wrap to
  // 1 opens one too.
  const std::vector<Case> cases = {
      {"an ordinary number", 7, 0, 0, "IMAGE_007.jpg", 8, 0},
      {"just below a hundred", 99, 0, 0, "IMAGE_099.jpg", 100, 0},
      {"a hundred", 100, 0, 0, "IMAGE_100.jpg", 101, 1},
      {"taken numbers carry the counter past a hundred", 98, 98, 99, "IMAGE_100.jpg", 101, 1},
      {"999 wraps to 1", 999, 1, 998, "IMAGE_999.jpg", 1, 1},
      {"900 is a hundred too", 900, 0, 0, "IMAGE_900.jpg", 901, 1},
  };
  m_host.bDateFolder = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_host.nFolderDate = 20080328;
    // An earlier row may have moved on to folder 00002, so the numbers are put back before
    // UpdateSavePath works out the path again.
    m_host.nImageFolderNumber = 1;
    m_host.nVideoFolderNumber = 1;
    m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
    const std::string folder = "\\My Documents\\2008-03-28 00001";
    ASSERT_EQ(Narrow(m_storage.m_strSavePath), folder);
    // Clears the files of earlier rows, whose taken numbers would otherwise shift this row's name.
    std::filesystem::remove_all(HostPath(folder));
    if (c.nTakenFrom) TouchNumbered(folder, "IMAGE_", c.nTakenFrom, c.nTakenTo, ".jpg");
    m_host.nImageFileNumber = c.nCounter;

    ASSERT_EQ(Build(0, FILE_FORMAT_JPG), 0);
    // The file goes to the folder it was named in; the next one to the next folder.
    EXPECT_EQ(m_path, folder + "\\" + c.name);
    EXPECT_EQ(m_host.nImageFileNumber, c.nNextCounter);
    // Stills and clips number their dated folders separately, so a hundredth photo leaves the
    // video folder number at 1.
    EXPECT_EQ(m_host.nImageFolderNumber, 1 + c.nFolderStep);
    EXPECT_EQ(m_host.nVideoFolderNumber, 1);
    EXPECT_EQ(Narrow(m_storage.m_strSavePath), c.nFolderStep ? "\\My Documents\\2008-03-28 00002" : folder);
  }
}

TEST_F(CaptureNameTest, NamesMadeTogetherMakeEachFolderTheyUse) {
  m_host.bDateFolder = true;
  m_host.nFolderDate = 20080328;
  m_host.nImageFolderNumber = 1;
  m_host.nImageFileNumber = 99;
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  // Carried from call to call, it holds the folder last made, so that a series need not make the
  // same folder for each name.
  CWString strFolderMade;
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    // The next dated folder goes away after the save path moved to it: the name in it makes it again.
    if (i == 2) std::filesystem::remove_all(HostPath("\\My Documents\\2008-03-28 00002"));
    CWString strPath;
    CWString strPrefix;
    // The second call uses number 100 and moves the save path to 00002, while strFolderMade still
    // says 00001. The third call sees a different folder and makes it, although it was just
    // removed.
    ASSERT_EQ(m_storage.BuildCaptureFileName(strPath, strPrefix, 0, FILE_FORMAT_JPG, &strFolderMade), 0);
    paths.push_back(Narrow(strPath));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"\\My Documents\\2008-03-28 00001\\IMAGE_099.jpg",
                                             "\\My Documents\\2008-03-28 00001\\IMAGE_100.jpg",
                                             "\\My Documents\\2008-03-28 00002\\IMAGE_101.jpg"}));
  EXPECT_TRUE(DeviceFolderExists("\\My Documents\\2008-03-28 00002"));
  EXPECT_EQ(Narrow(strFolderMade), "\\My Documents\\2008-03-28 00002");

  // A folder that cannot be made is reported on the first name and not taken as made.
  platform::setWriteProtected(u"", true);
  // Set directly, without UpdateSavePath, so that the build itself has to make a folder that does
  // not exist.
  m_storage.m_strSavePath = u"\\My Documents\\New";
  // Starts empty, so the build cannot take the folder as made already; it must stay empty after
  // the failure, or a later name would skip making it.
  CWString strNone;
  CWString strPath;
  CWString strPrefix;
  EXPECT_EQ(m_storage.BuildCaptureFileName(strPath, strPrefix, 0, FILE_FORMAT_JPG, &strNone), NAMING_ERR_NO_FOLDER);
  EXPECT_TRUE(strNone.IsEmpty());
}

TEST_F(CaptureNameTest, NoFreeNameOrNoFolderIsReported) {
  TouchNumbered("\\My Documents", "IMAGE_", 1, 999, ".jpg");
  // Starting in the middle makes the search cover the numbers on both sides of 500 before it gives
  // up. The failed build must leave the counter there.
  m_host.nImageFileNumber = 500;
  EXPECT_EQ(Build(0, FILE_FORMAT_JPG), NAMING_ERR_NO_FREE_NAME);
  EXPECT_EQ(m_host.nImageFileNumber, 500);
  EXPECT_FALSE(m_storage.CheckFileNamesAvailable());
  // The date style names other files.
  EXPECT_EQ(Build(1, FILE_FORMAT_JPG), 0);
  EXPECT_EQ(m_path, "\\My Documents\\20080328_500.jpg");

  // A save folder that main memory's write protection keeps from being made.
  platform::setWriteProtected(u"", true);
  // The new folder holds no names at all, so the error can come only from the folder and not from
  // the taken numbers above.
  m_storage.m_strSavePath = u"\\My Documents\\New";
  EXPECT_EQ(Build(0, FILE_FORMAT_JPG), NAMING_ERR_NO_FOLDER);
}

TEST_F(CaptureNameTest, DcimNamesOnTheSdCard) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  m_host.bEnableDCIM = true;
  m_host.nStorageIndex = 1;
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  m_host.nImageFileNumber = 7;
  // Style 2 is passed on purpose: DCIM names ignore it. The prefix ends in a zero, so IMAG0 and
  // the three digits 007 make the four-digit IMAG0007.
  ASSERT_EQ(Build(2, FILE_FORMAT_JPG), 0);
  EXPECT_EQ(m_path, "\\Storage Card\\DCIM\\100MEDIA\\IMAG0007.jpg");
  EXPECT_EQ(m_prefix, "IMAG0");
  m_host.profile = StorageProfileInfo{.dwType = 1, .dwProperty = 0x2};
  m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
  // The clip takes its number from the video counter, still at 1, though it shares the folder with
  // the photos.
  ASSERT_EQ(Build(0, FILE_FORMAT_MP4), 0);
  EXPECT_EQ(m_path, "\\Storage Card\\DCIM\\100MEDIA\\VIDEO0001.mp4");
}

TEST_F(CaptureNameTest, RepeatedCaptureOverwritesOneFixedName) {
  m_host.bSaveTheSameName = true;
  m_host.nImageFileNumber = 7;
  Touch("\\My Documents\\CrazyCapture.jpg");
  // The existing file is no obstacle here, and the fixed name uses up no number.
  ASSERT_EQ(Build(0, FILE_FORMAT_JPG), 0);
  EXPECT_EQ(m_path, "\\My Documents\\CrazyCapture.jpg");
  EXPECT_EQ(m_host.nImageFileNumber, 7);
  m_host.profile = StorageProfileInfo{.dwType = 1, .dwProperty = 0x2};
  // The fixed clip name ends in .mp4 even when 3GP is passed, so its extension does not follow the
  // format argument.
  ASSERT_EQ(Build(0, FILE_FORMAT_3GP), 0);
  EXPECT_EQ(m_path, "\\My Documents\\CrazyCapture.mp4");
  EXPECT_TRUE(m_storage.CheckFileNamesAvailable());
}

TEST_F(CaptureNameTest, RequestNamesGoToTheRequestFolder) {
  // Any file will do; touching it makes the request folder exist.
  Touch("\\Inbox\\keep.txt");
  m_host.bServing = true;
  m_host.strRequestFolder = u"\\Inbox";
  m_host.bSaveTheSameName = true;  // a request wins over the repeated-capture name
  m_host.strRequestFilename = u"contact.jpg";
  ASSERT_EQ(Build(0, FILE_FORMAT_JPG), 0);
  EXPECT_EQ(m_path, "\\Inbox\\contact.jpg");
  // A requested name uses up no number, so the numbered name that follows starts at 001.
  EXPECT_EQ(m_host.nImageFileNumber, 1);

  // Without a name: a numbered name, never a DCIM one.
  m_host.strRequestFilename.Empty();
  // Forced on directly to show that a request gets an IMAGE_ name even while DCIM naming is
  // active.
  m_storage.m_bDcimActive = TRUE;
  ASSERT_EQ(Build(0, FILE_FORMAT_JPG), 0);
  EXPECT_EQ(m_path, "\\Inbox\\IMAGE_001.jpg");
  EXPECT_EQ(m_host.nImageFileNumber, 2);

  // An empty request folder leaves the save folder; the root is a folder like any other.
  m_host.strRequestFolder.Empty();
  ASSERT_EQ(Build(0, FILE_FORMAT_JPG), 0);
  EXPECT_EQ(m_path, "\\My Documents\\IMAGE_002.jpg");
  // The root already ends in a backslash, so the joined path must not get a second one.
  m_host.strRequestFolder = u"\\";
  ASSERT_EQ(Build(0, FILE_FORMAT_JPG), 0);
  EXPECT_EQ(m_path, "\\IMAGE_003.jpg");
}

TEST_F(CaptureNameTest, RequestedNameThatLeavesTheFolderIsRefused) {
  m_host.bServing = true;
  m_host.strRequestFolder = u"\\Inbox";
  // Covers steps to a parent folder, both kinds of slash, a bare "..", a colon, a wildcard and a
  // leading space. They give the same error code as a name that is taken, and the shutter check
  // refuses them too.
  for (const char16_t* name :
       {u"..\\Windows\\x.jpg", u"sub\\x.jpg", u"/x.jpg", u"..", u"a:b.jpg", u"*.jpg", u" x.jpg"}) {
    SCOPED_TRACE(Narrow(name));
    m_host.strRequestFilename = name;
    EXPECT_EQ(Build(0, FILE_FORMAT_JPG), NAMING_ERR_NO_FREE_NAME);
    EXPECT_FALSE(m_storage.CheckFileNamesAvailable());
  }
}

TEST_F(CaptureNameTest, RequestedNameOfAnExistingFileIsRefused) {
  // Another program's file is never replaced by a request, unlike the repeated-capture name.
  Touch("\\Inbox\\theirs.jpg");
  m_host.bServing = true;
  m_host.strRequestFolder = u"\\Inbox";
  // Differs from the file on disk only in case, so the comparison has to ignore case even where
  // the host's file system does not.
  m_host.strRequestFilename = u"THEIRS.JPG";
  EXPECT_FALSE(m_storage.CheckFileNamesAvailable());
  EXPECT_EQ(Build(0, FILE_FORMAT_JPG), NAMING_ERR_NO_FREE_NAME);
}

// A series may start with fewer names than it wants: with 990 of 999 taken, a burst of 30 finds 9,
// is available and is marked short. Only when none is left does the check fail. A single photo
// reports no count and is never marked short.
TEST_F(CaptureNameTest, ShutterCheckCountsTheNamesASeriesWants) {
  struct Case {
    const char* what;
    DWORD dwType;
    int nTaken;  // IMAGE_001 .. IMAGE_<n> exist
    BOOL bAvailable;
    int nFound;
    BOOL bShort;
  };
  m_host.nBurstCount = 30;
  m_host.nSportCount = 5;
  const std::vector<Case> cases = {
      {"photo", 0, 0, TRUE, 0, FALSE},
      {"photo, one name left", 0, 998, TRUE, 0, FALSE},
      {"photo, none left", 0, 999, FALSE, 0, FALSE},
      {"burst with room", STORAGE_TYPE_BURST, 0, TRUE, 30, FALSE},
      {"burst short of names", STORAGE_TYPE_BURST, 990, TRUE, 9, TRUE},
      {"burst without names", STORAGE_TYPE_BURST, 999, FALSE, 0, TRUE},
      {"sports", STORAGE_TYPE_SPORTS, 996, TRUE, 3, TRUE},
      {"sports with room", STORAGE_TYPE_SPORTS, 10, TRUE, 5, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied for each row and made again, since leftover files would count as taken
    // names.
    std::filesystem::remove_all(HostPath("\\My Documents"));
    std::filesystem::create_directories(HostPath("\\My Documents"));
    if (c.nTaken) TouchNumbered("\\My Documents", "IMAGE_", 1, c.nTaken, ".jpg");
    m_host.profile = StorageProfileInfo{.dwType = c.dwType, .dwProperty = 0x1};
    m_host.nImageFileNumber = 1;
    // Reset so that a photo row cannot show the count or the short mark of an earlier series.
    m_storage.m_nBurstNamesFound = 0;
    m_storage.m_bBurstNamesShort = FALSE;
    EXPECT_EQ(m_storage.CheckFileNamesAvailable(), c.bAvailable);
    EXPECT_EQ(m_storage.m_nBurstNamesFound, c.nFound);
    EXPECT_EQ(m_storage.m_bBurstNamesShort, c.bShort);
    EXPECT_EQ(m_host.nImageFileNumber, 1);  // the check names nothing
  }
  // Clips are looked for with the clip extension of the video format.
  TouchNumbered("\\My Documents", "VIDEO_", 1, 999, ".3gp");
  m_host.profile = StorageProfileInfo{.dwType = 1, .dwProperty = 0x2};
  // Format 2 looks for .3gp names, which are all taken; format 1 looks for .mp4 names, so the same
  // numbers are free again.
  m_host.nVideoFormat = 2;
  EXPECT_FALSE(m_storage.CheckFileNamesAvailable());
  m_host.nVideoFormat = 1;
  EXPECT_TRUE(m_storage.CheckFileNamesAvailable());
}

}  // namespace

// Numbered names in every style, their search and wrap-around, dated folders, folder-name checks and
// the picture size estimates.
#include "camera/file_naming.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/registry_path.h"
#include "naming_fixture.h"

namespace {

// Checks the naming functions against files that really exist in the test device's folders, so a
// number counts as taken when a file of that name is there. Most tests make such files, call
// MakeFileName or CountFreeFileNames with the fixed time below and compare the result;
// MakeFileName also moves the counter it is given, so that is checked beside the name. Folder
// paths, folder names and picture sizes are checked by tables of inputs and results. Files and
// registry values stay for the rest of a test, so the order of steps within one matters.
constexpr SYSTEMTIME kMarch28 = {.wYear = 2008,
                                 .wMonth = 3,
                                 .wDayOfWeek = 5,
                                 .wDay = 28,
                                 .wHour = 14,
                                 .wMinute = 5,
                                 .wSecond = 10,
                                 .wMilliseconds = 0};
// The narrow form is for the host-path helpers. MakeFileName gets the same folder as a UTF-16
// literal, and the two must stay equal, or the files made beforehand would lie where the search
// does not look.
constexpr const char* kFolder = "\\My Documents\\My Pictures";

// One row of the naming table: the call's arguments, the files made before it, and the name and
// counter expected after it.
struct NameCase {
  const char* what;
  const char16_t* prefix;
  int nStyle;
  int nFormat;
  BOOL bDcim;
  int nCounter;
  // Goes to snprintf with one int, so it must hold exactly one int conversion. Rows with an empty
  // pattern have no ranges either, so that pattern is never formatted.
  const char* takenPattern;                // printf pattern of the files made beforehand
  // Both ends are included: {{7, 8}, {10, 10}} makes 007, 008 and 010, which leaves 009 as the
  // first free number from 7.
  std::vector<std::pair<int, int>> taken;  // ranges of numbers whose file exists
  const char* expected;                    // "" when no name is free
  // The value left in the counter argument. It equals the number in the returned name, or the
  // starting value when no name is free.
  int nExpectedCounter;
};

class MakeFileNameTest : public NamingTest {
 protected:
  // Makes one file for each number in the row's ranges, named by the row's own pattern, so a row
  // can also make files that must not count as taken.
  void TakeNumbers(const NameCase& c) {
    // Needed for rows with ranges because ofstream creates no folders, and the loop over the cases
    // removes this one before each row.
    std::filesystem::create_directories(HostPath(kFolder));
    for (const auto& [nFirst, nLast] : c.taken) {
      for (int n = nFirst; n <= nLast; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, c.takenPattern, n);
        // The temporary stream closes at the end of the statement, so each file is complete on
        // disk before MakeFileName looks for it.
        std::ofstream(HostPath(std::string(kFolder) + "\\" + name)).put('x');
      }
    }
  }
};

TEST_F(MakeFileNameTest, EveryStyleAndCounterGivesTheFirstFreeName) {
  // clang-format off
  const std::vector<NameCase> cases = {
      // prefix, style, format, DCIM, counter, taken pattern, taken, expected, expected counter
      {"style 0",
       u"IMAGE", 0, FILE_FORMAT_JPG, FALSE, 7,    "",                      {},                   "IMAGE_007.jpg",        7},
      {"style 3 is style 0",
       u"IMAGE", 3, FILE_FORMAT_JPG, FALSE, 7,    "",                      {},                   "IMAGE_007.jpg",        7},
      {"style 1, prefix dropped by the caller",
       u"",      1, FILE_FORMAT_JPG, FALSE, 7,    "",                      {},                   "20080328_007.jpg",     7},
      {"style 2",
       u"",      2, FILE_FORMAT_JPG, FALSE, 7,    "",                      {},                   "200803281405_007.jpg", 7},
      {"style 1 keeps a video-share prefix",
       u"VS_",   1, FILE_FORMAT_MP4, FALSE, 12,   "",                      {},                   "VS_20080328_012.mp4",  12},
      {"no prefix: the number alone",
       u"",      0, FILE_FORMAT_JPG, FALSE, 42,   "",                      {},                   "042.jpg",              42},
      {"DCIM picture",
       u"IMAGE", 0, FILE_FORMAT_JPG, TRUE,  7,    "",                      {},                   "IMAG0007.jpg",         7},
      {"DCIM ignores style and prefix",
       u"IMAGE", 2, FILE_FORMAT_JPG, TRUE,  7,    "",                      {},                   "IMAG0007.jpg",         7},
      {"DCIM clip",
       u"VIDEO", 0, FILE_FORMAT_3GP, TRUE,  7,    "",                      {},                   "VIDEO0007.3gp",        7},
      {"taken numbers are skipped",
       u"IMAGE", 0, FILE_FORMAT_JPG, FALSE, 7,    "IMAGE_%03d.jpg",        {{7, 8}, {10, 10}},   "IMAGE_009.jpg",        9},
      {"taken dated names are skipped",
       u"",      2, FILE_FORMAT_JPG, FALSE, 7,    "200803281405_%03d.jpg", {{7, 7}},             "200803281405_008.jpg", 8},
      {"999 with 001..998 taken",
       u"IMAGE", 0, FILE_FORMAT_JPG, FALSE, 999,  "IMAGE_%03d.jpg",        {{1, 998}},           "IMAGE_999.jpg",        999},
      {"after 999 the search starts at 1",
       u"IMAGE", 0, FILE_FORMAT_JPG, FALSE, 999,  "IMAGE_%03d.jpg",        {{999, 999}},         "IMAGE_001.jpg",        1},
      {"wrap stops below the old counter",
       u"IMAGE", 0, FILE_FORMAT_JPG, FALSE, 500,  "IMAGE_%03d.jpg",        {{500, 999}, {1, 3}}, "IMAGE_004.jpg",        4},
      {"every number taken",
       u"IMAGE", 0, FILE_FORMAT_JPG, FALSE, 500,  "IMAGE_%03d.jpg",        {{1, 999}},           "",                     500},
      {"counter 0 starts at 1",
       u"IMAGE", 0, FILE_FORMAT_JPG, FALSE, 0,    "",                      {},                   "IMAGE_001.jpg",        1},
      {"counter past 999 starts at 1",
       u"IMAGE", 0, FILE_FORMAT_JPG, FALSE, 1500, "IMAGE_%03d.jpg",        {{1, 1}},             "IMAGE_002.jpg",        2},
      {"DCIM names are searched too",
       u"",      0, FILE_FORMAT_JPG, TRUE,  1,    "IMAG0%03d.jpg",         {{1, 5}},             "IMAG0006.jpg",         6},
      {"DCIM clips and pictures count apart",
       u"",      0, FILE_FORMAT_MP4, TRUE,  1,    "IMAG0%03d.mp4",         {{1, 5}},             "VIDEO0001.mp4",        1},
  };
  // clang-format on
  for (const NameCase& c : cases) {
    // Adds the row's description to any failure, since all rows fail on the same source lines.
    SCOPED_TRACE(c.what);
    // All rows share one device. Without this, the files 001 to 998 of one row would still be
    // taken in the rows that follow and shift their results.
    std::filesystem::remove_all(HostPath(kFolder));
    TakeNumbers(c);
    // A fresh copy, because MakeFileName writes to its counter argument and the row is const.
    int32_t nCounter = c.nCounter;
    // The time is passed in, so the dated styles do not depend on the device clock: style 1 gives
    // 20080328 and style 2 adds hour and minute, 200803281405.
    const CWString strName = MakeFileName(u"\\My Documents\\My Pictures", c.prefix, c.nStyle, c.nFormat,
                                          nCounter, 3, c.bDcim, &kMarch28);
    EXPECT_EQ(Narrow(strName), c.expected);
    // Checked apart from the name, as the counter must follow the search through a wrap: from 999
    // with 999 taken it becomes 1. When all 999 numbers are taken it must stay at 500, so a failed
    // search loses nothing.
    EXPECT_EQ(nCounter, c.nExpectedCounter);
  }
}

TEST_F(MakeFileNameTest, OnlyTheSameNameWithTheSameExtensionIsTaken) {
  // The device compares names without case; another extension or prefix is another name.
  Touch("\\My Documents\\My Pictures\\image_007.JPG");
  // Has the number expected below but another extension, so 008 must still be free for a .jpg.
  Touch("\\My Documents\\My Pictures\\IMAGE_008.mp4");
  // Differs from the wanted name only by the longer prefix, which a loose match on the start of
  // the name would confuse with IMAGE.
  Touch("\\My Documents\\My Pictures\\IMAGES_008.jpg");
  int32_t nCounter = 7;
  // 007 is taken by image_007.JPG despite the different case, and neither file numbered 008 blocks
  // IMAGE_008.jpg.
  EXPECT_EQ(Narrow(MakeFileName(u"\\My Documents\\My Pictures", u"IMAGE", 0, FILE_FORMAT_JPG, nCounter, 3,
                                FALSE, &kMarch28)),
            "IMAGE_008.jpg");
  // A prefix holding wildcard characters matches only itself.
  Touch("\\My Documents\\My Pictures\\AB_001.jpg");
  // The call above moved the counter to 8, so it has to be set back for the search to start at 001
  // again.
  nCounter = 1;
  // Read as a wildcard, A?_001.jpg would match AB_001.jpg and the answer would be 002. The
  // expected 001 shows that the question mark is compared as a plain character.
  EXPECT_EQ(Narrow(MakeFileName(u"\\My Documents\\My Pictures", u"A?", 0, FILE_FORMAT_JPG, nCounter, 3, FALSE,
                                &kMarch28)),
            "A?_001.jpg");
}

TEST_F(MakeFileNameTest, FormatCodesGiveTheirExtensionAndUnknownCodesNoName) {
  // The last two codes stand for no format and must give an empty name rather than one without an
  // extension.
  const std::vector<std::pair<int, const char*>> formats = {
      {FILE_FORMAT_BMP, "IMAGE_001.bmp"},
      {FILE_FORMAT_JPG, "IMAGE_001.jpg"},
      {FILE_FORMAT_AVI, "IMAGE_001.avi"},
      {FILE_FORMAT_MP4, "IMAGE_001.mp4"},
      {FILE_FORMAT_3GP, "IMAGE_001.3gp"},
      {FILE_FORMAT_3G2, "IMAGE_001.3g2"},
      {3, ""},
      {0, ""},
  };
  for (const auto& [nFormat, expected] : formats) {
    SCOPED_TRACE(nFormat);
    // Set anew for each format, so that every row expects number 001 whatever the call before it
    // did to the counter.
    int32_t nCounter = 1;
    EXPECT_EQ(Narrow(MakeFileName(u"\\My Documents", u"IMAGE", 0, nFormat, nCounter, 3, FALSE, &kMarch28)),
              expected);
  }
  const std::vector<std::pair<int, int>> videoFormats = {{0, 8},    {1, 16}, {2, 32},
                                                         {3, 4096}, {4, 16}, {-1, 16}};
  // Indexes 0 to 3 have their own codes. Those outside, 4 and -1 here, get 16, the code of index
  // 1.
  for (const auto& [nIndex, nCode] : videoFormats) EXPECT_EQ(VideoFormatCode(nIndex), nCode) << nIndex;
}

TEST_F(MakeFileNameTest, CountingFreeNamesWalksLikeTheSearchAndStopsAtTheWantedNumber) {
  // Takes the top of the number range, so a count that starts at 995 has to wrap after its first
  // free number.
  TouchNumbered(kFolder, "IMAGE_", 996, 999, ".jpg");
  TouchNumbered(kFolder, "IMAGE_", 2, 2, ".jpg");
  LPCWSTR pszFolder = u"\\My Documents\\My Pictures";
  // From 995: 995 free, 996..999 taken, then 001 and 003, 004 ... after the wrap.
  EXPECT_EQ(CountFreeFileNames(pszFolder, u"IMAGE", 0, FILE_FORMAT_JPG, 995, 3, FALSE, 4, &kMarch28), 4);
  // More names are wanted than exist, so the walk has to end after one full round. Of the 999
  // numbers five are taken, 996 to 999 and 002, which leaves 994; a walk that went round twice
  // would count more.
  EXPECT_EQ(CountFreeFileNames(pszFolder, u"IMAGE", 0, FILE_FORMAT_JPG, 995, 3, FALSE, 2000, &kMarch28),
            999 - 5);
  // Asking for no names gives 0 even though 995 is free.
  EXPECT_EQ(CountFreeFileNames(pszFolder, u"IMAGE", 0, FILE_FORMAT_JPG, 995, 3, FALSE, 0, &kMarch28), 0);
  // Fills the gaps as well, so that no number is left and even a single wanted name cannot be
  // found.
  TouchNumbered(kFolder, "IMAGE_", 1, 999, ".jpg");
  EXPECT_EQ(CountFreeFileNames(pszFolder, u"IMAGE", 0, FILE_FORMAT_JPG, 1, 3, FALSE, 1, &kMarch28), 0);
}

TEST(DatedFolderTest, FolderIsNamedByDateAndSequence) {
  // The sequence number is padded with zeros to five digits.
  EXPECT_EQ(Narrow(DatedFolderPath(u"\\My Documents", kMarch28, 1)), "\\My Documents\\2008-03-28 00001");
  // Five digits are a minimum width: a longer number is written in full, not cut.
  EXPECT_EQ(Narrow(DatedFolderPath(u"\\My Documents", kMarch28, 123456)),
            "\\My Documents\\2008-03-28 123456");
  // The date as one decimal number: 2008 * 10000 + 3 * 100 + 28.
  EXPECT_EQ(FolderDate(kMarch28), 20080328);
}

TEST(FolderNameTest, NamesAreCheckedForEmptinessLengthAndCharacters) {
  // Long enough for a short name to cross the length limit. With this parent a name of 9
  // characters passes and one of 10 is refused, so the parent counts towards the length.
  const std::u16string parent250(250, u'p');
  const std::u16string long261(261, u'n');
  struct Case {
    std::u16string name;
    std::u16string parent;
    // Characters refused in addition to the fixed set. The name a#b fails only in the row that
    // passes "#%".
    const char16_t* extra;
    DWORD dwError;  // 0: valid
  };
  // The rows fall into three errors: 46032 for a name that is empty, blank or starts with a dot
  // once leading spaces are skipped, 46031 for one that is too long, and 46030 for a forbidden
  // character.
  const std::vector<Case> cases = {
      {u"My Pictures", u"\\My Documents", nullptr, 0},
      {u"  Trimmed  ", u"", nullptr, 0},
      {u"", u"", nullptr, 46032},
      {u"   ", u"", nullptr, 46032},
      {u".hidden", u"", nullptr, 46032},
      {u" .hidden", u"", nullptr, 46032},
      {long261, u"", nullptr, 46031},
      {std::u16string(9, u'n'), parent250, nullptr, 0},
      {std::u16string(10, u'n'), parent250, nullptr, 46031},
      {u"a\\b", u"", nullptr, 46030},
      {u"a/b", u"", nullptr, 46030},
      {u"a:b", u"", nullptr, 46030},
      {u"a*b", u"", nullptr, 46030},
      {u"a?b", u"", nullptr, 46030},
      {u"a\"b", u"", nullptr, 46030},
      {u"a<b", u"", nullptr, 46030},
      {u"a>b", u"", nullptr, 46030},
      {u"a|b", u"", nullptr, 46030},
      {u"a#b", u"", u"#%", 46030},
      {u"a#b", u"", nullptr, 0},
  };
  for (const Case& c : cases) {
    // Cut to 20 characters to keep the 261-character name out of the failure text. Copying unit by
    // unit into a narrow string is enough because the names are ASCII.
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()).substr(0, 20));
    // A new sink for each row, so an error from an earlier row cannot be read as this one's. Valid
    // rows expect its code to be 0 after the call.
    CErrorObject sink;
    const BOOL bValid = IsValidFolderName(c.name.c_str(), c.parent.c_str(), c.extra, &sink);
    EXPECT_EQ(bValid, c.dwError == 0 ? TRUE : FALSE);
    EXPECT_EQ(sink.GetErrorCode(), c.dwError);
    // The error sink is optional, and leaving it out must not change the answer.
    EXPECT_EQ(IsValidFolderName(c.name.c_str(), c.parent.c_str(), c.extra, nullptr), bValid);
  }
  // A null name is refused, and with no sink there is nowhere to report the error.
  EXPECT_FALSE(IsValidFolderName(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(NamingTest, PictureEstimatesComeFromTheTableUnlessTheRegistryReplacesThem) {
  struct Case {
    char chQuality;
    int nSizeCode;
    DWORD dwBytes;
  };
  const std::vector<Case> cases = {
      {'A', 4, 6758},      {'Z', 8, 12800},    {'K', 16, 23552},    {'U', 32, 33792},    {'A', 128, 143360},
      {'Z', 128, 348160},  {'K', 512, 256000}, {'U', 1024, 378880}, {'Z', 1024, 440320}, {'A', 64, 46080},
      {'Z', 2048, 100352}, {'x', 128, 256000},  // an unknown letter counts as 'U'
  };
  // Runs before the registry writes below, so these rows see the table's own values.
  for (const Case& c : cases) {
    EXPECT_EQ(EstimatePictureBytes(c.chQuality, c.nSizeCode), c.dwBytes) << c.chQuality << " " << c.nSizeCode;
  }
  // Replaces the estimate for quality 'U' at size code 128, as the check for 1000 below shows. The
  // two writes spell the path in different case, which reaches the same keys because registry key
  // names ignore case.
  ASSERT_TRUE(
      RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Image\\JpegQuality\\Fine\\1MSize", 1000, HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(
      RegWriteDword(u"SOFTWARE\\TARSK\\CAMERA\\Image\\JpegQuality\\Basic\\SSize", 0, HKEY_LOCAL_MACHINE));
  EXPECT_EQ(EstimatePictureBytes('U', 128), 1000u);
  EXPECT_EQ(EstimatePictureBytes('K', 128), 184320u);  // another quality keeps its own value
  EXPECT_EQ(EstimatePictureBytes('A', 8), 6758u);      // a stored 0 would divide by zero
}

}  // namespace

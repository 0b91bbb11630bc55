// The capture-request records: the forms the agent takes and refuses, the parameter check with its
// corrections, the MMS limit, the folder and file-name rules, and the reply bytes.
#include "camera/capture_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/request_records.h"

namespace {

using request_records::Fields;

std::optional<ParsedRequest> Parse(uint32_t dwData, const std::vector<uint8_t>& bytes) {
  return ParseCaptureRequest(dwData, std::span<const uint8_t>(bytes.data(), bytes.size()));
}

TEST(CaptureRequestParse, EachFormTakesItsFieldsAndItsDefaults) {
  Fields f;
  f.hWnd = 0x10020;
  f.nType = 1;
  f.nFileType = 16;
  f.nOrientation = 3;
  f.nResolution = 8;
  f.dwLimit = 10240;
  f.folder = u"\\My Documents";
  f.dwAllow = 0x21;
  f.dwFlag = 0x1;
  f.bQuality = 3;
  f.title = u"Clip";
  f.filename = u"a.mp4";

  auto shortForm = Parse(request_records::kShort, request_records::Short(f));
  ASSERT_TRUE(shortForm);
  EXPECT_EQ(shortForm->nRequestKind, REQUEST_KIND_SHORT);
  EXPECT_EQ(shortForm->request.cbSize, 548);
  EXPECT_EQ(shortForm->request.dwAllowChangeParams, 14u);  // the size may change, type and storage not
  EXPECT_EQ(shortForm->request.dwCaptureFlag, 0u);         // no sound, a limit in seconds
  EXPECT_EQ(shortForm->request.bJpegQuality, 0);
  EXPECT_EQ(shortForm->request.hWndToNotify, 0x10020u);
  EXPECT_EQ(shortForm->request.nResolution, 8);
  EXPECT_EQ(shortForm->request.dwVideoLimitSize, 10240u);
  EXPECT_EQ(RequestText(shortForm->request.szSaveFolder), u"\\My Documents");

  auto longForm = Parse(request_records::kLong, request_records::Long(f, 556));
  ASSERT_TRUE(longForm);
  EXPECT_EQ(longForm->nRequestKind, REQUEST_KIND_LONG);
  EXPECT_EQ(longForm->request.cbSize, 556);
  EXPECT_EQ(longForm->request.dwAllowChangeParams, 0x21u);
  EXPECT_EQ(longForm->request.dwCaptureFlag, 25u);  // sound on, the limit in bytes
  EXPECT_EQ(longForm->request.bJpegQuality, 1);
  EXPECT_TRUE(RequestText(longForm->request.szCameraTitle).IsEmpty());
  EXPECT_TRUE(RequestText(longForm->request.szFilename).IsEmpty());
  const RequestRecordLimit limit = RecordLimitOfRequest(longForm->request);
  EXPECT_TRUE(limit.bOn);
  EXPECT_FALSE(limit.bTime);
  EXPECT_EQ(limit.nRecLimitSize, 10);

  auto fullForm = Parse(request_records::kLong, request_records::Long(f));
  ASSERT_TRUE(fullForm);
  EXPECT_EQ(fullForm->nRequestKind, REQUEST_KIND_LONG_FULL);
  EXPECT_EQ(fullForm->request.cbSize, 1604);
  EXPECT_EQ(fullForm->request.dwCaptureFlag, 1u);
  EXPECT_EQ(fullForm->request.bJpegQuality, 3);
  EXPECT_EQ(RequestText(fullForm->request.szCameraTitle), u"Clip");
  EXPECT_EQ(RequestText(fullForm->request.szFilename), u"a.mp4");
  EXPECT_EQ(RecordLimitOfRequest(fullForm->request).bTime, true);
}

TEST(CaptureRequestParse, RefusesOtherMessagesSizesAndTextsWithoutTheirEnd) {
  const std::u16string full(260, u'x');  // fills the field: no room for the terminator
  Fields longFolder;
  longFolder.folder = full;
  Fields longTitle;
  longTitle.title = full;
  Fields longName;
  longName.filename = std::u16string(600, u'n');
  struct Case {
    const char* what;
    uint32_t dwData;
    std::vector<uint8_t> bytes;
  };
  const Case aCases[] = {
      {"short message, long record", request_records::kShort, request_records::Long(Fields{}, 556)},
      {"short record one byte short", request_records::kShort, std::vector<uint8_t>(547)},
      {"long message, short record", request_records::kLong, request_records::Short(Fields{})},
      {"long record of 557 bytes", request_records::kLong, std::vector<uint8_t>(557)},
      {"long record of 1603 bytes", request_records::kLong, std::vector<uint8_t>(1603)},
      {"long record of 1605 bytes", request_records::kLong, std::vector<uint8_t>(1605)},
      {"another message", 47001, request_records::Short(Fields{})},
      {"the command-line hand-over", 204, request_records::Short(Fields{})},
      {"folder without its end (short)", request_records::kShort, request_records::Short(longFolder)},
      {"folder without its end (long)", request_records::kLong, request_records::Long(longFolder, 556)},
      {"title without its end", request_records::kLong, request_records::Long(longTitle)},
      {"600-character file name", request_records::kLong, request_records::Long(longName)},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Parse(c.dwData, c.bytes));
  }
  EXPECT_FALSE(ParseCaptureRequest(request_records::kShort, {}));
}

TEST(CaptureRequestParse, TextsEndAtTheirZeroAndKeepNothingBehindIt) {
  Fields f;
  f.folder = std::u16string(259, u'f');  // the longest text a field holds
  auto parsed = Parse(request_records::kShort, request_records::Short(f));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(RequestText(parsed->request.szSaveFolder).GetLength(), 259);

  // Bytes behind a terminator are not part of the stored field.
  std::vector<uint8_t> bytes = request_records::Short(Fields{});
  request_records::PutText(bytes, 28, std::u16string(u"\\a") + u'\0' + u"junk");
  parsed = Parse(request_records::kShort, bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(RequestText(parsed->request.szSaveFolder), u"\\a");
  EXPECT_TRUE(std::all_of(parsed->request.szSaveFolder.begin() + 2, parsed->request.szSaveFolder.end(),
                          [](char16_t c) { return c == 0; }));
}

struct CheckCase {
  const char* what;
  int32_t nType;
  int32_t nFileType;
  int32_t nResolution;
  uint32_t dwLimit;
  int32_t nDataType;
  uint32_t dwFlag;
  int32_t nOrientation;
  int nExpected;
  int32_t nExpectedResolution;
};

TEST(CaptureRequestCheck, EveryRuleGivesItsCodeAndCorrectsOnlyTheSize) {
  const CheckCase aCases[] = {
      {"photo as asked", 0, 2, 16, 0, 0, 0, 0, 0, 16},
      {"photo, unknown size", 0, 2, 2048, 0, 0, 0, 0, 0, 64},
      {"photo, a mask of two sizes", 0, 2, 4 | 16, 0, 0, 0, 0, 0, 64},
      {"contact picture, 1M size", 3, 2, 128, 0, 0, 0, 0, 0, 128},
      {"photo with a video limit", 0, 2, 16, 10, 0, 0, 0, 4, 16},
      {"photo as an AVI", 0, 8, 16, 0, 0, 0, 0, 4, 16},
      {"photo, a mask of formats", 0, 2 | 8 | 16, 16, 0, 0, 0, 0, 4, 16},
      {"orientation 1", 0, 2, 16, 0, 0, 0, 1, 4, 16},
      {"data type 1", 0, 2, 16, 0, 1, 0, 0, 4, 16},
      {"data type 3", 8, 2, 16, 0, 3, 0, 0, 4, 16},
      {"still, data type 5 (answered 6 later)", 0, 2, 16, 0, 5, 0, 0, 0, 16},
      {"video size 16 records at 8", 1, 16, 16, 0, 0, 0, 0, 0, 8},
      {"video size 2", 9, 32, 2, 0, 0, 0, 0, 0, 2},
      {"video 3G2", 4, 4096, 8, 0, 0, 0, 0, 0, 8},
      {"video as a JPEG", 1, 2, 8, 0, 0, 0, 0, 4, 8},
      {"video, a mask of formats", 1, 8 | 16, 8, 0, 0, 0, 0, 4, 8},
      {"video, data type 5", 1, 16, 8, 0, 5, 0, 0, 4, 8},
      {"video, 1000 bytes", 1, 16, 8, 1000, 0, IPC_FLAG_LIMIT_IN_BYTES, 0, 4, 8},
      {"video, 3 KiB", 1, 16, 8, 3072, 0, IPC_FLAG_LIMIT_IN_BYTES, 0, 0, 8},
      {"video, 5 seconds", 1, 16, 8, 5, 0, 0, 0, 0, 8},
      {"panorama takes what comes", 5, 0, 0, 99, 7, 0, 0, 0, 0},
      {"type 10", 10, 2, 16, 0, 0, 0, 0, 4, 16},
      {"type -1", -1, 2, 16, 0, 0, 0, 0, 4, 16},
  };
  for (const CheckCase& c : aCases) {
    SCOPED_TRACE(c.what);
    CaptureRequest r;
    r.nDestinationMode = c.nType;
    r.nFileType = c.nFileType;
    r.nResolution = c.nResolution;
    r.dwVideoLimitSize = c.dwLimit;
    r.nDataType = c.nDataType;
    r.dwCaptureFlag = c.dwFlag;
    r.nOrientation = c.nOrientation;
    EXPECT_EQ(CheckRequireParameter(r), c.nExpected);
    if (c.nExpected == 0) {
      EXPECT_EQ(r.nResolution, c.nExpectedResolution);
    }
  }
}

TEST(CaptureRequestCheck, MmsLimitIsASizeInBytesUpToTheMessageLimit) {
  struct Case {
    const char* what;
    int32_t nType;
    uint32_t dwLimit;
    uint32_t dwFlag;
    int nMmsKB;
    uint32_t dwExpectedLimit;
    bool bChanged;
  };
  const Case aCases[] = {
      {"no limit", 4, 0, 0, 300, 300 * 1024, true},
      {"below the message limit", 4, 100000, IPC_FLAG_LIMIT_IN_BYTES, 300, 100000, false},
      {"above the message limit", 4, 400000, IPC_FLAG_LIMIT_IN_BYTES, 300, 300 * 1024, true},
      {"seconds cannot bound a size", 4, 30, 0, 300, 300 * 1024, true},
      {"no message limit known", 4, 0, 0, 0, 0, false},
      {"other types keep theirs", 1, 0, 0, 300, 0, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.what);
    CaptureRequest r;
    r.nDestinationMode = c.nType;
    r.dwVideoLimitSize = c.dwLimit;
    r.dwCaptureFlag = c.dwFlag;
    EXPECT_EQ(ApplyMmsLimit(r, c.nMmsKB), c.bChanged);
    EXPECT_EQ(r.dwVideoLimitSize, c.dwExpectedLimit);
    if (c.bChanged) {
      EXPECT_NE(r.dwCaptureFlag & IPC_FLAG_LIMIT_IN_BYTES, 0u);
      const RequestRecordLimit limit = RecordLimitOfRequest(r);
      EXPECT_FALSE(limit.bTime);
      EXPECT_EQ(limit.nRecLimitSize, static_cast<int>(c.dwExpectedLimit / 1024));
    }
  }
}

TEST(CaptureRequestCheck, QualityLettersAndVideoFormatChoice) {
  const std::pair<uint8_t, char> aQuality[] = {{0, 'Z'}, {1, 'U'}, {2, 'K'}, {3, 'A'}, {200, 'K'}};
  for (const auto& [b, ch] : aQuality) EXPECT_EQ(RequestJpegQuality(b), ch) << int{b};

  struct Case {
    uint32_t m;
    uint32_t f;
    int nExpected;
  };
  const Case aFormats[] = {
      {8, 8 | 16, 0},  {16, 16, 1}, {4096, 4096 | 16, 3}, {32, 32 | 16, 2}, {8 | 16, 16, 2},
      {8, 16 | 32, 1}, {8, 32, 2},  {16, 4096, 3},        {16, 0, 0},
  };
  for (const Case& c : aFormats)
    EXPECT_EQ(RequestVideoFormatIndex(c.m, c.f), c.nExpected) << c.m << " " << c.f;
}

TEST(CaptureRequestNames, HostileFoldersAndNamesAreRefused) {
  const std::pair<const char16_t*, bool> aFolders[] = {
      {u"\\", true},
      {u"\\My Documents", true},
      {u"\\My Documents\\My Pictures\\", true},
      {u"\\Storage Card\\DCIM", true},
      {u"..", false},
      {u"\\..", false},
      {u"\\My Documents\\..\\..\\etc", false},
      {u"\\My Documents\\.", false},
      {u"/etc/passwd", false},
      {u"/tmp", false},
      {u"C:\\Windows", false},
      {u"relative\\folder", false},
      {u"\\WAV1:", false},
      {u"WAV1:", false},
      {u"\\a\\\\b", false},
      {u"\\a/b", false},
      {u"\\a*", false},
      {u"\\a?", false},
      {u"\\a ", false},
      {u"\\a.", false},
      {u"\\a\x01", false},
      {u"", false},
  };
  for (size_t i = 0; i < std::size(aFolders); ++i) {
    SCOPED_TRACE("folder row " + std::to_string(i));
    EXPECT_EQ(IsRequestFolderSyntax(CWString(aFolders[i].first)), aFolders[i].second);
  }
  EXPECT_FALSE(IsRequestFolderSyntax(u"\\" + CWString(u'x', 300)));

  const std::pair<const char16_t*, bool> aNames[] = {
      {u"x.jpg", true},     {u"IMAGE 1.jpg", true}, {u"..", false},     {u".", false},
      {u"a\\b.jpg", false}, {u"a/b.jpg", false},    {u"WAV1:", false},  {u"COM1:", false},
      {u"x*.jpg", false},   {u"", false},           {u" x.jpg", false}, {u"x.jpg.", false},
      {u"\\x.jpg", false},  {u"x|y", false},
  };
  for (size_t i = 0; i < std::size(aNames); ++i) {
    SCOPED_TRACE("name row " + std::to_string(i));
    EXPECT_EQ(IsRequestFileNameSyntax(CWString(aNames[i].first)), aNames[i].second);
  }
  EXPECT_FALSE(IsRequestFileNameSyntax(CWString(u'n', 600)));
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}
void AppendText(std::vector<uint8_t>& b, const std::u16string& s, size_t nChars) {
  for (size_t i = 0; i < nChars; ++i) {
    const char16_t c = i < s.size() ? s[i] : 0;
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
}

TEST(CaptureReply, RecordsCarryTheLayoutByteForByte) {
  const std::u16string path = u"\\My Documents\\My Pictures\\IMAGE_001.jpg";
  const CWString strPath(path.c_str());
  ReplyFacts facts;
  facts.dwFormatCode = 2;
  facts.nWidth = 640;
  facts.nHeight = 480;
  facts.dwProfileType = 1;
  facts.dwProfileFormat = 16;
  facts.nSizeCode = 8;
  facts.dwRecordLimit = 10 * 1024;
  facts.strSavePath = u"\\My Documents\\My Videos";
  const uint32_t n = static_cast<uint32_t>((path.size() + 1) * 2);

  std::vector<uint8_t> shortDone = Words({0, n, 2, 640, 480});
  AppendText(shortDone, path, path.size() + 1);
  EXPECT_EQ(BuildReplyRecord(IPC_REQUEST_SHORT, 0, 3, strPath, facts), shortDone);

  std::vector<uint8_t> shortFailed = Words({4, 0, 0, 0, 0});
  EXPECT_EQ(BuildReplyRecord(IPC_REQUEST_SHORT, 4, 3, strPath, facts), shortFailed);

  std::vector<uint8_t> longDone = Words({552, 0, n, 1, 16, 3, 8, 10240});
  AppendText(longDone, u"\\My Documents\\My Videos", 260);
  AppendText(longDone, path, path.size() + 1);
  EXPECT_EQ(BuildReplyRecord(IPC_REQUEST_LONG, 0, 3, strPath, facts), longDone);

  std::vector<uint8_t> longFailed(552, 0);
  longFailed[4] = 7;
  EXPECT_EQ(BuildReplyRecord(IPC_REQUEST_LONG, 7, 3, strPath, facts), longFailed);

  EXPECT_TRUE(BuildReplyRecord(47001, 0, 0, strPath, facts).empty());

  // A save folder longer than the field keeps its terminator inside it.
  facts.strSavePath = CWString(u'f', 400);
  const std::vector<uint8_t> cut = BuildReplyRecord(IPC_REQUEST_LONG, 0, 0, strPath, facts);
  ASSERT_EQ(cut.size(), 552 + n);
  EXPECT_EQ(request_records::GetText(cut, 32, 260).size(), 259u);
  EXPECT_EQ(request_records::GetText(cut, 552, path.size() + 1), path);
}

TEST(CaptureReply, FormatAndSizeCodesByType) {
  const std::tuple<DWORD, int, DWORD> aFormats[] = {
      {0, 0, 2}, {3, 1, 2}, {8, 3, 2}, {1, 0, 8}, {4, 1, 16}, {9, 2, 32}, {1, 3, 4096}, {12, 0, 8},
  };
  for (const auto& [type, video, expected] : aFormats)
    EXPECT_EQ(ReplyFormatCode(type, video), expected) << type;
  const std::tuple<bool, int, int> aSizes[] = {
      {true, 4, 4},     {true, 16, 16},  {true, 64, 64}, {true, 128, 64},
      {true, 1024, 64}, {false, 16, 16}, {false, 2, 2},
  };
  for (const auto& [still, code, expected] : aSizes) EXPECT_EQ(ReplySizeCode(still, code), expected) << code;
}

}  // namespace

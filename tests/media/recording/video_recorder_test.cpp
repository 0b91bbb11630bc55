// CVideoRecorder with the real engine and writers on a fresh device, the driver's side played by
// the test: the records both sides get, the frame callback's memory and disk stops, the limit
// callback, the engine's error, and which outcome keeps or deletes which file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/registry_path.h"
#include "media/record_params.h"
#include "media/record_settings.h"
#include "media/video_recorder.h"
#include "platform/camera_driver.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/winuser.h"
#include "support/temp_device.h"

namespace {

// Drives a recorder through whole recordings and checks its state, its messages and the file it
// leaves. The path is Prepare, Open, data pieces through OnRecordFrame, then Close, whose outcome
// tells whether the clip was kept. When a recording has to end, the recorder queues a stop command
// for the notify window; the test takes it from the queue and calls Close itself. As messages are
// read straight from the queue, this window procedure just passes on what reaches it.
LRESULT NotifyProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// The application's side: the driver takes or refuses its record, and the marks are counted.
class TestHost final : public IRecordHost {
 public:
  // On acceptance the record gets the address of the host's own buffer, which the recorder hands
  // out through LastFrame, so the vector must not be resized while a recording is open. A refusal
  // clears the pointer and makes Open fail.
  BOOL SetDriverRecordParams(CameraRecordParams& params) override {
    ++nSetParams;
    params.pLastFrame = bAccept ? lastFrame.data() : nullptr;
    return bAccept ? TRUE : FALSE;
  }
  void OnFirstRecordFrame() override { ++nFirstFrames; }
  void OnRecordFrameCounted() override { ++nFrames; }

  bool bAccept = true;
  int nSetParams = 0;
  int nFirstFrames = 0;
  int nFrames = 0;
  std::vector<BYTE> lastFrame = std::vector<BYTE>(64, 0x80);
};

constexpr LPCWSTR kFolder = u"\\My Documents";
// The .mp4 name also serves the AVI, 3GP and 3G2 rows, so the codec and the flags have to follow
// the setup and not the extension.
constexpr LPCWSTR kClip = u"\\My Documents\\clip.mp4";

class VideoRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    WNDCLASSW wc{};
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = u"RecorderTestNotify";
    RegisterClassW(&wc);  // a class left from an earlier test is fine
    m_hwnd = CreateWindowExW(0, u"RecorderTestNotify", u"notify", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr));
    m_setup.hwndNotify = m_hwnd;
    m_setup.nVideoFormat = VIDEO_FORMAT_MP4;
    m_setup.nSizeCode = 8;
    m_setup.nWidth = 176;
    m_setup.nHeight = 144;
    m_setup.nPreviewWidth = 240;
    m_setup.nPreviewHeight = 180;
    m_setup.nFrameRate = 15;
    m_setup.dwRecMemLimit = 524288;
    m_setup.strSaveFolder = kFolder;
  }
  void TearDown() override {
    // These settings are made through free functions, apart from the fixture object, so low memory
    // or an armed fault could reach the next test. TearDown also runs after a failed SetUp, hence
    // the check of the window handle.
    platform::setAvailableMemory(platform::kDefaultAvailableMemory);
    platform::clearStorageLimit(u"");
    platform::clearWriteFault();
    if (m_hwnd) DestroyWindow(m_hwnd);
  }

  // One piece of container data at its file position, as the driver's callback hands it over.
  void Piece(DWORD dwPosition, DWORD nBytes = 4000) {
    // The fill byte follows the position so that neighbouring pieces differ: 4000 / 7 = 571, which
    // is 59 as a byte. The buffer is gone when this helper returns, so the recorder may use the
    // pointer only during the call.
    std::vector<BYTE> data(nBytes, static_cast<BYTE>(dwPosition / 7));
    m_recorder.OnRecordFrame(data.data(), nBytes, dwPosition);
  }
  // The stop commands queued for the main window, taken from its queue.
  int TakeStops() {
    // Takes out all WM_COMMAND messages but counts just the stops, so a second call sees only
    // those queued since the first.
    int n = 0;
    MSG msg{};
    while (PeekMessageW(&msg, m_hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) n += msg.wParam == RECORD_CMD_STOP;
    return n;
  }
  // Waits (bounded) for the engine's notification uMsg and takes it.
  bool TakeEngineMessage(UINT uMsg) {
    MSG msg{};
    for (int i = 0; i < 500; ++i) {
      if (PeekMessageW(&msg, m_hwnd, uMsg, uMsg, PM_REMOVE)) return true;
      Sleep(10);
    }
    return false;
  }
  static bool Exists(LPCWSTR pszPath) { return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }
  static CWString Text(UINT nId) {
    CWString s;
    s.LoadString(nId);
    return s;
  }

  TempDevice m_device{false};
  HWND m_hwnd = nullptr;
  TestHost m_host;
  // Declared after the host it refers to, so that it is destroyed first.
  CVideoRecorder m_recorder{m_host};
  RecordSetup m_setup;
};

TEST_F(VideoRecorderTest, BothRecordsFollowTheFormatTheSoundAndTheLimits) {
  struct Row {
    const char* name;
    int nFormat;
    bool bAudio, bVideoShare, bRotated;
    DWORD dwRecLimit;
    int nLimit;
    WORD wCodec;
    DWORD dwFlags;
    DWORD dwBitRate;
    WORD wEngineLimit;
    DWORD dwEngineValue, dwDriverValue;
  };
  constexpr DWORD kFree = 50000000;
  constexpr DWORD kUsable = kFree - 1024000;
  // AVI reads a bit rate of 0, which the driver's clamp turns into 64000. The 3G2 row gets 300000
  // from VSBitRate through its video share flag, while MP4 with sound stays at the default of
  // 96000. Both sides get the same limit here: 10 becomes 10000, and 250 becomes 248 * 1024 =
  // 253952.
  const Row rows[] = {
      {"AVI without sound", VIDEO_FORMAT_AVI, false, false, false, 0, 0, RECORD_CODEC_JPEG, 0x4 | 0x80 | 0x800 | 0x200,
       64000, RECORD_LIMIT_SIZE, kUsable, kUsable},
      {"MP4 with sound, 10 s", VIDEO_FORMAT_MP4, true, false, false, 3, 10, RECORD_CODEC_CONTAINER,
       0x1 | 0x10 | 0x800 | 0x100, 96000, RECORD_LIMIT_TIME, 10000, 10000},
      {"3GP turned, 250 KiB", VIDEO_FORMAT_3GP, false, false, true, 1, 250, RECORD_CODEC_CONTAINER,
       0x2 | 0x80 | 0x800 | 0x200 | 0x1000, 96000, RECORD_LIMIT_SIZE, 248 * 1024, 248 * 1024},
      {"3G2 video share", VIDEO_FORMAT_3G2, false, true, false, 0, 0, RECORD_CODEC_CONTAINER,
       0x1 | 0x10 | 0x800 | 0x200, 300000, RECORD_LIMIT_SIZE, kUsable, kUsable},
  };
  ASSERT_TRUE(RegWriteDword(u"Software\\Tarsk\\Camera\\Recparam\\Mp4Medium\\VSBitRate", 300000, HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(RegWriteDword(u"Software\\Tarsk\\Camera\\Recparam\\MP4Medium\\VTimetoWrite", 400, HKEY_LOCAL_MACHINE));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    platform::setStorageLimit(u"", kFree);
    RecordSetup setup = m_setup;
    setup.nVideoFormat = r.nFormat;
    setup.bRecordAudio = r.bAudio;
    setup.bVideoShare = r.bVideoShare;
    setup.bRotated = r.bRotated;
    setup.dwRecLimit = r.dwRecLimit;
    setup.nRecLimitSize = r.nLimit;
    m_recorder.Prepare();
    ASSERT_EQ(m_recorder.Open(setup, kClip), 0);
    // Open has already created the file, so its absence after Close shows that it was deleted.
    ASSERT_TRUE(Exists(kClip));

    const RecordParams& e = m_recorder.EngineParams();
    EXPECT_EQ(e.uErrorMsg, 1524u);
    EXPECT_EQ(e.uDoneMsg, 1525u);
    EXPECT_EQ(e.hwndNotify, m_hwnd);
    EXPECT_EQ(e.bAudio, r.bAudio ? 1 : 0);
    EXPECT_EQ(e.bVideo, 1);
    EXPECT_EQ(e.nChannels, 1);
    EXPECT_EQ(e.nBitsPerSample, 16);
    EXPECT_EQ(e.nSampleRate, 8000);
    EXPECT_EQ(e.nWidth, 176u);
    EXPECT_EQ(e.nHeight, 144u);
    EXPECT_EQ(e.nFrameRate, 15u);
    EXPECT_EQ(e.wCodec, r.wCodec);
    EXPECT_EQ(e.wLimitType, r.wEngineLimit);
    EXPECT_EQ(e.dwLimitValue, r.dwEngineValue);
    EXPECT_EQ(e.nPriority, 3u);
    // MP4 and 3G2 read the changed MP4 key; AVI and 3GP keep their own defaults.
    const bool bMp4Key = r.nFormat == VIDEO_FORMAT_MP4 || r.nFormat == VIDEO_FORMAT_3G2;
    EXPECT_EQ(e.dwVideoWriteMs, bMp4Key ? 400u : r.nFormat == VIDEO_FORMAT_AVI ? 200u : 100u);

    const CameraRecordParams& c = m_recorder.DriverParams();
    EXPECT_EQ(c.cbSize, sizeof(CameraRecordParams));
    EXPECT_EQ(c.dwFlags, r.dwFlags);
    EXPECT_EQ(c.nWidth, 176u);
    EXPECT_EQ(c.nHeight, 144u);
    EXPECT_EQ(c.nBitRate, r.dwBitRate);
    EXPECT_EQ(c.nFrameRate, 15u);
    // The limit kind is repeated in the flags: 0x100 in the row with a time limit, 0x200 in the
    // rows limited by size.
    EXPECT_EQ(c.dwLimitKind, r.dwFlags & 0x300);
    EXPECT_EQ(c.dwLimitValue, r.dwDriverValue);
    EXPECT_EQ(std::u16string(c.szPath), std::u16string(kClip));
    ASSERT_NE(c.pnFrameBytes, nullptr);
    // Half the preview height goes into the count: 240 * (180 / 2) * 3 = 64800. The recording size
    // is not used.
    EXPECT_EQ(*c.pnFrameBytes, 240u * 90 * 3);
    EXPECT_EQ(m_recorder.LastFrame(), m_host.lastFrame.data());

    // Stopped before any frame came: nothing to keep, nothing to say.
    const RecordOutcome outcome = m_recorder.Close();
    EXPECT_FALSE(outcome.bKept);
    EXPECT_EQ(outcome.nBoxMessage, 0u);
    EXPECT_FALSE(Exists(kClip));
  }
  EXPECT_EQ(m_host.nFirstFrames, 0);
}

TEST_F(VideoRecorderTest, AMemoryStopKeepsTheClipAndAnEarlierClipSurvivesTheNextFailedStart) {
  m_recorder.Prepare();
  ASSERT_EQ(m_recorder.Open(m_setup, kClip), 0);
  m_recorder.ClearOutcome();
  // Bad data is refused before the engine sees it.
  m_recorder.OnRecordFrame(nullptr, 0, 0);
  EXPECT_EQ(m_host.nFirstFrames, 0);
  Piece(0);
  Piece(4000);
  EXPECT_EQ(m_host.nFirstFrames, 1);
  EXPECT_EQ(m_host.nFrames, 2);
  EXPECT_FALSE(m_recorder.IsLost());
  EXPECT_EQ(TakeStops(), 0);
  // Memory runs short: one stop, however many frames still come.
  platform::setAvailableMemory(m_setup.dwRecMemLimit - 1);
  // Available memory is now 524287, one below the limit of 524288. Both pieces meet that
  // condition, yet they queue one stop between them.
  Piece(8000);
  Piece(12000);
  EXPECT_EQ(TakeStops(), 1);
  EXPECT_TRUE(m_recorder.HasErrorText());
  platform::setAvailableMemory(platform::kDefaultAvailableMemory);
  m_recorder.MarkStopByUser();
  const RecordOutcome kept = m_recorder.Close();
  EXPECT_TRUE(kept.bKept);
  EXPECT_EQ(kept.nBoxMessage, RECORD_MSG_STOPPED_SAVED);
  EXPECT_EQ(kept.strErrorText, Text(46040));
  EXPECT_EQ(kept.strFile, CWString(kClip));
  ASSERT_TRUE(Exists(kClip));
  // Four pieces of 4000 bytes: the two that came after memory ran short are in the file too, so
  // asking for a stop does not drop data.
  EXPECT_EQ(std::filesystem::file_size(m_device.fs() / "My Documents" / "clip.mp4"), 16000u);

  // The next start fails before it has a file of its own: neither the kept clip nor its message
  // come back.
  m_recorder.Prepare();
  // Plays a start that fails without reaching Open. Prepare must have dropped the earlier path and
  // text, or Close could delete the kept clip or report it again.
  m_recorder.AbortSave();
  const RecordOutcome failed = m_recorder.Close();
  EXPECT_FALSE(failed.bKept);
  EXPECT_EQ(failed.nBoxMessage, 0u);
  EXPECT_TRUE(Exists(kClip));
}

TEST_F(VideoRecorderTest, TheDiskReserveStopsOnceWithoutAMessageAndKeepsTheClip) {
  platform::setStorageLimit(u"", 20000000);
  m_recorder.Prepare();
  ASSERT_EQ(m_recorder.Open(m_setup, kClip), 0);
  // 20000000 / 100 * 5 + 1024000 = 2024000, so the 1024000 bytes left later in this test are below
  // the reserve.
  EXPECT_EQ(m_recorder.Limits().qwMetaDataReserve, 20000000u / 100 * 5 + 1024000);
  Piece(0);
  EXPECT_EQ(TakeStops(), 0);
  // Another program fills the storage up to less than the reserve.
  platform::setStorageLimit(u"", 1024000);
  Piece(4000);
  Piece(8000);
  EXPECT_EQ(TakeStops(), 1);
  // Unlike the memory stop, this one sets no text, so Close has nothing to report although the
  // clip is kept.
  EXPECT_FALSE(m_recorder.HasErrorText());
  m_recorder.MarkStopByUser();
  const RecordOutcome outcome = m_recorder.Close();
  EXPECT_TRUE(outcome.bKept);
  EXPECT_EQ(outcome.nBoxMessage, 0u);
  EXPECT_TRUE(Exists(kClip));
}

TEST_F(VideoRecorderTest, AWriteErrorOfTheEngineDeletesTheClipWithItsMessage) {
  m_recorder.Prepare();
  ASSERT_EQ(m_recorder.Open(m_setup, kClip), 0);
  m_recorder.ClearOutcome();
  // Armed after Open, so that the fault meets the writing of the pieces and not the creation of
  // the file.
  platform::armWriteFault(6000, platform::WriteFault::kFail);
  Piece(0);
  Piece(4000);
  ASSERT_TRUE(TakeEngineMessage(RECORD_WM_AV_ENCODER_ERROR));
  // No message loop runs here, so the test takes the notification from the queue and hands it on
  // itself. The recorder answers with a stop command, and since the clip counts as lost, Close
  // deletes it.
  m_recorder.OnEncoderMessage(RECORD_WM_AV_ENCODER_ERROR);
  EXPECT_EQ(TakeStops(), 1);
  EXPECT_TRUE(m_recorder.IsLost());
  m_recorder.MarkStopByUser();
  const RecordOutcome outcome = m_recorder.Close();
  EXPECT_FALSE(outcome.bKept);
  EXPECT_EQ(outcome.nBoxMessage, RECORD_MSG_FAILED_DELETED);
  EXPECT_EQ(outcome.strErrorText, Text(30014));
  EXPECT_FALSE(Exists(kClip));
}

TEST_F(VideoRecorderTest, OnlyTheDriversSizeLimitPairAsksForTheStop) {
  // The last pair is the right one swapped, so a check that ignored which value is the type would
  // fail here.
  const std::pair<DWORD, DWORD> rows[] = {{32, 34}, {32, 33}, {31, 34}, {0, 0}, {34, 32}};
  m_recorder.Prepare();
  ASSERT_EQ(m_recorder.Open(m_setup, kClip), 0);
  for (const auto& [dwType, dwValue] : rows) {
    m_recorder.OnRecordLimit(dwType, dwValue);
    // Taking the stops in each pass empties the queue, so a stop from one row cannot count for the
    // next.
    EXPECT_EQ(TakeStops(), dwType == 32 && dwValue == 34 ? 1 : 0) << dwType << ", " << dwValue;
  }
  (void)m_recorder.Close();
}

TEST_F(VideoRecorderTest, ADriverThatRefusesTheRecordFailsTheStartAndLeavesNoFile) {
  m_host.bAccept = false;
  m_recorder.Prepare();
  // Open returns the message id as its failure code, 0 being success. AbortSave and Close still
  // follow, after which no file may be left.
  EXPECT_EQ(m_recorder.Open(m_setup, kClip), static_cast<int>(RECORD_MSG_DRIVER_REFUSED));
  m_recorder.AbortSave();
  const RecordOutcome outcome = m_recorder.Close();
  EXPECT_FALSE(outcome.bKept);
  EXPECT_FALSE(Exists(kClip));
}

}  // namespace

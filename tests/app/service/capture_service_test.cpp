// The capture service in the real application: requests through the agent window, the set-up of
// the camera for them, every reply path, and the user's settings put back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_string_ids.h"
#include "app/modes/app_fixture.h"
#include "app/settings_store.h"
#include "platform/linux/kernel/clock.h"
#include "camera/capture_request.h"
#include "support/request_records.h"

namespace app_test {
namespace {

using request_records::Fields;

// The same number serves as a request's nType and as the index into m_aProfiles.
constexpr int kMms = 4;

// A window of the requesting program: it keeps every reply it gets.
struct Requester {
  // Holds its own copy of the bytes, because the block a WM_COPYDATA message points to is valid
  // only while the message is being handled.
  struct Reply {
    ULONG_PTR dwData = 0;
    std::vector<uint8_t> bytes;
  };
  HWND hWnd = nullptr;
  std::vector<Reply> replies;
  std::function<void()> onReply;  // runs inside the reply, while the camera waits in its send

  // The user data stays null until Create has stored the Requester, so messages that arrive during
  // CreateWindowExW fall through to DefWindowProcW. Returning 1 tells the sender that the reply
  // was handled.
  static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Requester*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (uMsg == WM_COPYDATA && self) {
      const auto* pCds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      const auto* p = static_cast<const uint8_t*>(pCds->lpData);
      self->replies.push_back({pCds->dwData, std::vector<uint8_t>(p, p + pCds->cbData)});
      // The reply is stored before the callback runs, so a request sent from inside it meets a
      // camera that is still in its send, with this reply already counted.
      if (self->onReply) self->onReply();
      return 1;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  }
  void Create() {
    // A window class can be registered only once per process under one name. The static runs the
    // registration for the first Requester, and later ones, such as the second requester of a
    // test, share the class.
    static const bool bRegistered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = u"TestRequester";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(bRegistered);
    hWnd = CreateWindowExW(0, u"TestRequester", u"requester", 0, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hWnd, nullptr);
    // The window keeps a raw pointer to this object, so a Requester must stay at its address while
    // its window lives. The destructor destroys the window for that reason.
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // May be called twice: the cleared handle makes the destructor's call do nothing after TearDown
  // has already destroyed the window.
  void Destroy() {
    if (hWnd) DestroyWindow(hWnd);
    hWnd = nullptr;
  }
  ~Requester() { Destroy(); }
  uint32_t Id() const { return HandleToWindowId(hWnd); }
  // The result code of reply i, from its layout.
  uint32_t Code(size_t i = 0) const {
    // A 48000 reply begins with its code, while the 48002 reply has it four bytes in. A missing
    // reply makes at() throw instead of reading past the vector.
    const Reply& r = replies.at(i);
    return request_records::Get32(r.bytes, r.dwData == 48000 ? 0 : 4);
  }
};

class CaptureServiceTest : public AppTest {
 protected:
  // The requester's window goes before the device does: destroyed later, it would bring the
  // device's folders back.
  void TearDown() override {
    m_requester.Destroy();
    AppTest::TearDown();
  }
  void StartWithRequester() {
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    ASSERT_NO_FATAL_FAILURE(m_requester.Create());
    App().m_bStartupChecked = 1;
  }
  // Sends one record to the agent window and returns that window's immediate answer, taken before
  // Pump runs the posted work. A 1 means only that the record was taken: an invalid request also
  // gets 1 and learns its real result from the reply.
  LRESULT Request(uint32_t dwData, std::vector<uint8_t> bytes) {
    COPYDATASTRUCT cds{};
    cds.dwData = dwData;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = bytes.data();
    const LRESULT r = SendMessageW(App().m_hAgentWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(m_requester.hWnd),
                                   reinterpret_cast<LPARAM>(&cds));
    Pump();
    return r;
  }
  // A valid still request that the tests alter field by field. It carries the requester's window
  // id, so the requester must have been created first.
  Fields Photo(int32_t nResolution = 16) {
    Fields f;
    f.hWnd = m_requester.Id();
    f.nType = 0;
    f.nFileType = 2;
    f.nResolution = nResolution;
    return f;
  }
  // What a request must leave as it found it.
  struct UserState {
    PreferenceValues::Bytes prefs;
    std::array<CaptureProfile, MAX_CAPTURE_PROFILES> profiles;
    CWString strTitle;
    CWString strSavePath;
    CWString strLastCapture;
    int nSelfTimer;
  };
  // The values are matched to UserState by position, so both lists must keep the same order. Take
  // the snapshot before the request is sent, or it would record the request's own settings as the
  // user's.
  UserState Snapshot() {
    return {App().m_prefs.Serialize(),     App().m_aProfiles,      App().m_strAppTitle,
            App().m_storage.m_strSavePath, App().m_strLastCapture, App().m_nSelfTimer};
  }
  // Compares the application with a snapshot once a request has ended, and checks that the service
  // itself is empty again. A request left in place would make the next one be refused.
  void ExpectRestored(const UserState& before) {
    EXPECT_FALSE(HasMode(CM_IPC));
    EXPECT_EQ(App().m_prefs.Serialize(), before.prefs);
    for (size_t i = 0; i < before.profiles.size(); ++i) {
      SCOPED_TRACE(i);
      // The capture size and the two recording limit fields are what the requests in these tests
      // are seen to change in a profile.
      EXPECT_EQ(App().m_aProfiles[i].anCaptSize, before.profiles[i].anCaptSize);
      EXPECT_EQ(App().m_aProfiles[i].dwRecLimit, before.profiles[i].dwRecLimit);
      EXPECT_EQ(App().m_aProfiles[i].nRecLimitSize, before.profiles[i].nRecLimitSize);
    }
    EXPECT_EQ(App().m_strAppTitle, before.strTitle);
    EXPECT_EQ(App().m_storage.m_strSavePath, before.strSavePath);
    EXPECT_EQ(App().m_strLastCapture, before.strLastCapture);
    EXPECT_EQ(App().m_nSelfTimer, before.nSelfTimer);
    EXPECT_EQ(App().m_captureService.Request(), CaptureRequest{});
    EXPECT_TRUE(App().m_captureService.RequestFolder().IsEmpty());
  }

  Requester m_requester;
};

// Requests that end in a shot: the encode thread shares the shot's state with the UI thread.
class CaptureServiceThreads : public CaptureServiceTest {
 protected:
  // Waits for both conditions, since the review can be up while the encode thread is still saving,
  // and the reply names the saved file.
  void ShootAndWaitForReview() {
    App().OnCaptureButton();
    ASSERT_TRUE(PumpUntil([&] { return HasMode(CM_REVIEW) && !App().IsSavingPicture(); })) << Trace();
  }
};

TEST_F(CaptureServiceThreads, PhotoRequestShootsInItsProfileAndAcceptRepliesTheSavedPath) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  // Starting from the video profile makes the switch visible: the photo profile found below can
  // only come from the request.
  ASSERT_NO_FATAL_FAILURE(UseProfile(kVideo));
  const UserState before = Snapshot();
  ASSERT_EQ(Request(request_records::kShort, request_records::Short(Photo(16))), 1);
  ASSERT_TRUE(HasMode(CM_IPC));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto);
  EXPECT_EQ(App().m_aProfiles[kPhoto].anCaptSize[CAMERA_SLOT_MAIN], 16);
  EXPECT_EQ(App().m_prefs.chJpegQuality, 'Z');  // the short form asks for super fine
  EXPECT_EQ(App().m_prefs.nActionScreen(), 3);
  EXPECT_TRUE(App().IsCameraView()) << Trace();

  ASSERT_NO_FATAL_FAILURE(ShootAndWaitForReview());
  EXPECT_EQ(App().ReviewAction(), AS_IPC_ACCEPT);
  // Return carries out the review's action, here the IPC accept, and the reply has arrived by the
  // time KeyDown returns.
  KeyDown(VK_RETURN);
  ASSERT_EQ(m_requester.replies.size(), 1u) << Trace();
  const Requester::Reply& reply = m_requester.replies[0];
  EXPECT_EQ(reply.dwData, 48000u);
  // The header is 20 bytes, five 32-bit values, and the path behind it needs at least one two-byte
  // character, which makes 22.
  ASSERT_GE(reply.bytes.size(), 22u);
  EXPECT_EQ(request_records::Get32(reply.bytes, 0), 0u);
  // The second value counts the bytes behind the header, so a reply of 20 + n bytes must say n.
  EXPECT_EQ(request_records::Get32(reply.bytes, 4), reply.bytes.size() - 20);
  EXPECT_EQ(request_records::Get32(reply.bytes, 8), 2u);
  EXPECT_EQ(request_records::Get32(reply.bytes, 12), 320u);
  EXPECT_EQ(request_records::Get32(reply.bytes, 16), 240u);
  const std::u16string path = request_records::GetText(reply.bytes, 20, 260);
  EXPECT_EQ(path, u"\\My Documents\\My Pictures\\IMAGE_001.jpg");
  const std::string narrow(path.begin(), path.end());
  std::string host = narrow;
  std::replace(host.begin(), host.end(), '\\', '/');
  // The leading separator is dropped because std::filesystem treats a path that starts with a
  // slash as absolute and would discard the device's root on joining.
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + (Device().fs() / host.substr(1)).string() + "' 2>&1"),
            "JPEG 320 240");
  ExpectRestored(before);
}

TEST_F(CaptureServiceThreads, BackgroundDuringTheReviewReplies7) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  ASSERT_EQ(Request(request_records::kShort, request_records::Short(Photo(16))), 1);
  ASSERT_NO_FATAL_FAILURE(ShootAndWaitForReview());
  // No key is pressed in the review, so the one reply can only come from the camera losing the
  // foreground.
  SetForegroundWindow(m_requester.hWnd);
  Pump();
  ASSERT_EQ(m_requester.replies.size(), 1u) << Trace();
  EXPECT_EQ(m_requester.Code(), 7u);
  EXPECT_FALSE(HasMode(CM_IPC | CM_REVIEW));
}

// These records are turned down in the send itself: the answer is 0 and no reply follows. Invalid
// but well-formed requests differ, as they are taken with 1 and then answered with a code.
TEST_F(CaptureServiceTest, RefusedRecordsChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  // The box is raised first so that each case can show that a refused record does not close it.
  App().ShowOsdMessage(IDS_NOTE_CAPTION, IDS_CARD_INSERTED);
  Pump();
  ASSERT_TRUE(HasMode(CM_MSGBOX));
  Fields otherProcess = Photo();
  otherProcess.hWnd = 0x00010004;  // the device shell's window, not the requester's
  Fields gone = Photo();
  gone.hWnd = 0x7FFF0001;
  Fields unended = Photo();
  // 260 characters fill the folder field completely and leave no room for a terminator.
  unended.folder = std::u16string(260, u'x');
  struct Case {
    const char* what;
    uint32_t dwData;
    std::vector<uint8_t> bytes;
  };
  const Case aCases[] = {
      {"short message of the long size", request_records::kShort, request_records::Long(Photo(), 556)},
      {"unknown message", 47002, request_records::Short(Photo())},
      {"a window of another process", request_records::kShort, request_records::Short(otherProcess)},
      {"a window that does not exist", request_records::kShort, request_records::Short(gone)},
      {"a folder without its end", request_records::kShort, request_records::Short(unended)},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Request(c.dwData, c.bytes), 0);
    EXPECT_FALSE(HasMode(CM_IPC));
    EXPECT_TRUE(HasMode(CM_MSGBOX));  // the user's box stays
  }
  // The trace proves that no refused record got as far as the posted message that sets a request
  // up.
  EXPECT_FALSE(TraceHas("+ZOM_RECEIVE_REQUIRE"));
  EXPECT_TRUE(m_requester.replies.empty());
}

TEST_F(CaptureServiceTest, InvalidRequestsReplyTheirCodeWithTheSettingsBack) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  // A file of another program that a request names must stay as it is.
  const std::filesystem::path other = Device().fs() / "My Documents" / "My Pictures" / "theirs.jpg";
  std::filesystem::create_directories(other.parent_path());
  std::ofstream(other) << "not ours";
  App().m_aProfiles[kMms].dwType = CAPTURE_TYPE_PHOTO;  // no profile of the MMS type is left

  // Starts from a valid request with a title and applies the case's change last, so the one
  // altered field is what makes the request invalid.
  auto full = [&](const std::function<void(Fields&)>& change) {
    Fields f = Photo();
    f.title = u"Requested";
    change(f);
    return request_records::Long(f);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    CWString strLastCapture;
    uint32_t nExpected;
  };
  // The first two cases send the same request and differ only in the last capture: with a saved
  // path the code is 4, with an empty one it is 1.
  const Case aCases[] = {
      {"still with a video limit", full([](Fields& f) { f.dwLimit = 10; }), u"\\My Documents\\x.jpg", 4},
      {"still with a video limit, nothing saved yet", full([](Fields& f) { f.dwLimit = 10; }), u"", 1},
      {"still as an AVI", full([](Fields& f) { f.nFileType = 8; }), u"\\x.jpg", 4},
      {"data type 1", full([](Fields& f) { f.nDataType = 1; }), u"\\x.jpg", 4},
      {"orientation 1", full([](Fields& f) { f.nOrientation = 1; }), u"\\x.jpg", 4},
      {"no profile of the type", full([](Fields& f) { f.nType = kMms, f.nFileType = 16; }), u"\\x.jpg", 4},
      {"a folder above the root", full([](Fields& f) { f.folder = u"\\My Documents\\..\\.."; }), u"\\x.jpg",
       4},
      {"a host folder", full([](Fields& f) { f.folder = u"/etc"; }), u"\\x.jpg", 4},
      {"a device as folder", full([](Fields& f) { f.folder = u"\\WAV1:"; }), u"\\x.jpg", 4},
      {"a device as name", full([](Fields& f) { f.filename = u"WAV1:"; }), u"\\x.jpg", 4},
      {"a name with a folder", full([](Fields& f) { f.filename = u"..\\theirs.jpg"; }), u"\\x.jpg", 4},
      {"another program's file", full([](Fields& f) {
         f.folder = u"\\My Documents\\My Pictures";
         f.filename = u"theirs.jpg";
       }),
       u"\\x.jpg", 4},
      {"a path beyond the buffers", full([](Fields& f) {
         // The folder has 25 characters, so with a separator and the 240 of the name the path
         // comes to 266, above the 260 of MAX_PATH, although each part alone is below it.
         f.folder = u"\\My Documents\\My Pictures";
         f.filename = std::u16string(240, u'n');
       }),
       u"\\x.jpg", 4},
  };
  // Each reply to the full form looks for the requester's dialog for 500 ms.
  platform::setClockSpeed(20);
  // Thirteen cases at 500 ms would wait 6.5 s; at twenty times the speed they take about a third
  // of a second.
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.what);
    // Set before the snapshot, so that ExpectRestored compares against this case's own path.
    App().m_strLastCapture = c.strLastCapture;
    const UserState before = Snapshot();
    // Clearing here makes the count of one and the default index of Code() refer to this case
    // alone.
    m_requester.replies.clear();
    ASSERT_EQ(Request(request_records::kLong, c.bytes), 1);
    ASSERT_EQ(m_requester.replies.size(), 1u) << Trace();
    EXPECT_EQ(m_requester.replies[0].dwData, 48002u);
    EXPECT_EQ(m_requester.replies[0].bytes.size(), 552u);
    EXPECT_EQ(m_requester.Code(), c.nExpected);
    ExpectRestored(before);
  }
  platform::setClockSpeed(1);
  // Two cases aimed at this file, one by its folder and name and one through a parent folder in
  // the name. Its text shows that neither wrote to it.
  std::ifstream in(other);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "not ours");

  // Without a request taken, the posted message finds no request form: code 2, sent nowhere.
  App().SetModeFlags(CM_IPC, true);
  Post(ZOM_RECEIVE_REQUIRE);
  EXPECT_TRUE(TraceHas("  Return Require = 2"));
  EXPECT_FALSE(HasMode(CM_IPC));
}

TEST_F(CaptureServiceTest, ASecondRequestIsRefusedAndTheFirstGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  const UserState before = Snapshot();
  ASSERT_EQ(Request(request_records::kShort, request_records::Short(Photo(64))), 1);
  const CaptureRequest first = App().m_captureService.Request();
  // Taken while the first request is being served, so it includes that request's changes. The
  // refused one must not disturb even those.
  const auto prefsServing = App().m_prefs.Serialize();

  Requester second;
  ASSERT_NO_FATAL_FAILURE(second.Create());
  Fields video;
  // The second request asks for video while the first asked for a photo, so anything that leaked
  // from it would show in the profile index or the stored request.
  video.hWnd = second.Id();
  video.nType = 1;
  video.nFileType = 16;
  COPYDATASTRUCT cds{};
  std::vector<uint8_t> bytes = request_records::Long(video);
  cds.dwData = request_records::kLong;
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = bytes.data();
  // wParam is 0 here, yet the reply reaches the second window: the requester is known by the
  // window id inside the record. Unlike a malformed record, this refusal returns 0 and is also
  // answered, with code 1.
  EXPECT_EQ(SendMessageW(App().m_hAgentWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  Pump();
  ASSERT_EQ(second.replies.size(), 1u);
  EXPECT_EQ(second.replies[0].dwData, 48002u);
  EXPECT_EQ(second.Code(), 1u);
  EXPECT_EQ(App().m_captureService.Request(), first);
  EXPECT_EQ(App().m_prefs.Serialize(), prefsServing);
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto);
  EXPECT_TRUE(m_requester.replies.empty());

  // The second requester answers its refusal with another request, and the first answers the
  // reply with one: each is refused without a further send, and the reply ends the first request
  // whole.
  int nAgain = 0;
  // Makes a callback that sends a well-formed short request in the name of the given requester
  // from inside its own reply. Only sends answered with 0 are counted.
  auto sendAgain = [&](Requester& who) {
    return [&] {
      std::vector<uint8_t> again = request_records::Short(Photo());
      // Photo() has filled in the first requester's id, and the record starts with that id, so it
      // is overwritten at offset 0.
      request_records::Put32(again, 0, who.Id());
      COPYDATASTRUCT c{request_records::kShort, static_cast<DWORD>(again.size()), again.data()};
      if (SendMessageW(App().m_hAgentWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c)) == 0) ++nAgain;
    };
  };
  // Set only now, so the first refusal above was a plain exchange. If the nested request were
  // answered with a reply too, that reply would call this again without end.
  second.onReply = sendAgain(second);
  EXPECT_EQ(SendMessageW(App().m_hAgentWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(second.replies.size(), 2u);
  m_requester.onReply = sendAgain(m_requester);
  // Ends the first request. Its reply triggers the nested request while the service is still busy
  // with the first, so that one is refused too and nAgain reaches 2, one for each requester.
  Post(WM_IPC_CHECK);
  ASSERT_EQ(m_requester.replies.size(), 1u);
  EXPECT_EQ(m_requester.Code(), 1u);
  EXPECT_EQ(nAgain, 2);
  ExpectRestored(before);
}

TEST_F(CaptureServiceTest, VideoAndMmsRequestsSetTheirProfilesLimits) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  const UserState before = Snapshot();
  Fields video;
  video.hWnd = m_requester.Id();
  video.nType = 1;
  video.nFileType = 32;
  video.nResolution = 16;  // no video code: recorded at 8
  // 20992 bytes are 20.5 KB, and the profile counts whole KB, so the limit becomes 20 and the odd
  // 512 bytes are dropped.
  video.dwLimit = 20 * 1024 + 512;
  // The 556-byte form: sound on, the limit in bytes.
  ASSERT_EQ(Request(request_records::kLong, request_records::Long(video, 556)), 1);
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kVideo);
  // A reference to the live profile, so its checks must come before the request ends and the
  // user's values return.
  const CaptureProfile& profile = App().m_aProfiles[kVideo];
  EXPECT_EQ(profile.anCaptSize[CAMERA_SLOT_MAIN], 8);
  // Both bits are masked but only REC_LIMIT_ON may remain: the limit is active and counts size,
  // not time.
  EXPECT_EQ(profile.dwRecLimit & (REC_LIMIT_ON | REC_LIMIT_IS_TIME), REC_LIMIT_ON);
  EXPECT_EQ(profile.nRecLimitSize, 20);
  EXPECT_EQ(App().m_prefs.byVideoFormat, 2);
  EXPECT_TRUE(App().m_prefs.bRecordAudio());
  EXPECT_EQ(App().m_prefs.chJpegQuality, 'U');
  // Closing the clamshell ends the request with code 1, which also frees the service for the MMS
  // request below.
  Post(WM_CLAMSHELL_CLOSE);
  ASSERT_EQ(m_requester.replies.size(), 1u);
  EXPECT_EQ(m_requester.Code(), 1u);
  ExpectRestored(before);

  // An MMS clip without a limit is bounded by the message size, in bytes whatever the form says.
  App().m_nMmsVideoSizeLimitKB = 300;
  Fields mms = video;
  mms.nType = kMms;
  mms.nFileType = 16;
  mms.dwLimit = 0;
  ASSERT_EQ(Request(request_records::kShort, request_records::Short(mms)), 1);
  // The 300 KB limit is held in the request as 307200 bytes and reaches the profile as 300 again.
  EXPECT_EQ(App().m_captureService.Request().dwVideoLimitSize, 300u * 1024);
  const CaptureProfile& mmsProfile = App().m_aProfiles[kMms];
  EXPECT_EQ(mmsProfile.dwRecLimit & (REC_LIMIT_ON | REC_LIMIT_IS_TIME), REC_LIMIT_ON);
  EXPECT_EQ(mmsProfile.nRecLimitSize, 300);
  EXPECT_FALSE(App().m_prefs.bRecordAudio());  // the short form asks for no sound
  Post(WM_IPC_CHECK);
  // The replies were not cleared after the video request, so this one stands at index 1.
  EXPECT_EQ(m_requester.Code(1), 1u);
}

TEST_F(CaptureServiceTest, TheRequestDecidesWhatTheUserMayChange) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  App().m_aProfiles[kPhoto].dwProperty |= 0x10;  // the size key steps the photo's sizes
  struct Case {
    const char* what;
    uint32_t dwAllow;
    bool bSizeChanges;
  };
  // 0x21 contains the storage bit 0x20 but not the size bit 0x2, so storage may change while the
  // size key must still do nothing.
  const Case aCases[] = {{"nothing", 0, false}, {"the size", 0x2, true}, {"type and storage", 0x21, false}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.what);
    Fields f = Photo(16);
    f.dwAllow = c.dwAllow;
    ASSERT_EQ(Request(request_records::kLong, request_records::Long(f)), 1);
    EXPECT_EQ(App().m_captureService.AllowsChange(IPC_ALLOW_STORAGE), (c.dwAllow & 0x20) != 0);
    // The command tries to step the size away from the requested 16, and only a request that
    // allows it lets the size move.
    App().OnCommand(7008, 0, 0);
    Pump();
    EXPECT_EQ(App().m_aProfiles[kPhoto].anCaptSize[CAMERA_SLOT_MAIN] != 16, c.bSizeChanges);
    // Ends this round's request; the next one would otherwise be refused as a second request.
    Post(WM_IPC_CHECK);
  }
}

TEST_F(CaptureServiceTest, TheStoredBlockStaysTheUsersAndTheCommandLineIsUndone) {
  // Read from the registry before the application starts, because the /r4 on its command line puts
  // another size over the user's.
  const DWORD dwUserSize = [] {
    DWORD v = 0;
    RegReadDword(u"SOFTWARE\\Tarsk\\Camera\\P1\\MainCamCaptSize", &v, HKEY_LOCAL_MACHINE);
    return v;
  }();
  ASSERT_NO_FATAL_FAILURE(Start(u"-tarskipc /i /r4"));
  ASSERT_NO_FATAL_FAILURE(m_requester.Create());
  // Confirms that the override is in force before the request arrives, so the request has two
  // layers to undo: its own settings and the command line's.
  ASSERT_EQ(App().m_aProfiles[kPhoto].anCaptSize[CAMERA_SLOT_MAIN], 4);
  const char chUserQuality = App().m_prefs.chJpegQuality;
  ASSERT_EQ(Request(request_records::kShort, request_records::Short(Photo(0))), 1);
  ASSERT_TRUE(HasMode(CM_IPC));
  EXPECT_EQ(App().m_prefs.chJpegQuality, 'Z');
  // Written while serving (every ExitCameraView writes the block): the user's quality, not the
  // request's.
  WritePreferenceBlock(App());
  PreferenceValues::Bytes stored{};
  ASSERT_TRUE(
      ReadUserBinary(App(), u"Preferences", u"Values", stored.data(), static_cast<DWORD>(stored.size())));
  PreferenceValues block;
  ASSERT_TRUE(block.Deserialize(stored));
  EXPECT_EQ(block.chJpegQuality, chUserQuality);

  Post(WM_IPC_CHECK);
  EXPECT_FALSE(HasMode(CM_IPC));
  // The backup held the user's own size under the command line's, and the override is gone.
  EXPECT_EQ(App().m_aProfiles[kPhoto].anCaptSize[CAMERA_SLOT_MAIN], static_cast<int>(dwUserSize));
  // An index of -1 means that no profile is overridden any more.
  EXPECT_EQ(App().m_cmdLineOverride.nProfileIndex, -1);
  EXPECT_EQ(App().m_prefs.chJpegQuality, chUserQuality);
}

// The counterpart of the review test that expects 7: no shot has been taken here, so leaving the
// foreground gives 6.
TEST_F(CaptureServiceTest, LeavingTheCameraRepliesAndClosing) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  const UserState before = Snapshot();
  ASSERT_EQ(Request(request_records::kShort, request_records::Short(Photo())), 1);
  // Sent to the background outside the review: 6, even with nothing saved.
  SetForegroundWindow(m_requester.hWnd);
  Pump();
  ASSERT_EQ(m_requester.replies.size(), 1u) << Trace();
  EXPECT_EQ(m_requester.Code(), 6u);
  ExpectRestored(before);
}

TEST_F(CaptureServiceTest, ClosingTheCameraCancelsTheRequest) {
  ASSERT_NO_FATAL_FAILURE(StartWithRequester());
  ASSERT_EQ(Request(request_records::kShort, request_records::Short(Photo())), 1);
  SendMessageW(Window(), WM_CLOSE, 0, 0);
  Pump();
  ASSERT_EQ(m_requester.replies.size(), 1u) << Trace();
  EXPECT_EQ(m_requester.Code(), 1u);
  // The reply's trace line must come before the one for -WM_CLOSE, which shows that the requester
  // is answered during the close and not after it.
  EXPECT_LT(TraceAt("  Return Require = 1"), TraceAt("[Cam-AP] : -WM_CLOSE"));
}

}  // namespace
}  // namespace app_test

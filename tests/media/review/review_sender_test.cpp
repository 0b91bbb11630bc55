// The review's actions on a fresh device: which program gets which file with which command line,
// the MMS size question and its reduced copy, the contact picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "base/registry_path.h"
#include "media/review_sender.h"
#include "platform/jpeg_encoder.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/contacts.h"
#include "tests/media/review/review_test_support.h"

namespace {

// "program P" and "command-line C" of every start, one "P|C" each.
std::vector<std::string> Starts() {
  // Each program line opens an entry and the command-line line after it is appended to that entry,
  // so the program line has to come first. A start without arguments still ends in the bar, as in
  // "\Windows\pimg.exe|". The offsets 8 and 13 are the lengths of the two prefixes, with their
  // space.
  std::vector<std::string> starts;
  std::istringstream in(platform::startedProgramsText());
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("program ")) starts.push_back(line.substr(8));
    if (line.starts_with("command-line ")) starts.back() += "|" + line.substr(13);
  }
  return starts;
}

class ReviewSenderTest : public ReviewDeviceTest {
 protected:
  // The base fixture's members are built before this one and destroyed after it, so the host
  // exists for the sender's whole life. The tests steer the sender by changing m_host's fields
  // between calls.
  CReviewSender m_sender{m_host};
};

TEST_F(ReviewSenderTest, AlbumAndPlayerGetTheRightFile) {
  struct Case {
    const char* name;
    const char* file;  // placed on the device and made the last capture; null: none
    bool showLast;
    std::vector<std::string> starts;
    // The entry as FakeReviewHost::ShowReviewError records it: caption id, text id, text, last
    // error. An empty text leaves two spaces in a row. Null means that no error is shown.
    const char* error;
  } const cases[] = {
      {"picture", "My Documents/My Pictures/IMAGE_001.jpg", true,
       {"\\Windows\\pimg.exe|\"\\My Documents\\My Pictures\\IMAGE_001.jpg\""}, nullptr},
      {"clip with a capital extension", "My Documents/My Videos/CLIP 1.AVI", true,
       {"\\Windows\\wmplayer.exe|\"\\My Documents\\My Videos\\CLIP 1.AVI\""}, nullptr},
      {"mp4 clip", "My Documents/My Videos/c.mp4", true, {"\\Windows\\wmplayer.exe|\"\\My Documents\\My Videos\\c.mp4\""},
       nullptr},
      {"no program for the extension", "My Documents/notes.txt", true, {}, "error 35000 30029  2006"},
      {"the folder: the viewer, then the viewer on the folder", "My Documents/My Pictures/IMAGE_001.jpg", false,
       {"\\Windows\\pimg.exe|", "\\Windows\\pimg.exe|-directory:\"\\My Documents\\My Pictures\""}, nullptr},
      {"no last capture: the folder", nullptr, true,
       {"\\Windows\\pimg.exe|", "\\Windows\\pimg.exe|-directory:\"\\My Documents\\My Pictures\""}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One device and one host serve every case, so the start record, the events and the last
    // capture are reset before each of them.
    platform::clearStartedPrograms();
    m_host.events.clear();
    m_host.strLastCapture.Empty();
    if (c.file) {
      WriteDeviceFile(c.file, "data");
      // The file is placed by a path relative to the device's root with forward slashes, while the
      // sender gets the device's own form: "My Documents/notes.txt" becomes "\My
      // Documents\notes.txt".
      std::string device = std::string("\\") + c.file;
      for (char& ch : device)
        if (ch == '/') ch = '\\';
      m_host.strLastCapture = CWString(device.c_str());
    }
    m_sender.OpenAlbum(c.showLast);
    EXPECT_EQ(Starts(), c.starts);
    // Leaving the camera view comes first even when the start fails afterwards. An error, if one
    // is expected, has to be the second and last event.
    EXPECT_EQ(m_host.events.front(), "leave-view");
    EXPECT_EQ(m_host.events.size() == 2 ? m_host.events[1] : std::string(), c.error ? c.error : "");
  }
  // While another program is served the album stays shut.
  platform::clearStartedPrograms();
  m_host.events.clear();
  // A beep as the only event shows that the refusal comes before the camera view is left.
  m_host.bServing = true;
  m_sender.OpenAlbum(false);
  EXPECT_EQ(m_host.events, std::vector<std::string>{"beep"});
  EXPECT_TRUE(Starts().empty());
}

TEST_F(ReviewSenderTest, SendTargetsGetQuotedCommandLines) {
  // The space in the name matters: without the quotes expected below, the path would fall apart
  // into two arguments.
  WriteDeviceFile("My Documents/My Pictures/IMAGE 002.jpg", "jpeg");
  m_host.strLastCapture = u"\\My Documents\\My Pictures\\IMAGE 002.jpg";
  // The default agents: the menu first (it gives the Bluetooth agent its command).
  m_sender.OnSendFile();
  ASSERT_EQ(m_host.menu.size(), 3u);
  // The fake menu returns without a choice, so the SendFile calls below play the user's pick. The
  // review is shown again once the menu has returned.
  EXPECT_EQ(m_host.events, (std::vector<std::string>{"kill-timer", "menu", "review-again"}));
  EXPECT_TRUE(m_sender.SendFile(SEND_COMMAND_EMAIL));
  EXPECT_TRUE(m_sender.SendFile(SEND_COMMAND_AGENT_FIRST));
  EXPECT_TRUE(m_sender.SendFile(SEND_COMMAND_VIDEO_SHARE));
  // The same path is wrapped differently for each target: mail takes it behind -attach, the agent
  // takes a second quoted argument, which is "0" for a picture and "1" for a clip, and Video Share
  // puts its own keyword in front.
  EXPECT_EQ(Starts(), (std::vector<std::string>{
                          "\\Windows\\tmail.exe|-attach \"\\My Documents\\My Pictures\\IMAGE 002.jpg\"",
                          "\\Windows\\obexsend.exe|\"\\My Documents\\My Pictures\\IMAGE 002.jpg\" \"0\"",
                          "\\Windows\\LaunchContactPicker.exe|VSE_SHARE_RECORED \"\\My Documents\\My Pictures\\IMAGE 002.jpg\"",
                      }));
  // No agent has the next id.
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_AGENT_FIRST + 1));
}

TEST_F(ReviewSenderTest, FailedStartsShowTheirErrors) {
  // programs.txt tells the device which programs cannot be started, so the sends below run into a
  // failing start.
  std::ofstream(m_device.root() / "programs.txt") << "\\Windows\\tmail.exe missing\n\\Windows\\obexsend.exe missing\n"
                                                   << "\\Windows\\LaunchContactPicker.exe missing\n";
  // The agent's name goes into the text as data: a "%s" in it stays as it is.
  ASSERT_TRUE(RegWriteString(u"Software\\Tarsk\\Camera\\SendCommand\\Bluetooth\\ModuleName", u"Blue%s%n",
                             HKEY_LOCAL_MACHINE));
  m_host.strLastCapture = u"\\My Documents\\x.jpg";
  m_sender.OnSendFile();
  // Drops the events of the menu that was opened only to load the agents, so that the comparison
  // below sees the sends alone.
  m_host.events.clear();
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_EMAIL));
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_AGENT_FIRST));
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_VIDEO_SHARE));
  // With Video Share unavailable the command ends in a beep, without an error box and without
  // trying the program.
  m_host.bVideoShare = false;
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_VIDEO_SHARE));
  // Mail reports by a text id with no text of its own. The agent and Video Share pass the id 0 and
  // a finished text that carries their name.
  EXPECT_EQ(m_host.events, (std::vector<std::string>{
                               "error 35000 30037  0",
                               "error 35000 0 Sending failed: <Blue%s%n> Please try again later. 0",
                               "review-again",
                               "error 13278 0 Sending failed: <Video Share> Please try again later. 0",
                               "beep",
                           }));
  // A path the quoting cannot carry is never handed over.
  std::ofstream(m_device.root() / "programs.txt") << "";
  // programs.txt was emptied above, so a missing program can no longer be the reason for the
  // refusal. The quote inside the name would end the quoted argument early, and -x would reach the
  // mail program as a switch of its own.
  m_host.strLastCapture = u"\\My Documents\\a\" -x \".jpg";
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_EMAIL));
  EXPECT_TRUE(Starts().empty());
}

// Encodes a picture with varying luma and neutral chroma. The buffer starts at 128 throughout and
// only its first nWidth * nHeight bytes, the luma plane, are overwritten, which leaves both chroma
// planes grey. The luma climbs by 7 and wraps within a byte: sample 36 is 252, sample 37 is 3.
std::vector<BYTE> EncodeGrey(int nWidth, int nHeight) {
  std::vector<BYTE> yuv(static_cast<size_t>(nWidth) * nHeight * 3 / 2, 128);
  for (size_t i = 0; i < static_cast<size_t>(nWidth) * nHeight; ++i) yuv[i] = static_cast<BYTE>(i * 7);
  JpegEncoderSettings s{};
  s.nWidth = static_cast<DWORD>(nWidth);
  s.nHeight = static_cast<DWORD>(nHeight);
  s.nBitsPerSample = 8;
  s.nInputType = JPEGENC_INPUT_YUV420_PLANAR;
  s.nQuality = 90;
  s.nSampling = JPEGENC_SAMPLING_420;
  s.nMode = 2;
  JpegImageEncoder* pEncoder = nullptr;
  EXPECT_EQ(gCreateJpegImageEncoder(&pEncoder, &s, FALSE), JPEGENC_OK);
  std::vector<BYTE> out(yuv.size() * 2 + 65536);
  DWORD nBytes = static_cast<DWORD>(out.size());
  EXPECT_EQ(pEncoder->pfnEncode(pEncoder, yuv.data(), out.data(), &nBytes), JPEGENC_OK);
  pEncoder->pfnRelease(pEncoder);
  out.resize(nBytes);
  return out;
}

TEST_F(ReviewSenderTest, LargePictureAsksOnceThenTheReducedCopyOrTheLargeOneGoes) {
  // pfnMms points into this library, so it has to stay loaded until the last send that uses the
  // pointer; FreeLibrary follows only after that.
  HMODULE hMessaging = LoadLibraryW(MMS_MENU_LIBRARY);
  ASSERT_NE(hMessaging, nullptr);
  m_host.pfnMms = reinterpret_cast<PFN_doMMSCtxMenuCommand>(GetProcAddressW(hMessaging, u"doMMSCtxMenuCommand"));
  ASSERT_NE(m_host.pfnMms, nullptr);
  const std::vector<BYTE> jpeg = EncodeGrey(1280, 960);
  // The limit is in whole KB and is taken from the encoded size, so the test does not depend on
  // how well the encoder compresses. A stream of 300 KB would give a limit of 299.
  m_host.dwMmsLimitKB = static_cast<DWORD>(jpeg.size() / 1024) - 1;  // the picture is 1 KB over the limit
  WriteDeviceFile("My Documents/My Pictures/IMAGE_003.jpg", std::string(jpeg.begin(), jpeg.end()));
  m_host.strLastCapture = u"\\My Documents\\My Pictures\\IMAGE_003.jpg";

  // False here means that nothing was handed over yet: the sender has only asked the host to put
  // the size question.
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_MMS));
  EXPECT_EQ(m_host.events, std::vector<std::string>{"ask-resize"});
  // Yes: the copy at the MMS size becomes the last capture and goes.
  EXPECT_EQ(m_sender.ResizeForMms(), 0);
  ASSERT_EQ(m_host.saved.size(), 1u);
  EXPECT_EQ(m_host.saved[0].nWidth, 640);
  EXPECT_EQ(m_host.saved[0].nHeight, 480);
  // The copy reaches the host as planar 4:2:0 samples, not as a JPEG: 640 * 480 * 3 / 2 = 460800
  // bytes.
  EXPECT_EQ(m_host.saved[0].nBytes, 640u * 480 * 3 / 2);
  EXPECT_EQ(m_host.strLastCapture, CWString(u"\\My Documents\\My Pictures\\IMAGE_003_Resize.jpg"));
  // (The fake host does not write the copy; the send after the question goes without a check.)
  EXPECT_TRUE(m_sender.SendFile(SEND_COMMAND_MMS));
  // No: the large picture goes on the send right after the question, and the next send asks again.
  m_host.strLastCapture = u"\\My Documents\\My Pictures\\IMAGE_003.jpg";
  // Going back to the large picture without calling ResizeForMms is the answer "no".
  m_host.events.clear();
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_MMS));
  EXPECT_TRUE(m_sender.SendFile(SEND_COMMAND_MMS));
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_MMS));
  // Three sends leave two questions: the first asks, the second goes through on that question, and
  // the third finds it used up and asks again.
  EXPECT_EQ(m_host.events, (std::vector<std::string>{"ask-resize", "ask-resize"}));
  EXPECT_EQ(Starts(), (std::vector<std::string>{
                          "\\Windows\\mms.exe|-attach \"\\My Documents\\My Pictures\\IMAGE_003_Resize.jpg\"",
                          "\\Windows\\mms.exe|-attach \"\\My Documents\\My Pictures\\IMAGE_003.jpg\"",
                      }));
  // A picture that is not a whole JPEG gives no copy.
  WriteDeviceFile("My Documents/My Pictures/cut.jpg", std::string(jpeg.begin(), jpeg.begin() + jpeg.size() / 3));
  // This file holds the first third of the stream. The decode fails, ResizeForMms returns 1, and
  // the count of saved pictures stays at the one from before.
  m_host.strLastCapture = u"\\My Documents\\My Pictures\\cut.jpg";
  EXPECT_EQ(m_sender.ResizeForMms(), 1);
  EXPECT_EQ(m_host.saved.size(), 1u);
  FreeLibrary(hMessaging);
  // Without the messaging library there is no MMS.
  m_host.pfnMms = nullptr;
  m_host.events.clear();
  EXPECT_FALSE(m_sender.SendFile(SEND_COMMAND_MMS));
  EXPECT_EQ(m_host.events, std::vector<std::string>{"error 35000 30038  0"});
}

// The picture property of a vCard file, read with a decoder of this test.
std::string PhotoOf(const std::filesystem::path& card) {
  // Binary mode keeps the CR LF pairs that the unfolding below looks for.
  std::ifstream in(card, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string unfolded;
  // A line break followed by a space only continues the line before it. Such a break is three
  // characters long: i moves by two here and by one more in the loop header.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "\r\n ") == 0) {
      i += 2;
      continue;
    }
    unfolded += text[i];
  }
  const size_t at = unfolded.find("PHOTO;ENCODING=b;TYPE=JPEG:");
  if (at == std::string::npos) return {};
  // 27 is the length of the property name searched for above. The value runs up to the next line
  // break, which is the property's real end because the folds are already gone.
  const std::string b64 = unfolded.substr(at + 27, unfolded.find("\r\n", at) - at - 27);
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned v = 0;
  int bits = 0;
  // Each character adds six bits to v, and a byte is taken from the top as soon as eight are
  // waiting. For "TW" (19 and 22) v is 19 * 64 + 22 = 1238 with 12 bits; shifted right by 4 that
  // gives 77, the letter M, and four bits wait for the next character. Bits left over at the end
  // are dropped.
  for (char c : b64) {
    if (c == '=') break;
    v = (v << 6) | static_cast<unsigned>(kAlphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

TEST_F(ReviewSenderTest, ContactGetsThePictureOnlyWhenChosen) {
  // The explicit length 27 covers the quoted part. With the 300 letters the picture has 327 bytes,
  // which are 436 base64 characters without padding, while the later "other" has five bytes and
  // needs one "=". PhotoOf's loop is thus left in both of its ways.
  const std::string picture = std::string("\xFF\xD8 a picture of 36 bytes \xFF\xD9", 27) + std::string(300, 'p');
  WriteDeviceFile("My Documents/My Pictures/IMAGE_004.jpg", picture);
  m_host.strLastCapture = u"\\My Documents\\My Pictures\\IMAGE_004.jpg";
  // This review type sends OnSendFile to the contact chooser instead of the send menu.
  m_host.profile = {.dwType = REVIEW_TYPE_CONTACT_PICTURE, .dwProperty = REVIEW_PROP_STILL};
  const DWORD oidAnna = platform::addContact("Anna");
  const DWORD oidBen = platform::addContact("Ben");
  ASSERT_NE(oidBen, 0u);
  const auto card = [&](DWORD oid) { return m_device.root() / "state" / "contacts" / (std::to_string(oid) + ".vcf"); };

  // The user cancels: nothing is written, nothing is reported.
  m_sender.OnSendFile();
  // The review ends before the chooser opens, and the watch is on only while the chooser is up. No
  // contact choice was set, which the chooser treats as a cancel.
  EXPECT_EQ(m_host.events, (std::vector<std::string>{"end-review", "watch-on", "watch-off", "leave-review"}));
  EXPECT_EQ(PhotoOf(card(oidAnna)), "");

  // The choice is set before the send because OnSendFile runs the chooser and writes the picture
  // within the one call.
  ASSERT_TRUE(platform::setNextContactChoice(oidBen));
  m_host.events.clear();
  m_sender.OnSendFile();
  EXPECT_EQ(PhotoOf(card(oidBen)), picture);
  EXPECT_EQ(PhotoOf(card(oidAnna)), "");
  // A second picture replaces the first.
  WriteDeviceFile("My Documents/My Pictures/IMAGE_004.jpg", "other");
  ASSERT_TRUE(platform::setNextContactChoice(oidBen));
  m_sender.OnSendFile();
  EXPECT_EQ(PhotoOf(card(oidBen)), "other");
  EXPECT_EQ(m_host.events, (std::vector<std::string>{"end-review", "watch-on", "watch-off", "leave-review",
                                                     "end-review", "watch-on", "watch-off", "leave-review"}));
  // A chooser that fails (a contact that is gone) is reported.
  ASSERT_TRUE(platform::setNextContactChoice(77));
  m_host.events.clear();
  m_sender.OnSendFile();
  // The failure is posted while the watch is still on; the watch is then switched off and the
  // review left just as after a success.
  EXPECT_EQ(m_host.events,
            (std::vector<std::string>{"end-review", "watch-on", "chooser-failed", "watch-off", "leave-review"}));
  // The two errors differ: a picture file that does not exist gives 110 although the contact is
  // there, an empty path gives 87.
  EXPECT_EQ(CReviewSender::SetContactPicture(oidAnna, u"\\My Documents\\none.jpg"), 110u);
  EXPECT_EQ(CReviewSender::ChooseContactAndAssignPicture(nullptr, CWString()), 87);
}

TEST_F(ReviewSenderTest, AClipsSendMenuOffersMmsOnlyWithinTheLimit) {
  // 95 KiB is the limit: a clip of 95 KiB and 1023 bytes still fits, one byte more does not.
  const std::vector<UINT> kWithMms = {SEND_COMMAND_MMS, SEND_COMMAND_EMAIL, SEND_COMMAND_VIDEO_SHARE,
                                      SEND_COMMAND_AGENT_FIRST};
  const std::vector<UINT> kWithoutMms = {SEND_COMMAND_EMAIL, SEND_COMMAND_VIDEO_SHARE, SEND_COMMAND_AGENT_FIRST};
  struct Case {
    const char* name;
    // Sizes are compared in whole KiB. 95 * 1024 + 1023 = 98303 divides down to 95 and passes the
    // host's limit of 95; 96 * 1024 = 98304 gives 96 and does not.
    size_t nBytes;
    const char16_t* mmsText;
    bool bVideoShare;
    std::vector<UINT> commands;
  } const cases[] = {
      {"within the limit", 95 * 1024 + 1023, u"Send via MMS", true, kWithMms},
      {"one byte over", 96 * 1024, u"Send via MMS", true, kWithoutMms},
      {"no MMS offered", 1024, u"", true, kWithoutMms},
      {"no Video Share", 1024, u"Send via MMS", false,
       {SEND_COMMAND_MMS, SEND_COMMAND_EMAIL, SEND_COMMAND_AGENT_FIRST}},
  };
  m_host.profile = {.dwType = REVIEW_TYPE_VIDEO, .dwProperty = 0};
  m_host.strLastCapture = u"\\My Documents\\My Videos\\VIDEO_001.avi";
  // The size question belongs to pictures: a clip is never offered a smaller copy.
  ASSERT_TRUE(RegWriteDword(u"Software\\Tarsk\\Camera\\Image\\EnableResizePic", 1, HKEY_LOCAL_MACHINE));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is rewritten with another size in each case, so the sender has to measure the
    // file anew on every call.
    WriteDeviceFile("My Documents/My Videos/VIDEO_001.avi", std::string(c.nBytes, 'v'));
    m_host.strMmsText = c.mmsText;
    m_host.bVideoShare = c.bVideoShare;
    m_host.events.clear();
    m_sender.OnSendFile();
    // The exact list also proves that no "ask-resize" was recorded, not even for the clip over the
    // limit.
    EXPECT_EQ(m_host.events, (std::vector<std::string>{"kill-timer", "menu", "review-again"}));
    std::vector<UINT> commands;
    for (const SendMenuItem& item : m_host.menu) commands.push_back(item.nCommand);
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(m_host.menu.back().strText, CWString(u"Bluetooth"));
  }
  // The menu's commands hand the clip on; the agent learns it is a clip.
  platform::clearStartedPrograms();
  // The last case had switched Video Share off. The agent's command needs no new menu, because the
  // OnSendFile calls in the loop have already loaded the agents.
  m_host.bVideoShare = true;
  EXPECT_TRUE(m_sender.SendFile(SEND_COMMAND_AGENT_FIRST));
  EXPECT_TRUE(m_sender.SendFile(SEND_COMMAND_VIDEO_SHARE));
  EXPECT_EQ(Starts(), (std::vector<std::string>{
                          "\\Windows\\obexsend.exe|\"\\My Documents\\My Videos\\VIDEO_001.avi\" \"1\"",
                          "\\Windows\\LaunchContactPicker.exe|VSE_SHARE_RECORED \"\\My Documents\\My Videos\\VIDEO_001.avi\"",
                      }));
  // A stub stands in for the messaging library. The clip is still the 1024 bytes of the last case,
  // within the limit, so it goes at once and leaves no event.
  m_host.pfnMms = [](int, LPCWSTR) -> HRESULT { return S_OK; };
  m_host.events.clear();
  EXPECT_TRUE(m_sender.SendFile(SEND_COMMAND_MMS));
  EXPECT_TRUE(m_host.events.empty());
  // A profile that sends no clips ends the review instead.
  m_host.profile.dwProperty = REVIEW_PROP_NO_VIDEO_SEND;
  m_sender.OnSendFile();
  EXPECT_EQ(m_host.events, (std::vector<std::string>{"end-review", "leave-review"}));
}

TEST_F(ReviewSenderTest, ActionsWaitForThePictureButNotForever) {
  // The host reports that the picture was not written in time, and the sender gives up with a beep
  // instead of opening the menu.
  m_host.bWritten = false;
  m_sender.OnSendFile();
  EXPECT_EQ(m_host.events, std::vector<std::string>{"beep"});
  m_host.bWritten = true;
  // The picture is ready now, so the open box alone stops the action, and it does so without even
  // a beep.
  m_host.bBoxOpen = true;
  m_host.events.clear();
  m_sender.OnSendFile();
  EXPECT_TRUE(m_host.events.empty());
}

}  // namespace

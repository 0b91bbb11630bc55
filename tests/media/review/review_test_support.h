// A recording review host on a fresh temporary device, for the review's actions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/wstring.h"
#include "media/review_host.h"
#include "platform/linux/kernel/process_start.h"
#include "platform/linux/kernel/utf.h"
#include "support/temp_device.h"

// Stands in for the camera during the tests. The getters return the public fields, which a test
// may change between two calls, while most of the actions add a word to events, so that one
// comparison checks both what the sender did and in which order.
class FakeReviewHost final : public IReviewHost {
 public:
  HWND ReviewWindow() const override { return nullptr; }
  ReviewProfile CurrentReviewProfile() const override { return profile; }
  bool IsReviewBoxOpen() const override { return bBoxOpen; }
  bool IsServingRequest() const override { return bServing; }
  // The time limit is ignored and the answer comes at once, so a test of the timeout does not have
  // to wait.
  bool WaitPictureWritten(DWORD) override { return bWritten; }
  CWString LastCapture() const override { return strLastCapture; }
  // Leaves no event; a test sees the change by reading strLastCapture.
  void SetLastCapture(const CWString& strPath) override { strLastCapture = strPath; }
  CWString SaveFolder() const override { return strSaveFolder; }
  void EndReview() override { events.push_back("end-review"); }
  void LeaveReview() override { events.push_back("leave-review"); }
  void ShowReviewAgain() override { events.push_back("review-again"); }
  void KillReviewTimer() override { events.push_back("kill-timer"); }
  void LeaveCameraView() override { events.push_back("leave-view"); }
  void Beep() override { events.push_back("beep"); }
  bool ShowSendMenu(std::span<const SendMenuItem> aItems) override {
    // The span only views the caller's items, so they are copied to outlive the call. A new menu
    // replaces the one before.
    menu.assign(aItems.begin(), aItems.end());
    events.push_back("menu");
    return true;
  }
  void AskResizeForMms() override { events.push_back("ask-resize"); }
  void ShowReviewError(UINT nCaptionId, UINT nTextId, const CWString& strText, int nLastError) override {
    // The parts are joined by single spaces, so an empty text shows as two spaces in a row: "error
    // 35000 30037  0".
    events.push_back("error " + std::to_string(nCaptionId) + " " + std::to_string(nTextId) + " " +
                     platform::toUtf8(std::u16string_view(static_cast<LPCWSTR>(strText))) + " " +
                     std::to_string(nLastError));
  }
  CWString MmsMenuText() const override { return strMmsText; }
  PFN_doMMSCtxMenuCommand MmsCommand() const override { return pfnMms; }
  DWORD MmsLimitKB() const override { return dwMmsLimitKB; }
  bool IsVideoShareAvailable() const override { return bVideoShare; }
  // Keeps the number of bytes and the target, not the samples, and writes no file. The 0 it
  // returns counts as success for ResizeForMms.
  int SaveReducedPicture(const std::vector<BYTE>& yuv420, int nWidth, int nHeight, const CWString& strPath) override {
    saved.push_back({yuv420.size(), nWidth, nHeight, strPath});
    return 0;
  }
  void SetContactChooserWatch(bool bOn) override { events.push_back(bOn ? "watch-on" : "watch-off"); }
  void PostChooserFailed() override { events.push_back("chooser-failed"); }

  struct Saved {
    size_t nBytes;
    int nWidth;
    int nHeight;
    CWString strPath;
  };
  ReviewProfile profile{.dwType = 0, .dwProperty = REVIEW_PROP_STILL};
  bool bBoxOpen = false;
  bool bServing = false;
  bool bWritten = true;
  bool bVideoShare = true;
  CWString strLastCapture;
  CWString strSaveFolder = u"\\My Documents\\My Pictures";
  CWString strMmsText = u"Send via MMS";
  PFN_doMMSCtxMenuCommand pfnMms = nullptr;
  DWORD dwMmsLimitKB = 95;
  std::vector<std::string> events;
  std::vector<SendMenuItem> menu;
  std::vector<Saved> saved;
};

// A device with the default configuration and its resource pack's program table.
class ReviewDeviceTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps gtest from running the test body, so no test works on a device
  // that could not be set up.
  void SetUp() override { ASSERT_TRUE(m_device.ok()); }

  // The path is relative to the device's file system and uses forward slashes. Missing folders are
  // created and an existing file is replaced. The stream is a temporary that closes at the end of
  // its statement, so the whole file is there when the sender looks at it.
  void WriteDeviceFile(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path file = m_device.fs() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string Started() { return platform::startedProgramsText(); }

  TempDevice m_device{true};
  FakeReviewHost m_host;
};

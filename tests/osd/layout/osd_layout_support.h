// Set-up of the layout tests: a host that records what the OSD asks of the application.
#pragma once

#include <array>
#include <vector>

#include "base/registry_path.h"
#include "osd/osd_display.h"
#include "osd/osd_host.h"
#include "osd/widgets/osd_test_support.h"

namespace osd_test {

// Answers the OSD's queries from public fields a test can set beforehand, and turns its requests
// into counters and lists the test can read afterwards; no request is carried out. The fixture
// below owns one such host and gives it a real window handle, while the pack supplies pictures
// and, on demand, strings.
class FakeOsdHost : public IOsdHost {
 public:
  HWND OsdWindow() const override { return m_hWnd; }
  // Hands out the array itself, so codes the caller writes land in m_anCodes and also change what
  // IsSlideKeyPresent answers.
  std::array<int, 3>& OrientationCodes() override { return m_anCodes; }
  int& DisplayRotation() override { return m_nDisplayRotation; }
  bool ChangeOsdOrientationEnabled() const override { return m_bChangeOrientation; }
  bool IsRecordingVideo() const override { return m_bRecording; }
  bool IsPanoramaInProgress() const override { return m_bPanorama; }
  bool IsReviewOpen() const override { return m_bReview; }
  bool IsMessageBoxOpen() const override { return m_bMessageBox; }
  bool IsMainWindowInFront() const override { return m_bInFront; }
  void SendOsdCommand(UINT nCommand) override { m_aCommands.push_back(nCommand); }
  bool HasMenuManager() const override { return m_bMenuManager; }
  bool HasMessageBoxManager() const override { return m_bBoxManager; }
  // Keeps just the grip of each call, in call order; the list's size therefore doubles as the
  // number of layouts requested.
  void LayoutMenuForOrientation(int, int, int nGrip, int) override { m_aMenuLayouts.push_back(nGrip); }
  void LayoutMessageBoxForOrientation(int, int, int nGrip, int) override { m_aBoxLayouts.push_back(nGrip); }
  void TurnReviewPicture() override { ++m_nReviewTurns; }
  void RedrawReview() override { ++m_nReviewRedraws; }
  void UpdateOsdInfo() override { ++m_nUpdateOsdInfo; }
  // Derived from the first code: the initial {1, 0, 1} gives true, and storing 0 there gives
  // false.
  bool IsSlideKeyPresent() override { return m_anCodes[0] == 1; }
  int ReadDisplayOrientation() override { return m_nDisplayOrientation; }
  void CopyPictureToDisplay() override { ++m_nPictureCopies; }

  HWND m_hWnd = nullptr;
  std::array<int, 3> m_anCodes = {1, 0, 1};
  int m_nDisplayRotation = 0;
  int m_nDisplayOrientation = 0;
  bool m_bChangeOrientation = false;
  bool m_bRecording = false;
  bool m_bPanorama = false;
  bool m_bReview = false;
  bool m_bMessageBox = false;
  bool m_bInFront = true;
  bool m_bMenuManager = true;
  bool m_bBoxManager = true;
  std::vector<UINT> m_aCommands;
  std::vector<int> m_aMenuLayouts;
  std::vector<int> m_aBoxLayouts;
  int m_nReviewTurns = 0;
  int m_nReviewRedraws = 0;
  int m_nUpdateOsdInfo = 0;
  int m_nPictureCopies = 0;
};

// A device whose "RCDLL" names a pack holding every picture of the tables, a window and a host.
class OsdLayoutTest : public testing::Test {
 protected:
  OsdLayoutTest() {
    m_pack.AddTablePictures();
    RegWriteString(u"SOFTWARE\\Tarsk\\Camera\\Common\\RCDLL", m_pack.ModuleName().c_str(),
                   HKEY_LOCAL_MACHINE);
    // The host only borrows this handle; m_window is declared before m_host and so outlives it.
    m_host.m_hWnd = m_window.Handle();
  }
  // This body runs before the members are destroyed, so error reporting lets go of the module from
  // UseStrings while m_pack still exists.
  ~OsdLayoutTest() override { InitErrorReporting(nullptr, nullptr, 0); }

  // Strings of the test pack take the place of the device's (ids missing there load empty).
  void UseStrings(const std::string& table) {
    m_pack.AddStrings(table);
    // Loaded after the table is added, so that the module passed on can contain it.
    InitErrorReporting(nullptr, m_pack.Load(), 0);
  }

  OsdTestPack m_pack;
  OsdTestWindow m_window;
  FakeOsdHost m_host;
};

}  // namespace osd_test

// CAppReviewHost: the application object seen by the review's actions and sending.
#pragma once

#include <span>
#include <vector>

#include "base/wstring.h"
#include "media/review_host.h"
#include "platform/windef.h"

// Lets the review's actions work through the IReviewHost interface, with overrides that read or
// change the application object's state, call its methods or use its window and timers.
class CZOCameraApp;

class CAppReviewHost final : public IReviewHost {
 public:
  explicit CAppReviewHost(CZOCameraApp& app) : m_app(app) {}

  HWND ReviewWindow() const override;
  ReviewProfile CurrentReviewProfile() const override;
  bool IsReviewBoxOpen() const override;
  bool IsServingRequest() const override;
  // The timeout applies to the burst thread and again to the encode thread, so 5000 can block for
  // about 10 seconds. On true, the application's own join has also finished the save.
  bool WaitPictureWritten(DWORD dwTimeoutMs) override;
  CWString LastCapture() const override;
  void SetLastCapture(const CWString& strPath) override;
  CWString SaveFolder() const override;
  void EndReview() override;
  void LeaveReview() override;
  void ShowReviewAgain() override;
  void KillReviewTimer() override;
  void LeaveCameraView() override;
  void Beep() override;
  bool ShowSendMenu(std::span<const SendMenuItem> aItems) override;
  void AskResizeForMms() override;
  void ShowReviewError(UINT nCaptionId, UINT nTextId, const CWString& strText, int nLastError) override;
  CWString MmsMenuText() const override;
  PFN_doMMSCtxMenuCommand MmsCommand() const override;
  DWORD MmsLimitKB() const override;
  bool IsVideoShareAvailable() const override;
  int SaveReducedPicture(const std::vector<BYTE>& yuv420, int nWidth, int nHeight, const CWString& strPath) override;
  void SetContactChooserWatch(bool bOn) override;
  void PostChooserFailed() override;

 private:
  // Held by reference and not owned, so the application object must outlive this host.
  CZOCameraApp& m_app;
};

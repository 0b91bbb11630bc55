// CAppGpsHost: the application object seen by the GPS-photo type's position steps.
#pragma once

#include "base/wstring.h"
#include "camera/gps_host.h"
#include "platform/windef.h"

class CZOCameraApp;

class CAppGpsHost final : public IGpsHost {
 public:
  explicit CAppGpsHost(CZOCameraApp& app) : m_app(app) {}

  bool IsGpsPhotoType() const override;
  bool IsPowerLost() const override;
  bool IsStartupChecked() const override;
  bool IsMenuOpen() const override;
  bool IsReviewShown() const override;
  bool IsCapturing() const override;
  bool IsBoxShown() const override;
  bool IsSearchBoxShown() const override;
  int SearchTimeoutMs() const override;
  int PositionMaxAgeMs() const override;
  void StartGpsTimer(GpsTimer timer, UINT nMs) override;
  void KillGpsTimer(GpsTimer timer) override;
  bool ShowGpsBox(UINT nCaptionId, UINT nTextId, int nButtonType, int nReason) override;
  void SetGpsBoxText(const CWString& strText) override;
  void AnswerGpsBox() override;
  void DropGpsBox() override;
  void SetGpsIcon(int nState) override;
  void RedrawGpsScreen() override;
  void LeaveGpsPhotoType() override;
  void OnGpsFixChanged(bool bHasFix) override;

 private:
  CZOCameraApp& m_app;
};

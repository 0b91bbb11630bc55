// CAppCaptureServiceHost: the application object seen by the capture service, and the user's
// settings it keeps while a request is served.
#pragma once

#include <array>
#include <optional>

#include "app/capture_profile.h"
#include "app/preference_values.h"
#include "base/wstring.h"
#include "camera/capture_service_host.h"

class CZOCameraApp;

class CAppCaptureServiceHost final : public ICaptureServiceHost {
 public:
  explicit CAppCaptureServiceHost(CZOCameraApp& app) : m_app(app) {}

  DWORD CurrentMode() const override;
  void SetModeFlags(DWORD dwFlags, bool bOn) override;
  void CloseBoxAndMenu() override;
  HWND MainWindow() const override;
  bool PostReceiveRequire() override;
  int MmsLimitKB() const override;
  void BackupSettings() override;
  void RestoreSettings() override;
  void SetAppTitle(const CWString& strTitle) override;
  void SetJpegQuality(char chQuality) override;
  int FindProfileByType(DWORD dwType) const override;
  int CurrentProfileIndex() const override;
  CWString SavePathForProfile(int nProfile) override;
  CWString SavePath() const override;
  void SetSavePath(const CWString& strPath) override;
  StorageList Storages() override;
  void SetStorageIndex(int nIndex) override;
  void PrepareRequestCapture(bool bRecordAudio) override;
  void SetProfileCaptureSize(int nProfile, int nSizeCode) override;
  DWORD ProfileEncodeFormats(int nProfile) const override;
  void SetVideoFormat(int nIndex) override;
  void SetProfileRecordLimit(int nProfile, const RequestRecordLimit& limit) override;
  void SelectRequestedProfile(int nProfile) override;
  CWString LastCapture() const override;
  ReplyFacts CurrentReplyFacts() const override;
  void SetIpcResult(int nResult) override;

  // The user's own block while a request is served (what is stored meanwhile), else null.
  const PreferenceValues* UserPreferences() const { return m_backup ? &m_backup->prefs : nullptr; }

 private:
  CaptureProfile* Profile(int nProfile) const;

  // What BackupSettings saved for the reply to put back (RequestBackup).
  struct RequestBackup {
    PreferenceValues prefs;
    std::array<CaptureProfile, MAX_CAPTURE_PROFILES> aProfiles{};
    DWORD dwViewCaptureType = 0;
    int nSelfTimer = 0;
    int nEncodePortrait = 0;
    CWString strImagePrefix;
    CWString strVideoPrefix;
    CWString strLastCapture;
    CWString strSavePath;
    CWString strAppTitle;
  };

  CZOCameraApp& m_app;
  std::optional<RequestBackup> m_backup;
};

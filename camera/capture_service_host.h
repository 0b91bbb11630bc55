// ICaptureServiceHost: what the capture service needs of the application object.
#pragma once

#include "base/wstring.h"
#include "camera/capture_request.h"
#include "camera/storage_list.h"
#include "platform/windef.h"

// The mode-word flags the service reads and writes (the application's CM_IPC and CM_REVIEW).
inline constexpr DWORD SERVICE_MODE_IPC = 0x200;
inline constexpr DWORD SERVICE_MODE_REVIEW = 0x400;

// Implemented by the application. Every call comes from the UI thread (the agent window, the
// posted request message, keys, commands and activation all run there).
class ICaptureServiceHost {
 public:
  virtual ~ICaptureServiceHost() = default;

  // The mode word and its flags (CM_IPC, CM_REVIEW, CM_MSGBOX, CM_MENU).
  virtual DWORD CurrentMode() const = 0;
  virtual void SetModeFlags(DWORD dwFlags, bool bOn) = 0;
  // Closes the on-screen box (its reason forgotten) and the settings menu when they are open.
  virtual void CloseBoxAndMenu() = 0;
  virtual HWND MainWindow() const = 0;
  // Posts ZOM_RECEIVE_REQUIRE to the main window; false when there is none.
  virtual bool PostReceiveRequire() = 0;
  // The messaging service's clip limit in KiB; 0 when none is known.
  virtual int MmsLimitKB() const = 0;

  // Saves the user's settings for the reply to restore: the command line's replacements are undone
  // for the copy and applied again to the live settings, the override is cleared, and the capture
  // type, self-timer, the five texts and m_nEncodePortrait are kept (which then becomes 0).
  virtual void BackupSettings() = 0;
  // Puts back what BackupSettings saved, except the picture-theme option bits.
  virtual void RestoreSettings() = 0;

  virtual void SetAppTitle(const CWString& strTitle) = 0;
  virtual void SetJpegQuality(char chQuality) = 0;
  // The first profile of the capture type in table order, -1 when none.
  virtual int FindProfileByType(DWORD dwType) const = 0;
  virtual int CurrentProfileIndex() const = 0;
  // The save folder the camera would choose for profile nProfile (recomputed for it, then the
  // current profile index is put back).
  virtual CWString SavePathForProfile(int nProfile) = 0;
  virtual CWString SavePath() const = 0;
  virtual void SetSavePath(const CWString& strPath) = 0;
  // The storage list refreshed: entry 0 main memory, then the cards.
  virtual StorageList Storages() = 0;
  virtual void SetStorageIndex(int nIndex) = 0;
  // The settings every request uses: sound with video as asked, the action screen 3, no self-timer,
  // the main camera.
  virtual void PrepareRequestCapture(bool bRecordAudio) = 0;
  virtual void SetProfileCaptureSize(int nProfile, int nSizeCode) = 0;
  virtual DWORD ProfileEncodeFormats(int nProfile) const = 0;
  // byVideoFormat, with the video size limits set again.
  virtual void SetVideoFormat(int nIndex) = 0;
  virtual void SetProfileRecordLimit(int nProfile, const RequestRecordLimit& limit) = 0;
  // Makes the profile current (command 4043 + index) and brings the camera to the front, full
  // screen; the camera view starts on activation.
  virtual void SelectRequestedProfile(int nProfile) = 0;

  // The last saved file (m_strLastCapture).
  virtual CWString LastCapture() const = 0;
  virtual ReplyFacts CurrentReplyFacts() const = 0;
  virtual void SetIpcResult(int nResult) = 0;
};

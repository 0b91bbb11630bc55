// IReviewHost: what the review's actions and sending need from the application.
#pragma once

#include <span>
#include <vector>

#include "base/wstring.h"
#include "media/send_agents.h"
#include "platform/messaging.h"
#include "platform/windef.h"

// Capture types the review tells apart (the profile's type numbers).
inline constexpr DWORD REVIEW_TYPE_VIDEO = 1;
inline constexpr DWORD REVIEW_TYPE_CONTACT_PICTURE = 3;
inline constexpr DWORD REVIEW_TYPE_MMS_VIDEO = 4;
inline constexpr DWORD REVIEW_TYPE_PANORAMA = 5;
inline constexpr DWORD REVIEW_TYPE_BURST = 6;
inline constexpr DWORD REVIEW_TYPE_SPORTS = 7;
inline constexpr DWORD REVIEW_TYPE_VIDEO_SHARE = 9;
// Profile property bits.
inline constexpr DWORD REVIEW_PROP_STILL = 0x1;
inline constexpr DWORD REVIEW_PROP_NO_VIDEO_SEND = 0x20000;

struct ReviewProfile {
  DWORD dwType = 0;
  DWORD dwProperty = 0;
};

// Implemented by the application object; every call on the UI thread.
class IReviewHost {
 public:
  virtual ~IReviewHost() = default;

  virtual HWND ReviewWindow() const = 0;
  virtual ReviewProfile CurrentReviewProfile() const = 0;
  virtual bool IsReviewBoxOpen() const = 0;      // CM_MSGBOX
  virtual bool IsServingRequest() const = 0;     // CM_IPC
  // Waits at most dwTimeoutMs (platform clock) for the picture or series still being written and
  // finishes its save; false while it is still being written. A save that failed shows its box.
  virtual bool WaitPictureWritten(DWORD dwTimeoutMs) = 0;

  virtual CWString LastCapture() const = 0;
  virtual void SetLastCapture(const CWString& strPath) = 0;
  virtual CWString SaveFolder() const = 0;

  virtual void EndReview() = 0;        // clears the review mark
  virtual void LeaveReview() = 0;      // the leave-review command, back to the camera
  virtual void ShowReviewAgain() = 0;  // redraws the review without a new time-out
  virtual void KillReviewTimer() = 0;
  virtual void LeaveCameraView() = 0;
  virtual void Beep() = 0;

  // The send menu (an option box with its title and buttons); false when no box could open.
  virtual bool ShowSendMenu(std::span<const SendMenuItem> aItems) = 0;
  // The question whether a picture too large for MMS is to be sent as a smaller copy.
  virtual void AskResizeForMms() = 0;
  // An error box: caption nCaptionId, the text nTextId or, when that is 0, strText; nLastError
  // is what closing it does (0 back to the review).
  virtual void ShowReviewError(UINT nCaptionId, UINT nTextId, const CWString& strText, int nLastError) = 0;

  // The messaging library: the MMS item's text (empty when not offered) and its command (null).
  virtual CWString MmsMenuText() const = 0;
  virtual PFN_doMMSCtxMenuCommand MmsCommand() const = 0;
  virtual DWORD MmsLimitKB() const = 0;
  virtual bool IsVideoShareAvailable() const = 0;

  // Encodes the planar 4:2:0 picture (nWidth x nHeight) with the program's EXIF and writes it to
  // strPath: 0, or the save's error.
  virtual int SaveReducedPicture(const std::vector<BYTE>& yuv420, int nWidth, int nHeight, const CWString& strPath) = 0;

  // The contact chooser's window watch (a timer of the main window) on or off.
  virtual void SetContactChooserWatch(bool bOn) = 0;
  virtual void PostChooserFailed() = 0;
};

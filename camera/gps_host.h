// IGpsHost: what the GPS-photo type's position steps need from the application object.
#pragma once

#include "base/wstring.h"
#include "platform/windef.h"

// The main window's timers of the GPS steps, with their ids.
enum class GpsTimer : UINT_PTR {
  KEEP_ALIVE = 121,  // keeps the device awake while the search box shows
  SEARCH = 144,      // the search step, every 200 ms
  POLL = 145,        // the position poll, every 1000 ms
};

// Why a GPS box was shown: its result tag, which the box's answer hands back.
inline constexpr int GPS_BOX_REASON_SEARCH = 2;  // the search box
inline constexpr int GPS_BOX_REASON_LOST = 3;    // the lost-GPS question
inline constexpr int GPS_BOX_REASON_NO_GPS = 4;  // the receiver cannot be opened

// Button types of the boxes (the box manager's own numbers).
inline constexpr int GPS_BOX_BUTTONS_CLOSE = 2;
inline constexpr int GPS_BOX_BUTTONS_YES_NO = 4;
inline constexpr int GPS_BOX_BUTTONS_CANCEL = 64;

// Every call runs on the UI thread.
class IGpsHost {
 public:
  virtual ~IGpsHost() = default;

  virtual bool IsGpsPhotoType() const = 0;
  virtual bool IsPowerLost() const = 0;       // a suspend is under way
  virtual bool IsStartupChecked() const = 0;  // the first-start check ran
  virtual bool IsMenuOpen() const = 0;
  virtual bool IsReviewShown() const = 0;
  // A still capture or a recording runs (a box now would stop it).
  virtual bool IsCapturing() const = 0;
  virtual bool IsBoxShown() const = 0;
  // The box shown is the search box (shown with GPS_BOX_REASON_SEARCH and not answered yet).
  virtual bool IsSearchBoxShown() const = 0;
  // The longest wait for a first fix, and how long a held fix stays usable (settings, ms).
  virtual int SearchTimeoutMs() const = 0;
  virtual int PositionMaxAgeMs() const = 0;

  virtual void StartGpsTimer(GpsTimer timer, UINT nMs) = 0;
  virtual void KillGpsTimer(GpsTimer timer) = 0;
  // An on-screen box with a caption and a text (string ids), its buttons and its reason; false when
  // refused (another box is shown).
  virtual bool ShowGpsBox(UINT nCaptionId, UINT nTextId, int nButtonType, int nReason) = 0;
  // Replaces the body text of the box shown.
  virtual void SetGpsBoxText(const CWString& strText) = 0;
  // Answers the box shown as the Return key does (its focused button).
  virtual void AnswerGpsBox() = 0;
  // Closes the search box without an answer.
  virtual void DropGpsBox() = 0;
  // The GPS-fix indicator's image: 1 a fresh fix, 0 a held one.
  virtual void SetGpsIcon(int nState) = 0;
  // Redraws the screen after the box text changed.
  virtual void RedrawGpsScreen() = 0;
  // Goes back to the photo type (the GPS is closed on the way).
  virtual void LeaveGpsPhotoType() = 0;
  // A fix is held now, or no longer: the fix indicator follows.
  virtual void OnGpsFixChanged(bool bHasFix) = 0;
};

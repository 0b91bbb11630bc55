// IOsdHost: what the OSD needs from the application object, implemented by the application.
#pragma once

#include <array>

#include "platform/windef.h"

// Every call comes on the window's thread, from COsdDisplay. The references returned stay valid
// for the life of the host.
class IOsdHost {
 public:
  virtual ~IOsdHost() = default;

  // The main window: owner of the panels, receiver of their WM_COMMAND.
  virtual HWND OsdWindow() const = 0;
  // The grip codes of the settings (OsdComponentRotation, OsdCoordinateType,
  // SensorSourceRotation); the OSD turns them at each grip change.
  virtual std::array<int, 3>& OrientationCodes() = 0;
  // The display rotation code last read (m_nDisplayRotation); the OSD sets it on a rotation change.
  virtual int& DisplayRotation() = 0;
  // The device turns the OSD with the sliding keyboard (m_bChangeOsdOrientation).
  virtual bool ChangeOsdOrientationEnabled() const = 0;

  // Mode facts (m_dwCurrentMode, the current profile and the panorama state).
  virtual bool IsRecordingVideo() const = 0;      // CM_REC_VIDEO
  virtual bool IsPanoramaInProgress() const = 0;  // panorama type with m_nPanoramaIndex not 0
  virtual bool IsReviewOpen() const = 0;          // CM_REVIEW
  virtual bool IsMessageBoxOpen() const = 0;      // CM_MSGBOX
  virtual bool IsMainWindowInFront() const = 0;

  // The command handling of the application (OnCommand), e.g. 4023 stop recording, 7026 finish
  // the panorama.
  virtual void SendOsdCommand(UINT nCommand) = 0;

  // The settings menu and the message-box manager.
  virtual bool HasMenuManager() const = 0;
  virtual bool HasMessageBoxManager() const = 0;
  virtual void LayoutMenuForOrientation(int nWidth, int nHeight, int nGrip, int nReset) = 0;
  virtual void LayoutMessageBoxForOrientation(int nWidth, int nHeight, int nGrip, int nReset) = 0;

  // The review: turn its picture by 180 degrees; invalidate and redraw it.
  virtual void TurnReviewPicture() = 0;
  virtual void RedrawReview() = 0;
  // Re-evaluates the visible main-panel elements (the status display).
  virtual void UpdateOsdInfo() = 0;
  // Device state: the sliding keyboard, the display rotation code (ReadDisplayOrientation).
  virtual bool IsSlideKeyPresent() = 0;
  virtual int ReadDisplayOrientation() = 0;
  // Copies the whole 240 x 320 picture (the preview bitmap, else the composition bitmap) into the
  // display memory with CopyOsdToDisplay.
  virtual void CopyPictureToDisplay() = 0;
};

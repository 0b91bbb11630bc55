// CZOCameraApp: the bridge between the settings menu's items and the settings.
#include "app/zo_camera_app.h"
#include "platform/debug.h"

void CZOCameraApp::FillMenuSettings() {}

void CZOCameraApp::ApplyMenuSettings() {}

void CZOCameraApp::ApplyMenuQuickSettings() {}

void CZOCameraApp::OnMenuAnswer(int nAnswer) {
  NKDbgPrintfW(u"[Cam-AP] : menu answer %d", nAnswer);
}

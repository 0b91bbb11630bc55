// IThemeHost: what the picture-theme composition needs from the application object.
#pragma once

#include <vector>

#include "base/wstring.h"
#include "platform/windef.h"

// Implemented by the application object. Unless a function says otherwise it is called on the UI
// thread. The functions marked "any thread" are also called by the template search thread, always
// with the theme lock held; the application writes the values they read only under the same lock.
class IThemeHost {
 public:
  virtual ~IThemeHost() = default;

  // The theme lock (the application's critical section; recursive). Any thread.
  virtual void EnterThemeLock() = 0;
  virtual void LeaveThemeLock() = 0;

  // Size of the preview picture fitted into the screen; 0 x 0 while there is none. Any thread.
  virtual SIZE PreviewSize() const = 0;
  // Size of the OSD rectangle (the screen as the OSD lays it out).
  virtual SIZE OsdSize() const = 0;

  // m_strTemplateFolder: the folder of the selected template. Any thread.
  virtual CWString TemplateFolder() const = 0;
  virtual void SetTemplateFolder(const CWString& strFolder) = 0;
  // The system templates folder the search lists (the settings' system folder). Any thread.
  virtual CWString SystemTemplateFolder() const = 0;
  // m_strFrameFile: the selected template's name, or the built-in name. Any thread.
  virtual CWString FrameFile() const = 0;
  virtual void SetFrameFile(const CWString& strName) = 0;
  // nThemeOption of dwCaptureFlags; bit 0 adds the storage cards to the search. Any thread.
  virtual DWORD ThemeOption() const = 0;
  // The names of the storage list's entries 1 and up (the storage cards), in list order.
  virtual std::vector<CWString> StorageCardNames() const = 0;

  // The resource library that holds the built-in template.
  virtual HINSTANCE ResourceLibrary() const = 0;
  // The wait cursor on or off around a preparation.
  virtual void SetWaitCursor(bool bOn) = 0;
  // A preparation failed: the host clears the capture-kind bits of the view state and the
  // profile-index bits of dwCaptureFlags, leaves the current mode, and shows the error box
  // (reason 2007, caption 35000, text nMessageId followed by strErrorText). The composition has
  // already freed its buffers and set the frame file to the built-in name.
  virtual void OnCompositionError(UINT nMessageId, const CWString& strErrorText) = 0;
};

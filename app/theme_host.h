// CAppThemeHost: the application object seen by the picture-theme composition.
#pragma once

#include <vector>

#include "base/wstring.h"
#include "platform/windef.h"
#include "theme/theme_host.h"

// Adapts the application object to the IThemeHost interface, through which picture-theme code
// reaches locking, sizes, folders, the frame file and error reporting. The host keeps only a
// reference, so the application must outlive it; the forward declaration is enough because this
// header uses no member of the class.
class CZOCameraApp;

class CAppThemeHost final : public IThemeHost {
 public:
  explicit CAppThemeHost(CZOCameraApp& app) : m_app(app) {}

  void EnterThemeLock() override;
  void LeaveThemeLock() override;
  SIZE PreviewSize() const override;
  SIZE OsdSize() const override;
  CWString TemplateFolder() const override;
  void SetTemplateFolder(const CWString& strFolder) override;
  CWString SystemTemplateFolder() const override;
  CWString FrameFile() const override;
  void SetFrameFile(const CWString& strName) override;
  DWORD ThemeOption() const override;
  std::vector<CWString> StorageCardNames() const override;
  HINSTANCE ResourceLibrary() const override;
  void SetWaitCursor(bool bOn) override;
  void OnCompositionError(UINT nMessageId, const CWString& strErrorText) override;

 private:
  CZOCameraApp& m_app;
};

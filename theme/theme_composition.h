// CThemeComposition: the template list and its search thread, the prepared composition, the blends.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "base/wstring.h"
#include "image/dib_image.h"
#include "platform/image_processing.h"
#include "platform/windef.h"
#include "theme/theme_template.h"

class IThemeHost;

// Owned by the application object and alive from start to exit. The template list is built by
// SearchTemplates (on the search thread or the UI thread) and changed only on the UI thread after
// the search has been stopped; the list and the composition buffers are guarded by the host's
// theme lock. The preview blend (ComposePreview) runs on the driver's preview thread and only
// reads the buffers; every other operation runs on the UI thread. StopTemplateSearch (and every
// operation that calls it) must be called without the theme lock held: the search thread takes it.
class CThemeComposition {
 public:
  explicit CThemeComposition(IThemeHost& host);
  ~CThemeComposition();
  CThemeComposition(const CThemeComposition&) = delete;
  CThemeComposition& operator=(const CThemeComposition&) = delete;

  // ---- Template list ----

  // The name of the built-in template (string 35002).
  static CWString BuiltInName();
  // Rebuilds the list: the built-in entry, then the accepted "*.gif" files of the system templates
  // folder and, with bit 0 of nThemeOption, of the same folder on every storage card. The entry
  // named like the frame file (without case) becomes the selected one; with no file accepted the
  // frame file becomes the built-in name. True when a file was accepted. Stops early when the
  // search-stop flag is set. UI thread (the search thread runs the same search).
  bool SearchTemplates();
  // Starts the search thread (suspended, normal priority, then resumed) unless one runs. False when
  // the thread cannot be created.
  bool StartTemplateSearch();
  // Waits for the search thread without a time-out and closes it; nothing when there is none.
  void StopTemplateSearch();
  // Raises the search-stop flag first, so the search ends after the file it is checking (exit).
  void AbortTemplateSearch();
  // 0 while a search runs, 1 after (and before the first).
  int IsSearchDone() const { return m_bSearchDone.load(); }

  // Whether the file at pszPath is a usable template for the current preview size; its scales
  // and size code when it is (each pointer may be null). Any thread; raises nothing.
  bool CheckTemplate(LPCWSTR pszPath, float* pfScaleX, float* pfScaleY, int* pnSizeCode) const;
  // A file of the template folder appeared or vanished (file-change notifications).
  void AddTemplateFile(LPCWSTR pszPath);
  void RemoveTemplateFile(LPCWSTR pszPath);

  // A copy of the list, the built-in entry first.
  std::vector<ThemeTemplate> Templates() const;
  int SelectedTemplate() const;
  // Selects entry nIndex (the frame file and template folder follow); false outside the list.
  bool SelectTemplate(int nIndex);
  // The next preparation checks the frame file itself instead of taking the selected entry.
  void SetFrameFileFromOutside() { m_bFrameFileFromOutside = true; }

  // ---- Composition ----

  // Prepares the buffers of the selected template (falling back to the built-in one). On failure
  // the buffers are freed, the frame file becomes the built-in name, the host is told
  // (OnCompositionError with 30035) and false is returned.
  bool PrepareComposition();
  // Decodes the template again into the template and preview pictures (after a finished
  // composition); rectangles and masks stay. Only when both pictures exist. Failures as above.
  bool ReloadTemplatePicture();
  void FreeComposition();
  bool IsCompositionReady() const { return m_bCompositionReady.load(); }

  // The live preview: copies the preview picture into pOutput and blends pCamera into the window
  // of every shot from the current one to the last, or of the current one only. Both buffers hold
  // sizeBuffers 5-6-5 pixels, rows packed. False when no composition is ready or its preview size
  // is not sizeBuffers (a preparation for another preview size came in between). Preview thread;
  // takes the theme lock.
  bool ComposePreview(const WORD* pCamera, WORD* pOutput, const SIZE& sizeBuffers, bool bCurrentOnly);

  // Blends the captured camera frame (planar 4:2:0, normally of the template's size) into the
  // current shot's window of the template picture, updates the preview picture and counts the shot
  // on. Returns 0, or 46003 when no composition is ready, the size code is not valid or no shot is
  // left. *pbFinished tells whether every window is filled now.
  DWORD ComposeShot(const YUV420Planes& frame, bool* pbFinished);
  // Back to the first shot.
  void ResetShots();
  // The finished picture: the template picture as rows of R, G, B bytes (format 0x10010), width x
  // height x 3 bytes. False when no composition is ready.
  bool GetFinishedPicture(std::vector<BYTE>& rgb, LONG* pnWidth, LONG* pnHeight) const;

  // The prepared state. Valid while the composition is ready; read on the UI thread.
  LONG TemplateWidth() const { return m_nTemplateWidth; }
  LONG TemplateHeight() const { return m_nTemplateHeight; }
  LONG FrameCount() const { return m_nFrameCount; }
  POINT PhotoOffset() const { return m_ptPhotoOffset; }
  float ScaleX() const { return m_fScaleX; }
  float ScaleY() const { return m_fScaleY; }
  int SizeCode() const { return m_nSizeCode; }
  LONG CurrentShot() const { return m_nCurrentShot; }
  LONG FirstShot() const { return m_nFirstShot; }
  const std::vector<RECT>& CaptureRects() const { return m_arcCapture; }
  const std::vector<RECT>& PreviewRects() const { return m_arcPreview; }
  // Empty for a frame without a mask.
  const std::vector<BYTE>& CaptureMask(LONG nFrame) const {
    return m_aCaptureMasks[static_cast<size_t>(nFrame)];
  }
  const std::vector<BYTE>& PreviewMask(LONG nFrame) const {
    return m_aPreviewMasks[static_cast<size_t>(nFrame)];
  }
  // 24-bit, B, G, R; the finished composition is built in it (the date stamp goes here too).
  CDibImage& TemplatePicture() { return m_dibTemplate; }
  const std::vector<WORD>& PreviewPicture() const { return m_awPreview; }
  SIZE PreviewPictureSize() const { return m_sizePreview; }

 private:
  struct SearchInput;
  struct Source;
  struct Buffers;

  static DWORD SearchThreadProc(LPVOID pParameter);
  SearchInput TakeSearchInput() const;
  bool RunSearch(const SearchInput& input);
  bool SearchFolder(const CWString& strFolder, const SearchInput& input);
  void ChooseSource(Source& source);
  bool BuildBuffers(const Source& source, Buffers& buffers) const;
  bool LoadSourceBytes(const Source& source, std::vector<BYTE>& bytes) const;
  bool DecodeSource(const Source& source, TemplateGif& gif) const;
  void Fail(UINT nMessageId, const CWString& strErrorText);
  void TakeBuffers(Buffers& buffers);
  void UpdatePreviewPicture();

  IThemeHost& m_host;

  // Guarded by the theme lock.
  std::vector<ThemeTemplate> m_aTemplates;
  int m_nSelectedTemplate = 0;

  HANDLE m_hSearchThread = nullptr;
  std::atomic<int> m_bSearchStop{0};
  std::atomic<int> m_bSearchDone{1};
  std::unique_ptr<SearchInput> m_pSearchInput;  // the running thread's input, taken when it starts
  bool m_bFrameFileFromOutside = false;

  // The composition, guarded by the theme lock; made by PrepareComposition, freed by FreeComposition.
  std::atomic<bool> m_bCompositionReady{false};
  bool m_bSourceBuiltIn = true;
  CWString m_strSourcePath;
  float m_fScaleX = 0;
  float m_fScaleY = 0;
  int m_nSizeCode = 0;
  LONG m_nTemplateWidth = 0;
  LONG m_nTemplateHeight = 0;
  LONG m_nFrameCount = 0;
  POINT m_ptPhotoOffset = {0, 0};
  RECT m_rcPhoto = {0, 0, 0, 0};
  std::vector<RECT> m_arcCapture;
  std::vector<RECT> m_arcPreview;
  std::vector<std::vector<BYTE>> m_aCaptureMasks;
  std::vector<std::vector<BYTE>> m_aPreviewMasks;
  CDibImage m_dibTemplate;
  std::vector<WORD> m_awPreview;
  SIZE m_sizePreview = {0, 0};
  LONG m_nCurrentShot = 0;
  LONG m_nFirstShot = 0;
};

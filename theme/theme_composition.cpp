// CThemeComposition: template search, preparation of the composition buffers, preview and shot blends.
#include "theme/theme_composition.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "base/error.h"
#include "base/paths.h"
#include "base/string_ids.h"
#include "image/image_frame.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "theme/blend_mask.h"
#include "theme/theme_defs.h"
#include "theme/theme_host.h"

namespace {

// Places of the composition's own raises (the second detail number).
constexpr DWORD kPlaceNoPreview = 1;
// These numbers travel in raised errors to tell the raise points apart. Keep them distinct; where
// one is shared by several points, the detail number after it separates them.
constexpr DWORD kPlaceBadGeometry = 2;
constexpr DWORD kPlaceReadFile = 3;
constexpr DWORD kPlaceNoResource = 4;
constexpr DWORD kPlaceScales = 5;
constexpr DWORD kPlaceScalePreview = 6;
// Shared by three raises. The next detail number is 0 when the template picture came out empty, 1
// when a preparation ran out of memory and 2 when a reload did.
constexpr DWORD kPlaceMemory = 7;
constexpr DWORD kPlaceChanged = 8;

// Holds the host's theme lock until the end of the enclosing block. The bare braces in the methods
// below end that block early, so that file access, thread waits and error callbacks run without
// the lock.
class ThemeLock {
 public:
  explicit ThemeLock(IThemeHost& host) : m_host(host) { m_host.EnterThemeLock(); }
  ~ThemeLock() { m_host.LeaveThemeLock(); }
  // A copy would leave the lock a second time for a single enter.
  ThemeLock(const ThemeLock&) = delete;
  ThemeLock& operator=(const ThemeLock&) = delete;

 private:
  IThemeHost& m_host;
};

// Guards the divisions by the preview size. A zero or negative side means that no scale can be
// worked out yet.
bool ValidPreview(const SIZE& size) {
  return size.cx > 0 && size.cy > 0;
}

// The right and bottom edges are exclusive, so {80, 0, 160, 60} is 80 wide and 60 high.
LONG RectWidth(const RECT& rc) {
  return rc.right - rc.left;
}
LONG RectHeight(const RECT& rc) {
  return rc.bottom - rc.top;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Works on its own copy, so the caller's folder string keeps its form.
CWString WithBackslash(CWString strFolder) {
  AddTrailingBackslash(strFolder);
  return strFolder;
}

// The scales and size code of a photo area for a preview size; false when the area is not usable.
bool PhotoAreaScales(const RECT& rcPhoto, const SIZE& sizePreview, float* pfScaleX, float* pfScaleY,
                     int* pnSizeCode) {
  if (!ValidPreview(sizePreview)) return false;
  // Template pixels per preview pixel. A 640 x 480 photo area over a 240 x 180 preview gives 640 /
  // 240 = 2.667 and 480 / 180 = 2.667.
  const float fScaleX = static_cast<float>(RectWidth(rcPhoto)) / static_cast<float>(sizePreview.cx);
  const float fScaleY = static_cast<float>(RectHeight(rcPhoto)) / static_cast<float>(sizePreview.cy);
  // Exact comparison works here because equal ratios round to the same float. A 640 x 400 area
  // over 240 x 180 gives 2.667 against 2.222 and is refused, as the picture would be stretched.
  if (fScaleX != fScaleY) return false;
  const int nSizeCode = TemplateSizeCode(RectWidth(rcPhoto), RectHeight(rcPhoto));
  if (nSizeCode == 0) return false;
  // Outputs are written after the last check, so a refused area leaves the caller's values
  // untouched. Each pointer may be null when the value is not wanted.
  if (pfScaleX) *pfScaleX = fScaleX;
  if (pfScaleY) *pfScaleY = fScaleY;
  if (pnSizeCode) *pnSizeCode = nSizeCode;
  return true;
}

// Frame 0 through its palette into the 24-bit template picture, at the frame's place on the
// logical screen; the rest of the picture stays black.
void ExpandDecoration(const CImageFrame& frame0, CDibImage& dibTemplate) {
  const CDibImage& src = frame0.m_dibPicture;
  // Without pixels or a palette there is nothing to expand, and the template picture stays as it
  // was created.
  if (src.IsEmpty() || !src.Palette() || dibTemplate.IsEmpty()) return;
  const PALETTEENTRY* pEntries = src.Palette()->palPalEntry;
  const LONG nStep = src.BytesPerPixel();
  for (LONG y = 0; y < src.Height(); ++y) {
    const LONG ty = frame0.m_rcFrame.top + y;
    // A frame may hang over the edge of the logical screen. Its outside rows and columns are
    // skipped, since writing them would leave the picture's memory.
    if (ty < 0 || ty >= dibTemplate.Height()) continue;
    const BYTE* pSrc = src.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(src.Stride());
    BYTE* pDst = dibTemplate.Pixels() + static_cast<size_t>(ty) * static_cast<size_t>(dibTemplate.Stride());
    for (LONG x = 0; x < src.Width(); ++x) {
      const LONG tx = frame0.m_rcFrame.left + x;
      if (tx < 0 || tx >= dibTemplate.Width()) continue;
      // The pixel's first byte is its palette index.
      const PALETTEENTRY& pe = pEntries[pSrc[static_cast<size_t>(x * nStep)]];
      BYTE* pPixel = pDst + static_cast<size_t>(tx) * 3;
      // The template picture stores blue first. MakePreviewPicture, ComposeShot and
      // GetFinishedPicture rely on this order.
      pPixel[0] = pe.peBlue;
      pPixel[1] = pe.peGreen;
      pPixel[2] = pe.peRed;
    }
  }
}

// The photo area of the template picture as 5-6-5, scaled to the preview size. Raises 46040 when
// the scaler refuses the sizes.
bool MakePreviewPicture(const CDibImage& dibTemplate, const RECT& rcPhoto, const SIZE& sizePreview,
                        std::vector<WORD>& awPreview) {
  const LONG nWidth = RectWidth(rcPhoto);
  const LONG nHeight = RectHeight(rcPhoto);
  // The photo area is first cut out into tightly packed rows, because the scaler is given only a
  // width and a height, no stride. The area must lie inside the template picture; no bound is
  // checked here.
  std::vector<WORD> awPhoto(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight));
  for (LONG y = 0; y < nHeight; ++y) {
    const BYTE* pRow = dibTemplate.Pixels() + static_cast<size_t>(rcPhoto.top + y) * dibTemplate.Stride();
    WORD* pOut = awPhoto.data() + static_cast<size_t>(y) * static_cast<size_t>(nWidth);
    for (LONG x = 0; x < nWidth; ++x) {
      const BYTE* pPixel = pRow + static_cast<size_t>(rcPhoto.left + x) * 3;
      // Keeps the top 5, 6 and 5 bits. Red 200, green 100, blue 50 become 25, 25 and 6, packed as
      // 0xCB26.
      pOut[x] = static_cast<WORD>(((pPixel[2] >> 3) << 11) | ((pPixel[1] >> 2) << 5) | (pPixel[0] >> 3));
    }
  }
  // Sized before the call because the scaler writes into memory it is handed.
  awPreview.assign(static_cast<size_t>(sizePreview.cx) * static_cast<size_t>(sizePreview.cy), 0);
  if (gScaleRGB565Frame(awPhoto.data(), awPreview.data(), nWidth, nHeight, sizePreview.cx, sizePreview.cy) !=
      0) {
    RaiseErrorCode(IDS_ERR_NO_MEMORY, THEME_MODULE, kPlaceScalePreview, static_cast<DWORD>(nWidth),
                   static_cast<DWORD>(nHeight));
    return false;
  }
  return true;
}

// A frame's pixel values, rows packed.
std::vector<BYTE> PackedPixels(const CDibImage& picture) {
  // The mask is the raw pixel value, not the palette colour it stands for: 0 shows the camera, 255
  // keeps the template, and values between mix the two.
  std::vector<BYTE> aMask(static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height()));
  const LONG nStep = picture.BytesPerPixel();
  for (LONG y = 0; y < picture.Height(); ++y) {
    // Picture rows are a stride apart and may be padded, while mask rows are exactly one width
    // apart. ComposeShot and BlendMask step through the mask by width.
    const BYTE* pRow = picture.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(picture.Stride());
    BYTE* pOut = aMask.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.Width());
    for (LONG x = 0; x < picture.Width(); ++x) pOut[x] = pRow[static_cast<size_t>(x * nStep)];
  }
  return aMask;
}

// The capture mask sampled down (or up) to the preview rectangle's size. The sampled position is
// kept inside the capture mask: rounding of the scales must not read past it.
std::vector<BYTE> SampleMask(const std::vector<BYTE>& aCapture, LONG nWidth, LONG nHeight,
                             const RECT& rcPreview, float fScaleX, float fScaleY) {
  // A rectangle whose edges are reversed counts as empty; a negative width cast to size_t would
  // ask for an enormous buffer.
  const LONG nPreviewWidth = std::max<LONG>(RectWidth(rcPreview), 0);
  const LONG nPreviewHeight = std::max<LONG>(RectHeight(rcPreview), 0);
  std::vector<BYTE> aMask(static_cast<size_t>(nPreviewWidth) * static_cast<size_t>(nPreviewHeight));
  if (nWidth <= 0 || nHeight <= 0) return aMask;
  for (LONG y = 0; y < nPreviewHeight; ++y) {
    // Nearest sample, rounded down. With a scale of 2.667, preview row 179 reads capture row 477
    // of 480.
    const LONG sy = std::clamp<LONG>(static_cast<LONG>(static_cast<float>(y) * fScaleY), 0, nHeight - 1);
    for (LONG x = 0; x < nPreviewWidth; ++x) {
      const LONG sx = std::clamp<LONG>(static_cast<LONG>(static_cast<float>(x) * fScaleX), 0, nWidth - 1);
      aMask[static_cast<size_t>(y) * static_cast<size_t>(nPreviewWidth) + static_cast<size_t>(x)] =
          aCapture[static_cast<size_t>(sy) * static_cast<size_t>(nWidth) + static_cast<size_t>(sx)];
    }
  }
  return aMask;
}

// CheckTemplate for a given preview size.
bool CheckTemplateFile(LPCWSTR pszPath, const SIZE& sizePreview, float* pfScaleX, float* pfScaleY,
                       int* pnSizeCode) {
  // Tested before the file is read, so that without a preview no time goes into decoding.
  if (!ValidPreview(sizePreview)) return false;
  std::vector<BYTE> bytes;
  if (!ReadTemplateFile(pszPath, bytes)) return false;
  TemplateGif gif;
  bool bDecoded = false;
  CErrorFrame frame;
  // A file that cannot be decoded is an ordinary "no" during a search. The error frame keeps its
  // raise from reaching the caller.
  if (!frame.Run([&] { bDecoded = DecodeTemplateGif(bytes, gif); }) || !bDecoded) return false;
  frame.End();
  if (!IsTemplateGeometry(gif)) return false;
  // Frame 1 is the photo area, and it alone decides the scales and the size code.
  return PhotoAreaScales(gif.FrameRect(1), sizePreview, pfScaleX, pfScaleY, pnSizeCode);
}

}  // namespace

// What a search works from, taken on the thread that starts it.
struct CThemeComposition::SearchInput {
  CWString strBuiltInName;
  CWString strTemplateFolder;
  CWString strSystemFolder;
  // The chosen name as it was when the search started; SearchFolder looks for it to set the
  // selection.
  CWString strFrameFile;
  DWORD dwThemeOption = 0;
  std::vector<CWString> aCards;
  // {0, 0} means no preview. File checks then fail, and the list holds just the built-in template.
  SIZE sizePreview = {0, 0};
};

// The template a preparation decodes.
struct CThemeComposition::Source {
  // When true, strPath is unused and the bytes come from the resource library.
  bool bBuiltIn = true;
  CWString strPath;
  // Scales of 0 mean that there was no valid preview size; BuildBuffers refuses to go on with
  // them.
  float fScaleX = 0;
  float fScaleY = 0;
  int nSizeCode = THEME_SIZE_CODE_640x480;
};

// Everything a preparation makes, moved into the composition in one step.
struct CThemeComposition::Buffers {
  float fScaleX = 0;
  float fScaleY = 0;
  int nSizeCode = 0;
  LONG nTemplateWidth = 0;
  LONG nTemplateHeight = 0;
  LONG nFrameCount = 0;
  // Photo area in template pixels, taken from frame 1.
  RECT rcPhoto = {0, 0, 0, 0};
  // The frame rectangles in template pixels, one for each frame of the file.
  std::vector<RECT> arcCapture;
  // The same rectangles in preview pixels, measured from the photo area's corner. They may reach
  // outside the preview.
  std::vector<RECT> arcPreview;
  // Indexed by frame number like the rectangles. Frames that are not windows have an empty entry.
  std::vector<std::vector<BYTE>> aCaptureMasks;
  std::vector<std::vector<BYTE>> aPreviewMasks;
  // 24-bit picture, blue first. It starts as the decoration and the shots are blended into it.
  CDibImage dibTemplate;
  // The photo area of dibTemplate at preview size in 5-6-5, the background of the live preview.
  std::vector<WORD> awPreview;
  SIZE sizePreview = {0, 0};
};

CThemeComposition::CThemeComposition(IThemeHost& host) : m_host(host) {}

CThemeComposition::~CThemeComposition() {
  // The search thread works through a raw pointer to this object, so it must have ended before any
  // member goes away.
  AbortTemplateSearch();
  FreeComposition();
}

// This name has two roles: it labels the built-in entry in the list, and as the host's frame file
// it means "use the resource, not a file".
CWString CThemeComposition::BuiltInName() {
  CWString strName;
  strName.LoadString(IDS_THEME_BUILTIN_NAME);
  return strName;
}

// ---- Template list ----

bool CThemeComposition::CheckTemplate(LPCWSTR pszPath, float* pfScaleX, float* pfScaleY,
                                      int* pnSizeCode) const {
  SIZE sizePreview;
  {
    // The lock covers just the size. Reading and decoding the file may take long and would
    // otherwise hold up the live preview, which needs the same lock.
    ThemeLock lock(m_host);
    sizePreview = m_host.PreviewSize();
  }
  return CheckTemplateFile(pszPath, sizePreview, pfScaleX, pfScaleY, pnSizeCode);
}

CThemeComposition::SearchInput CThemeComposition::TakeSearchInput() const {
  SearchInput input;
  input.strBuiltInName = BuiltInName();
  input.aCards = m_host.StorageCardNames();
  // The settings are read under one lock, so that folder, file name and preview size belong
  // together.
  ThemeLock lock(m_host);
  input.strTemplateFolder = m_host.TemplateFolder();
  input.strSystemFolder = m_host.SystemTemplateFolder();
  input.strFrameFile = m_host.FrameFile();
  input.dwThemeOption = m_host.ThemeOption();
  input.sizePreview = m_host.PreviewSize();
  return input;
}

bool CThemeComposition::SearchTemplates() {
  // Runs on the calling thread and returns when the list is complete; StartTemplateSearch does the
  // same work in the background.
  return RunSearch(TakeSearchInput());
}

bool CThemeComposition::RunSearch(const SearchInput& input) {
  {
    // Emptying the list and adding the built-in entry happen under one lock, so readers see either
    // the old list or a new one that starts with the built-in template.
    ThemeLock lock(m_host);
    m_aTemplates.clear();
    ThemeTemplate builtIn;
    builtIn.strFolder = input.strTemplateFolder;
    builtIn.strName = input.strBuiltInName;
    // No preview yet: the scales stay 0 and a preparation refuses to run.
    if (ValidPreview(input.sizePreview)) {
      builtIn.fScaleX = static_cast<float>(THEME_BUILTIN_WIDTH) / static_cast<float>(input.sizePreview.cx);
      builtIn.fScaleY = static_cast<float>(THEME_BUILTIN_HEIGHT) / static_cast<float>(input.sizePreview.cy);
    }
    builtIn.nSizeCode = THEME_SIZE_CODE_640x480;
    builtIn.bBuiltIn = true;
    m_aTemplates.push_back(builtIn);
    // Index 0 is the built-in template. SearchFolder moves the selection if it meets the chosen
    // file.
    m_nSelectedTemplate = 0;
  }
  bool bFound = SearchFolder(WithBackslash(input.strSystemFolder), input);
  if ((input.dwThemeOption & 1) != 0) {
    // The card's name goes in front of the system folder. Card "Storage Card" with "\My
    // Documents\Templates" gives "\Storage Card\My Documents\Templates\".
    CWString strFolder = input.strSystemFolder;
    if (strFolder.GetAt(0) != u'\\') strFolder = CWString(u"\\") + strFolder;
    for (const CWString& strCard : input.aCards) {
      if (m_bSearchStop.load()) break;
      if (SearchFolder(WithBackslash(CWString(u"\\") + strCard + strFolder), input)) bFound = true;
    }
  }
  // The setting is reset only when no usable file turned up at all. If others were found but not
  // the chosen one, the name stays and ChooseSource tests that file itself.
  if (!bFound) {
    ThemeLock lock(m_host);
    m_host.SetFrameFile(input.strBuiltInName);
  }
  return bFound;
}

bool CThemeComposition::SearchFolder(const CWString& strFolder, const SearchInput& input) {
  WIN32_FIND_DATAW findData = {};
  HANDLE hFind = FindFirstFileW(strFolder + u"*.gif", &findData);
  if (hFind == INVALID_HANDLE_VALUE) return false;
  bool bFound = false;
  do {
    // The stop request is looked at once per file, so an abort waits for at most the file being
    // checked. The break still reaches FindClose.
    if (m_bSearchStop.load()) break;
    if (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ThemeTemplate entry;
    entry.strFolder = strFolder;
    entry.strName = findData.cFileName;
    if (!CheckTemplateFile(strFolder + entry.strName, input.sizePreview, &entry.fScaleX, &entry.fScaleY,
                           &entry.nSizeCode)) {
      // In a do-while loop, continue jumps to the condition, so the search still advances to the
      // next file.
      continue;
    }
    bFound = true;
    // Taken per entry, after the slow check, and released before the next file is looked up. The
    // list can therefore be read while it grows.
    ThemeLock lock(m_host);
    m_aTemplates.push_back(entry);
    // Names are compared without case and without the folder. If two folders hold the same name,
    // the file found last is selected.
    if (entry.strName.CompareNoCase(input.strFrameFile) == 0) {
      m_nSelectedTemplate = static_cast<int>(m_aTemplates.size()) - 1;
    }
  } while (FindNextFileW(hFind, &findData));
  FindClose(hFind);
  return bFound;
}

DWORD CThemeComposition::SearchThreadProc(LPVOID pParameter) {
  auto* pThis = static_cast<CThemeComposition*>(pParameter);
  NKDbgPrintfW(u"Enter SearchTemplate Thread");
  try {
    pThis->RunSearch(*pThis->m_pSearchInput);
  } catch (const std::bad_alloc&) {
    // Nothing may leave a thread entry; the list keeps what was found so far.
    NKDbgPrintfW(u"SearchTemplate: out of memory");
  }
  // Set after the last change to the list; StartTemplateSearch reads it to tell a running search
  // from an ended one whose handle is still open.
  pThis->m_bSearchDone.store(1);
  NKDbgPrintfW(u"Leave SearchTemplate Thread");
  return 0;
}

bool CThemeComposition::StartTemplateSearch() {
  // A search that is still running is kept, together with the settings it started from; no second
  // one is queued.
  if (m_hSearchThread && m_bSearchDone.load() == 0) return true;
  // Joins an ended thread and closes its handle. This must come before the input is replaced,
  // because the thread reads that object directly.
  StopTemplateSearch();
  // Taken here, on the UI thread: the storage list and the settings belong to it.
  m_pSearchInput = std::make_unique<SearchInput>(TakeSearchInput());
  // Both flags are cleared before the thread exists. Clearing them later could wipe out the "done"
  // of a very short search.
  m_bSearchStop.store(0);
  m_bSearchDone.store(0);
  // Created suspended, so the handle is stored and the priority and name are set before the search
  // takes its first step.
  m_hSearchThread = CreateThread(nullptr, 0, SearchThreadProc, this, CREATE_SUSPENDED, nullptr);
  if (!m_hSearchThread) {
    m_bSearchDone.store(1);
    return false;
  }
  SetThreadPriority(m_hSearchThread, THREAD_PRIORITY_NORMAL);
  SetThreadDescription(m_hSearchThread, u"SearchTemplate");
  ResumeThread(m_hSearchThread);
  return true;
}

// Waits for the search to finish its full run; AbortTemplateSearch is the way to cut it short. The
// caller must not hold the theme lock: the search thread needs it for each entry, and both would
// wait for ever.
void CThemeComposition::StopTemplateSearch() {
  if (!m_hSearchThread) return;
  SetThreadPriority(m_hSearchThread, THREAD_PRIORITY_NORMAL);
  WaitForSingleObject(m_hSearchThread, INFINITE);
  CloseHandle(m_hSearchThread);
  m_hSearchThread = nullptr;
  // Cleared after the join, so an abort does not also stop the next search at its first file.
  m_bSearchStop.store(0);
}

void CThemeComposition::AbortTemplateSearch() {
  // The flag is set before waiting, so the thread leaves at its next check. Entries already found
  // stay in the list.
  if (m_hSearchThread) m_bSearchStop.store(1);
  StopTemplateSearch();
}

namespace {

// True when the path lies directly in the folder (without case) and names a ".gif" file.
bool InTemplateFolder(LPCWSTR pszPath, const CWString& strFolder) {
  if (!pszPath || !*pszPath) return false;
  // "a.GIF" in the template folder passes. A file in a subfolder fails below, because its
  // directory part is longer than the folder.
  if (GetExtension(pszPath).CompareNoCase(u"gif") != 0) return false;
  return GetDirectoryPart(pszPath, FALSE).CompareNoCase(WithBackslash(strFolder)) == 0;
}

}  // namespace

void CThemeComposition::AddTemplateFile(LPCWSTR pszPath) {
  CWString strFolder;
  {
    ThemeLock lock(m_host);
    strFolder = m_host.TemplateFolder();
  }
  if (!InTemplateFolder(pszPath, strFolder)) return;
  ThemeTemplate entry;
  if (!CheckTemplate(pszPath, &entry.fScaleX, &entry.fScaleY, &entry.nSizeCode)) return;
  entry.strFolder = GetDirectoryPart(pszPath, FALSE);
  entry.strName = GetFileNamePart(pszPath);
  // A running search may be about to list the same file. Waiting for it first lets the loop below
  // find that entry, and the wait comes before the lock because the search needs the lock too.
  StopTemplateSearch();
  ThemeLock lock(m_host);
  // A file written again over an existing one is one template, not two.
  for (ThemeTemplate& existing : m_aTemplates) {
    if (!existing.bBuiltIn && existing.strName.CompareNoCase(entry.strName) == 0 &&
        existing.strFolder.CompareNoCase(entry.strFolder) == 0) {
      // Replaced in place, so the index of each entry and the current selection stay valid while
      // the new scales and size code take effect.
      existing = entry;
      return;
    }
  }
  m_aTemplates.push_back(entry);
}

void CThemeComposition::RemoveTemplateFile(LPCWSTR pszPath) {
  CWString strFolder;
  {
    ThemeLock lock(m_host);
    strFolder = m_host.TemplateFolder();
  }
  if (!InTemplateFolder(pszPath, strFolder)) return;
  const CWString strName = GetFileNamePart(pszPath);
  const CWString strFileFolder = GetDirectoryPart(pszPath, FALSE);
  // The list must be complete before the entry is removed, or the search could add or shift
  // entries in between. As in AddTemplateFile, the lock is taken after the wait.
  StopTemplateSearch();
  ThemeLock lock(m_host);
  // Runs from the end down to index 1, so an erase does not disturb the indexes still to be
  // visited and entry 0 is never removed.
  for (size_t i = m_aTemplates.size(); i-- > 1;) {
    const ThemeTemplate& entry = m_aTemplates[i];
    if (entry.strName.CompareNoCase(strName) != 0 || entry.strFolder.CompareNoCase(strFileFolder) != 0)
      continue;
    const int nIndex = static_cast<int>(i);
    m_aTemplates.erase(m_aTemplates.begin() + static_cast<long>(i));
    // The selection follows its entry; the removed selection falls back to the built-in one.
    if (m_nSelectedTemplate == nIndex) {
      m_nSelectedTemplate = 0;
      // The setting must change with the selection, or the next preparation would look for the
      // removed file.
      m_host.SetFrameFile(BuiltInName());
    } else if (m_nSelectedTemplate > nIndex) {
      // Entries behind the erased one move up by one: with 4 selected, removing 2 makes the same
      // template number 3.
      --m_nSelectedTemplate;
    }
  }
}

std::vector<ThemeTemplate> CThemeComposition::Templates() const {
  ThemeLock lock(m_host);
  // Returns a copy, which the caller can walk through without the lock while a search adds
  // entries.
  return m_aTemplates;
}

int CThemeComposition::SelectedTemplate() const {
  ThemeLock lock(m_host);
  return m_nSelectedTemplate;
}

// Records the choice only. The buffers of the present composition stay in use until
// PrepareComposition runs.
bool CThemeComposition::SelectTemplate(int nIndex) {
  ThemeLock lock(m_host);
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_aTemplates.size()) return false;
  m_nSelectedTemplate = nIndex;
  const ThemeTemplate& entry = m_aTemplates[static_cast<size_t>(nIndex)];
  m_host.SetFrameFile(entry.strName);
  // The built-in template comes from the resource library, so choosing it leaves the user's folder
  // setting alone.
  if (!entry.bBuiltIn) m_host.SetTemplateFolder(entry.strFolder);
  return true;
}

// ---- Composition ----

void CThemeComposition::ChooseSource(Source& source) {
  // Tried in this order: the built-in name, the selected list entry if its name fits the setting,
  // then the named file in the template folder. Whatever fails ends with the built-in template,
  // which source describes from the start.
  const CWString strBuiltIn = BuiltInName();
  const SIZE sizePreview = m_host.PreviewSize();
  source = Source{};
  if (ValidPreview(sizePreview)) {
    source.fScaleX = static_cast<float>(THEME_BUILTIN_WIDTH) / static_cast<float>(sizePreview.cx);
    source.fScaleY = static_cast<float>(THEME_BUILTIN_HEIGHT) / static_cast<float>(sizePreview.cy);
  }
  // The mark counts for one preparation and is cleared even when the built-in template is chosen.
  const bool bFromOutside = m_bFrameFileFromOutside;
  m_bFrameFileFromOutside = false;
  CWString strFrameFile;
  CWString strFolder;
  {
    ThemeLock lock(m_host);
    strFrameFile = m_host.FrameFile();
    strFolder = m_host.TemplateFolder();
  }
  if (strFrameFile.CompareNoCase(strBuiltIn) == 0) return;
  // For a name set from outside the list is passed over, since the selected entry could be a file
  // of the same name in another folder.
  if (!bFromOutside) {
    ThemeLock lock(m_host);
    // The name is compared as well, because the setting may have changed since the entry was
    // selected. The index alone would bring up the old template.
    const bool bListed =
        m_nSelectedTemplate > 0 && static_cast<size_t>(m_nSelectedTemplate) < m_aTemplates.size() &&
        m_aTemplates[static_cast<size_t>(m_nSelectedTemplate)].strName.CompareNoCase(strFrameFile) == 0;
    if (bListed) {
      const ThemeTemplate& entry = m_aTemplates[static_cast<size_t>(m_nSelectedTemplate)];
      source.bBuiltIn = false;
      source.strPath = entry.strFolder + entry.strName;
      source.fScaleX = entry.fScaleX;
      source.fScaleY = entry.fScaleY;
      source.nSizeCode = entry.nSizeCode;
      m_host.SetTemplateFolder(entry.strFolder);
      return;
    }
  }
  // Set from outside, or not (yet) in the list, as before the first search has ended: the file
  // itself decides, so the user's choice is not lost to a list that is still being built.
  const CWString strPath = WithBackslash(strFolder) + strFrameFile;
  // A separate object, so that a failed check leaves source with the built-in template and its
  // scales.
  Source checked;
  checked.bBuiltIn = false;
  checked.strPath = strPath;
  if (CheckTemplate(strPath, &checked.fScaleX, &checked.fScaleY, &checked.nSizeCode)) {
    source = checked;
    return;
  }
  // The selected template is gone or no longer usable: the built-in one stands in.
  ThemeLock lock(m_host);
  // Written back so that the setting names the template really in use and the missing file is not
  // tried again next time.
  m_host.SetFrameFile(strBuiltIn);
}

bool CThemeComposition::LoadSourceBytes(const Source& source, std::vector<BYTE>& bytes) const {
  if (!source.bBuiltIn) {
    if (!ReadTemplateFile(source.strPath, bytes)) {
      RaiseErrorCode(IDS_ERR_FILE, THEME_MODULE, kPlaceReadFile, GetLastError(), 0);
      return false;
    }
    return true;
  }
  HMODULE hModule = m_host.ResourceLibrary();
  HRSRC hResInfo = FindResourceW(hModule, MAKEINTRESOURCEW(static_cast<UINT>(THEME_BUILTIN_RESOURCE)),
                                 THEME_RESOURCE_TYPE);
  HGLOBAL hData = hResInfo ? LoadResource(hModule, hResInfo) : nullptr;
  const DWORD dwSize = hResInfo ? SizeofResource(hModule, hResInfo) : 0;
  const BYTE* pData = hData ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
  // Each step above passes on a missing handle as null or 0, so this one test covers a missing,
  // unloadable and empty resource.
  if (!pData || dwSize == 0) {
    RaiseErrorCode(IDS_THEME_NO_BUILTIN, THEME_MODULE, kPlaceNoResource, GetLastError(), 0);
    return false;
  }
  // Copied so that built-in and file templates go through the same decoder from the same kind of
  // buffer.
  bytes.assign(pData, pData + dwSize);
  return true;
}

bool CThemeComposition::DecodeSource(const Source& source, TemplateGif& gif) const {
  std::vector<BYTE> bytes;
  if (!LoadSourceBytes(source, bytes) || !DecodeTemplateGif(bytes, gif)) return false;
  // Later steps use frame 1 and the frame rectangles without testing them again, so a bad layout
  // has to stop here.
  if (!IsTemplateGeometry(gif)) {
    RaiseErrorCode(IDS_ERR_BAD_IMAGE, THEME_MODULE, kPlaceBadGeometry, static_cast<DWORD>(gif.FrameCount()),
                   0);
    return false;
  }
  return true;
}

bool CThemeComposition::BuildBuffers(const Source& source, Buffers& buffers) const {
  // Read once and kept with the buffers. Rectangles, masks and preview picture must all be made
  // for one size, even if the host's answer changes meanwhile.
  buffers.sizePreview = m_host.PreviewSize();
  if (!ValidPreview(buffers.sizePreview)) {
    RaiseErrorCode(IDS_ERR_WRONG_STATE, THEME_MODULE, kPlaceNoPreview, 0, 0);
    return false;
  }
  TemplateGif gif;
  if (!DecodeSource(source, gif)) return false;
  buffers.fScaleX = source.fScaleX;
  buffers.fScaleY = source.fScaleY;
  buffers.nSizeCode = source.nSizeCode;
  if (!source.bBuiltIn) {
    // The file may have changed since it was listed: its own photo area decides.
    if (!PhotoAreaScales(gif.FrameRect(1), buffers.sizePreview, &buffers.fScaleX, &buffers.fScaleY,
                         &buffers.nSizeCode)) {
      RaiseErrorCode(IDS_ERR_BAD_IMAGE, THEME_MODULE, kPlaceScales,
                     static_cast<DWORD>(RectWidth(gif.FrameRect(1))),
                     static_cast<DWORD>(RectHeight(gif.FrameRect(1))));
      return false;
    }
  }
  // Written as a negated comparison so that it refuses a NaN as well as 0. It stops a built-in
  // source chosen while there was no preview, before the divisions below.
  if (!(buffers.fScaleX > 0) || !(buffers.fScaleY > 0)) {
    // The 1 tells this raise from the one at the top, which passes 0.
    RaiseErrorCode(IDS_ERR_WRONG_STATE, THEME_MODULE, kPlaceNoPreview, 1, 0);
    return false;
  }

  buffers.nTemplateWidth = gif.Width();
  buffers.nTemplateHeight = gif.Height();
  buffers.nFrameCount = gif.FrameCount();
  buffers.rcPhoto = gif.FrameRect(1);
  // The preview shows the photo area only, so its corner becomes the origin. With the area at (0,
  // 0) and a scale of 2, the window {80, 0, 160, 60} becomes {40, 0, 80, 30}.
  const LONG nOffsetX = buffers.rcPhoto.left;
  const LONG nOffsetY = buffers.rcPhoto.top;

  for (LONG i = 0; i < buffers.nFrameCount; ++i) {
    const RECT& rc = gif.FrameRect(i);
    NKDbgPrintfW(u"    Memory for capture Rect. %d", i);
    buffers.arcCapture.push_back(rc);
    NKDbgPrintfW(u"    Memory for preview Rect. %d", i);
    buffers.arcPreview.push_back(
        RECT{static_cast<LONG>(static_cast<float>(rc.left - nOffsetX) / buffers.fScaleX),
             static_cast<LONG>(static_cast<float>(rc.top - nOffsetY) / buffers.fScaleY),
             static_cast<LONG>(static_cast<float>(rc.right - nOffsetX) / buffers.fScaleX),
             static_cast<LONG>(static_cast<float>(rc.bottom - nOffsetY) / buffers.fScaleY)});
  }

  NKDbgPrintfW(u"    Memory for capture frame buffer W=%d, H=%d", buffers.nTemplateWidth,
               buffers.nTemplateHeight);
  if (!buffers.dibTemplate.Create(buffers.nTemplateWidth, buffers.nTemplateHeight, 3, FALSE)) return false;
  if (buffers.dibTemplate.IsEmpty()) {
    RaiseErrorCode(IDS_ERR_NO_MEMORY, THEME_MODULE, kPlaceMemory, 0, 0);
    return false;
  }
  // Must come before the preview picture is made, as that is cut from this one.
  ExpandDecoration(*gif.frames[0], buffers.dibTemplate);

  NKDbgPrintfW(u"    Memory for preview frame buffer W=%d, H=%d", buffers.sizePreview.cx,
               buffers.sizePreview.cy);
  if (!MakePreviewPicture(buffers.dibTemplate, buffers.rcPhoto, buffers.sizePreview, buffers.awPreview))
    return false;

  // One slot per frame, so the shot number serves as the index. Slots left empty are passed over
  // by ComposePreview.
  buffers.aCaptureMasks.resize(static_cast<size_t>(buffers.nFrameCount));
  buffers.aPreviewMasks.resize(static_cast<size_t>(buffers.nFrameCount));
  // Frame 0 is the decoration; frame 1 is a mask only when it is the one window.
  for (LONG i = buffers.nFrameCount > 2 ? 2 : 1; i < buffers.nFrameCount; ++i) {
    const CDibImage& picture = gif.frames[static_cast<size_t>(i)]->m_dibPicture;
    NKDbgPrintfW(u"    Memory for capture Mask: %d", i);
    // The preview mask below is sampled from this one, so it has to be filled first.
    buffers.aCaptureMasks[static_cast<size_t>(i)] = PackedPixels(picture);
    NKDbgPrintfW(u"    Memory for preview Mask: %d", i);
    buffers.aPreviewMasks[static_cast<size_t>(i)] =
        SampleMask(buffers.aCaptureMasks[static_cast<size_t>(i)], picture.Width(), picture.Height(),
                   buffers.arcPreview[static_cast<size_t>(i)], buffers.fScaleX, buffers.fScaleY);
  }
  return true;
}

void CThemeComposition::TakeBuffers(Buffers& buffers) {
  // The whole set changes under one lock. A preview blend sees either no composition or a complete
  // one, never new rectangles with old masks.
  ThemeLock lock(m_host);
  m_fScaleX = buffers.fScaleX;
  m_fScaleY = buffers.fScaleY;
  m_nSizeCode = buffers.nSizeCode;
  m_nTemplateWidth = buffers.nTemplateWidth;
  m_nTemplateHeight = buffers.nTemplateHeight;
  m_nFrameCount = buffers.nFrameCount;
  m_rcPhoto = buffers.rcPhoto;
  m_ptPhotoOffset = POINT{buffers.rcPhoto.left, buffers.rcPhoto.top};
  m_arcCapture = std::move(buffers.arcCapture);
  m_arcPreview = std::move(buffers.arcPreview);
  m_aCaptureMasks = std::move(buffers.aCaptureMasks);
  m_aPreviewMasks = std::move(buffers.aPreviewMasks);
  m_dibTemplate.TakeFrom(buffers.dibTemplate);
  m_awPreview = std::move(buffers.awPreview);
  m_sizePreview = buffers.sizePreview;
  // Two frames start at shot 1, three or more at shot 2, matching the frames that were given masks
  // in BuildBuffers.
  m_nFirstShot = m_nFrameCount < 3 ? 1 : 2;
  m_nCurrentShot = m_nFirstShot;
  // Set last, since ComposePreview, ComposeShot and GetFinishedPicture take it as the sign that
  // everything else is in place.
  m_bCompositionReady.store(true);
}

// Frees the buffers first, then falls back to the built-in name, then reports. The report comes
// after the lock is released, so the host's handler does not run under it.
void CThemeComposition::Fail(UINT nMessageId, const CWString& strErrorText) {
  FreeComposition();
  {
    ThemeLock lock(m_host);
    m_host.SetFrameFile(BuiltInName());
  }
  m_host.OnCompositionError(nMessageId, strErrorText);
}

bool CThemeComposition::PrepareComposition() {
  Source source;
  ChooseSource(source);
  // Old buffers go before new ones are built, so two sets are not in memory together. A failed
  // preparation therefore leaves no composition, not the previous one.
  if (m_bCompositionReady.load() || !m_dibTemplate.IsEmpty() || !m_awPreview.empty()) FreeComposition();

  m_host.SetWaitCursor(true);
  Buffers buffers;
  bool bBuilt = false;
  CErrorFrame frame;
  const bool bRan = frame.Run([&] {
    try {
      // Running out of memory is turned into a raised error inside the frame, so it ends in the
      // same failure path as a bad template.
      bBuilt = BuildBuffers(source, buffers);
    } catch (const std::bad_alloc&) {
      RaiseErrorCode(IDS_ERR_NO_MEMORY, THEME_MODULE, kPlaceMemory, 1, 0);
    }
  });
  // Placed before the result is looked at, so the wait cursor is taken back on success and on
  // failure.
  m_host.SetWaitCursor(false);
  if (!bRan || !bBuilt) {
    // The text is copied out before the frame is ended.
    const CWString strError = frame.Error() ? frame.Error()->GetErrorText() : CWString();
    frame.End();
    Fail(IDS_THEME_UNUSABLE, strError);
    return false;
  }
  // Remembered for ReloadTemplatePicture, which decodes the same template even if the user has
  // selected another one since.
  m_bSourceBuiltIn = source.bBuiltIn;
  m_strSourcePath = source.strPath;
  TakeBuffers(buffers);
  return true;
}

// Brings back the bare decoration after shots were blended in. The shot counter is not touched;
// ResetShots does that.
bool CThemeComposition::ReloadTemplatePicture() {
  if (m_dibTemplate.IsEmpty() || m_awPreview.empty()) return false;
  Source source;
  source.bBuiltIn = m_bSourceBuiltIn;
  source.strPath = m_strSourcePath;
  // Both pictures are built in locals without the lock, so the live preview goes on with the old
  // ones until the exchange at the end.
  CDibImage dibTemplate;
  std::vector<WORD> awPreview;
  CErrorFrame frame;
  const bool bRan = frame.Run([&] {
    try {
      TemplateGif gif;
      if (!DecodeSource(source, gif)) return;
      // Rectangles and masks are kept, so the new pictures must have the geometry they were made for.
      if (gif.Width() != m_nTemplateWidth || gif.Height() != m_nTemplateHeight ||
          gif.FrameCount() != m_nFrameCount || !SameRect(gif.FrameRect(1), m_rcPhoto)) {
        RaiseErrorCode(IDS_ERR_BAD_IMAGE, THEME_MODULE, kPlaceChanged, static_cast<DWORD>(gif.Width()),
                       static_cast<DWORD>(gif.Height()));
        return;
      }
      if (!dibTemplate.Create(m_nTemplateWidth, m_nTemplateHeight, 3, FALSE)) return;
      ExpandDecoration(*gif.frames[0], dibTemplate);
      MakePreviewPicture(dibTemplate, m_rcPhoto, m_sizePreview, awPreview);
    } catch (const std::bad_alloc&) {
      RaiseErrorCode(IDS_ERR_NO_MEMORY, THEME_MODULE, kPlaceMemory, 2, 0);
    }
  });
  // A failure here gives up the whole composition, since the old picture still holds the earlier
  // shots.
  if (!bRan || dibTemplate.IsEmpty() || awPreview.size() != m_awPreview.size()) {
    const CWString strError = frame.Error() ? frame.Error()->GetErrorText() : CWString();
    frame.End();
    Fail(IDS_THEME_UNUSABLE, strError);
    return false;
  }
  ThemeLock lock(m_host);
  m_dibTemplate.TakeFrom(dibTemplate);
  m_awPreview = std::move(awPreview);
  return true;
}

void CThemeComposition::FreeComposition() {
  // Waits for a preview blend in progress, which holds the same lock while it reads these buffers.
  ThemeLock lock(m_host);
  m_bCompositionReady.store(false);
  m_arcCapture.clear();
  m_arcPreview.clear();
  m_aCaptureMasks.clear();
  m_aPreviewMasks.clear();
  m_dibTemplate.Release();
  m_awPreview.clear();
  m_sizePreview = SIZE{0, 0};
  m_nFrameCount = 0;
  m_nTemplateWidth = 0;
  m_nTemplateHeight = 0;
  m_nCurrentShot = 0;
  m_nFirstShot = 0;
}

bool CThemeComposition::ComposePreview(const WORD* pCamera, WORD* pOutput, const SIZE& sizeBuffers,
                                       bool bCurrentOnly) {
  if (!pCamera || !pOutput) return false;
  // Held for the whole blend, so the masks and the picture cannot be freed or replaced halfway.
  // Buffers of another size are refused because the copy below writes a full preview.
  ThemeLock lock(m_host);
  if (!m_bCompositionReady.load() || sizeBuffers.cx != m_sizePreview.cx ||
      sizeBuffers.cy != m_sizePreview.cy) {
    return false;
  }
  // Finished shots are already part of this picture, so only the windows still to come need
  // blending.
  std::copy(m_awPreview.begin(), m_awPreview.end(), pOutput);
  // With five frames and shot 2 current, bCurrentOnly blends window 2 alone; otherwise 2, 3 and 4.
  // After the last shot the counter is 5 and the loop does not run.
  const LONG nLast = bCurrentOnly ? std::min(m_nCurrentShot + 1, m_nFrameCount) : m_nFrameCount;
  for (LONG i = m_nCurrentShot; i < nLast; ++i) {
    const std::vector<BYTE>& aMask = m_aPreviewMasks[static_cast<size_t>(i)];
    if (aMask.empty()) continue;
    // The template side is read from the stored picture, not from pOutput. Where windows overlap,
    // the later one replaces the result of the earlier.
    BlendMask(pCamera, m_awPreview.data(), pOutput, m_sizePreview.cx, m_sizePreview.cy, aMask.data(),
              m_arcPreview[static_cast<size_t>(i)]);
  }
  return true;
}

// Blends one camera frame into the current window of the template picture, then moves on to the
// next window. An error return leaves the counter where it was, so the same shot can be taken
// again.
DWORD CThemeComposition::ComposeShot(const YUV420Planes& frame, bool* pbFinished) {
  if (pbFinished) *pbFinished = false;
  // The chroma rows are half as wide as the luma rows, which is why an odd width is refused. The
  // range test on the counter also turns away a call after the last shot.
  if (!m_bCompositionReady.load() || TemplateSizeCode(RectWidth(m_rcPhoto), RectHeight(m_rcPhoto)) == 0 ||
      m_nSizeCode == 0 || m_nCurrentShot < 1 || m_nCurrentShot >= m_nFrameCount || !frame.pY || !frame.pU ||
      !frame.pV || frame.wWidth < 2 || frame.wHeight < 2 || (frame.wWidth % 2) != 0) {
    return IDS_ERR_WRONG_STATE;
  }
  const size_t nShot = static_cast<size_t>(m_nCurrentShot);
  const std::vector<BYTE>& aMask = m_aCaptureMasks[nShot];
  const RECT rcWindow = m_arcCapture[nShot];
  const LONG nWindowWidth = RectWidth(rcWindow);
  const LONG nWindowHeight = RectHeight(rcWindow);
  // The loop below indexes the mask by window row and column, so its size must match the window
  // exactly.
  if (aMask.size() != static_cast<size_t>(nWindowWidth) * static_cast<size_t>(nWindowHeight)) {
    return IDS_ERR_WRONG_STATE;
  }

  const LONG nCameraWidth = frame.wWidth;
  const LONG nCameraHeight = frame.wHeight;
  const LONG px = m_ptPhotoOffset.x;
  const LONG py = m_ptPhotoOffset.y;
  const SIZE sizeOsd = m_host.OsdSize();
  const bool bPhotoAtOrigin = px == 0 && py == 0;
  const bool bOsdSized = m_nTemplateWidth == sizeOsd.cx && m_nTemplateHeight == sizeOsd.cy;
  // Where window column i comes from in the camera row, and where window pixel (i, r) goes.
  LONG nCameraColumn0 = rcWindow.left;
  // With the photo area away from the corner, camera columns count from its left edge: window left
  // 50 and area left 20 start at camera column 30.
  if (!bPhotoAtOrigin)
    nCameraColumn0 = rcWindow.left - px;
  else if (bOsdSized && nCameraWidth < m_nTemplateWidth)
    nCameraColumn0 = 0;
  LONG nTargetX0 = rcWindow.left;
  LONG nTargetY0 = rcWindow.top;
  if (!bPhotoAtOrigin && bOsdSized &&
      (nWindowWidth < m_nTemplateWidth || nWindowHeight < m_nTemplateHeight)) {
    nTargetX0 = rcWindow.left - px;
    nTargetY0 = rcWindow.top - py;
  }

  // One row of RGB, used again for each window row, so the full camera frame is never held
  // converted.
  std::vector<BYTE> abRow(static_cast<size_t>(nCameraWidth) * 3);
  const size_t nChromaWidth = static_cast<size_t>(nCameraWidth / 2);
  for (LONG r = 0; r < nWindowHeight; ++r) {
    const LONG nCameraRow = rcWindow.top + r;
    const LONG ty = nTargetY0 + r;
    // Rows the camera frame does not cover keep the decoration. A 40 x 30 frame fills the window
    // up to pixel (39, 29) and no further.
    if (nCameraRow < 0 || nCameraRow >= nCameraHeight || ty < 0 || ty >= m_nTemplateHeight) continue;
    // Two luma rows share one chroma row: camera rows 6 and 7 both use chroma row 3.
    const size_t nChromaRow = static_cast<size_t>(nCameraRow / 2) * nChromaWidth;
    if (gColorConv_YUVtoRGB(frame.pY + static_cast<size_t>(nCameraRow) * static_cast<size_t>(nCameraWidth),
                            frame.pU + nChromaRow, frame.pV + nChromaRow, abRow.data(), nCameraWidth) != 0) {
      return IDS_ERR_WRONG_STATE;
    }
    BYTE* pTemplateRow =
        m_dibTemplate.Pixels() + static_cast<size_t>(ty) * static_cast<size_t>(m_dibTemplate.Stride());
    const BYTE* pMaskRow = aMask.data() + static_cast<size_t>(r) * static_cast<size_t>(nWindowWidth);
    for (LONG i = 0; i < nWindowWidth; ++i) {
      const LONG cx = nCameraColumn0 + i;
      const LONG tx = nTargetX0 + i;
      if (cx < 0 || cx >= nCameraWidth || tx < 0 || tx >= m_nTemplateWidth) continue;
      const unsigned m = pMaskRow[i];
      // Full mask: the template pixel stays as it is, including what an earlier shot put there.
      if (m == 255) continue;
      const BYTE* pRgb = abRow.data() + static_cast<size_t>(cx) * 3;
      BYTE* pPixel = pTemplateRow + static_cast<size_t>(tx) * 3;
      // The converted row is red first; the template is blue first.
      const BYTE abCamera[3] = {pRgb[2], pRgb[1], pRgb[0]};
      for (int c = 0; c < 3; ++c) {
        // Rounded down. Template 200 and camera 50 at mask 128 give (200 x 128 + 50 x 127) / 255 =
        // 125.
        pPixel[c] = m == 0 ? abCamera[c] : static_cast<BYTE>((pPixel[c] * m + abCamera[c] * (255 - m)) / 255);
      }
    }
  }

  // The new preview picture goes in before the counter moves. The other way round, the live
  // preview could briefly show the decoration in the window just filled.
  UpdatePreviewPicture();
  ThemeLock lock(m_host);
  ++m_nCurrentShot;
  // Five frames use shots 2, 3 and 4; after the third the counter is 5 and the picture is
  // finished.
  if (pbFinished) *pbFinished = m_nCurrentShot >= m_nFrameCount;
  return 0;
}

// Makes the preview picture again from the template picture, with the current shot blended in. If
// that raises an error, the old picture stays and the shot still counts.
void CThemeComposition::UpdatePreviewPicture() {
  std::vector<WORD> awPreview;
  CErrorFrame frame;
  const bool bMade =
      frame.Run([&] { MakePreviewPicture(m_dibTemplate, m_rcPhoto, m_sizePreview, awPreview); });
  if (!bMade || awPreview.size() != m_awPreview.size()) return;
  // The scaling above runs without the lock; only the exchange needs it.
  ThemeLock lock(m_host);
  m_awPreview = std::move(awPreview);
}

void CThemeComposition::ResetShots() {
  ThemeLock lock(m_host);
  // Moves the counter only. Earlier shots stay in the picture until ReloadTemplatePicture is
  // called.
  m_nCurrentShot = m_nFirstShot;
}

bool CThemeComposition::GetFinishedPicture(std::vector<BYTE>& rgb, LONG* pnWidth, LONG* pnHeight) const {
  // Needs a prepared composition but does not ask whether all shots are taken; between shots the
  // windows still open show the decoration.
  if (!m_bCompositionReady.load() || m_dibTemplate.IsEmpty()) return false;
  const LONG nWidth = m_dibTemplate.Width();
  const LONG nHeight = m_dibTemplate.Height();
  // Output rows are packed, with no padding between them, whatever the stride of the source
  // picture.
  rgb.resize(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3);
  for (LONG y = 0; y < nHeight; ++y) {
    const BYTE* pRow =
        m_dibTemplate.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(m_dibTemplate.Stride());
    BYTE* pOut = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(nWidth) * 3;
    for (LONG x = 0; x < nWidth; ++x) {
      // Turns the stored blue-first order into red, green, blue.
      pOut[3 * x] = pRow[3 * x + 2];
      pOut[3 * x + 1] = pRow[3 * x + 1];
      pOut[3 * x + 2] = pRow[3 * x];
    }
  }
  if (pnWidth) *pnWidth = nWidth;
  if (pnHeight) *pnHeight = nHeight;
  return true;
}

// Error objects, the per-thread frame chains, raising and the error box.
#include "base/error.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/string_ids.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/winuser.h"

namespace {

// Carries an error from the point of failure to the handler of a protected region. Each thread has
// a chain of CErrorFrame objects whose head sits in one TLS slot; Run links a frame in, RaiseError
// picks a frame from that chain, stores the error in it and throws ErrorFrameUnwind, and the Run
// of that frame catches it. A frame's m_pError doubles as its state: null while the body runs, set
// while the handler runs. The string lookups and the error box rely on the handles and caption
// that InitErrorReporting stores.
constexpr int kCaptionChars = 260;      // the caption: 259 characters and the terminator
constexpr int kFormatLoadChars = 1024;  // an error's format string: at most 1023 characters
constexpr int kBoxLoadChars = 256;      // each text of an error box: at most 255 characters
constexpr int kBoxMessageChars = 1023;  // the whole message of an error box
constexpr int kBoxErrorTextChars = 256;

// Written once at start-up, before other threads run.
HINSTANCE s_hModule = nullptr;
HINSTANCE s_hResource = nullptr;
WCHAR s_szCaption[kCaptionChars] = {};

// The TLS slot holding each thread's innermost frame; allocated once.
std::mutex s_slotMutex;  // guards allocation and release of the slot
std::atomic<DWORD> s_dwFrameSlot{TLS_OUT_OF_INDEXES};

// The slot is checked first without the lock, as this runs on each access to the chain; the
// acquire load pairs with the release store below. A failed TlsAlloc leaves the marker in place,
// so the next call tries again.
DWORD FrameSlot() noexcept {
  DWORD dwSlot = s_dwFrameSlot.load(std::memory_order_acquire);
  if (dwSlot != TLS_OUT_OF_INDEXES) return dwSlot;
  std::lock_guard lock(s_slotMutex);
  // Another thread may have allocated the slot between the first test and the lock; without this
  // second look two slots could exist, and frames stored under one would not be found under the
  // other.
  dwSlot = s_dwFrameSlot.load(std::memory_order_relaxed);
  if (dwSlot == TLS_OUT_OF_INDEXES) {
    dwSlot = TlsAlloc();
    if (dwSlot == TLS_OUT_OF_INDEXES) {
      NKDbgPrintfW(u"[Camera] : TlsAlloc for error frames failed : %lu", GetLastError());
    } else {
      s_dwFrameSlot.store(dwSlot, std::memory_order_release);
    }
  }
  return dwSlot;
}

CErrorFrame* CurrentFrame() noexcept {
  DWORD dwSlot = FrameSlot();
  return dwSlot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<CErrorFrame*>(TlsGetValue(dwSlot));
}

void SetCurrentFrame(CErrorFrame* pFrame) noexcept {
  DWORD dwSlot = FrameSlot();
  if (dwSlot != TLS_OUT_OF_INDEXES) TlsSetValue(dwSlot, pFrame);
}

// String nID cut to nChars - 1 characters; empty when it does not exist.
CWString LoadLimited(UINT nID, int nChars) {
  CWString str;
  LPWSTR pch = str.GetBuffer(nChars - 1);
  int nLoaded = LoadStringW(s_hResource, nID, pch, nChars);
  str.ReleaseBuffer(std::clamp(nLoaded, 0, nChars - 1));
  return str;
}

// nRoom counts the terminator and must be at least 1: room 5 and length 9 copy 4 characters and a
// 0. A negative length copies nothing.
void CopyCut(WCHAR* pszTo, int nRoom, const WCHAR* pchFrom, int nLength) noexcept {
  int n = std::clamp(nLength, 0, nRoom - 1);
  std::copy_n(pchFrom, n, pszTo);
  pszTo[n] = 0;
}

int TextLength(const WCHAR* psz) noexcept {
  int n = 0;
  while (psz[n]) ++n;
  return n;
}

}  // namespace

// ---- Error objects ----

CErrorObject::CErrorObject() noexcept = default;

CErrorObject::CErrorObject(DWORD dwMessageId, DWORD dwDetail1, DWORD dwDetail2, DWORD dwDetail3,
                           DWORD dwDetail4, BOOL bFormatNow, va_list args)
    : m_bAutoDelete(TRUE) {
  Fill(dwMessageId, dwDetail1, dwDetail2, dwDetail3, dwDetail4, bFormatNow, args);
}

CErrorObject::~CErrorObject() = default;

std::unique_ptr<CErrorObject> CErrorObject::Create(DWORD dwMessageId, DWORD dwDetail1, DWORD dwDetail2,
                                                   DWORD dwDetail3, DWORD dwDetail4, BOOL bFormatNow, ...) {
  va_list args;
  va_start(args, bFormatNow);
  std::unique_ptr<CErrorObject> pError(
      new CErrorObject(dwMessageId, dwDetail1, dwDetail2, dwDetail3, dwDetail4, bFormatNow, args));
  va_end(args);
  return pError;
}

bool CErrorObject::HasDetails() const noexcept {
  return std::any_of(std::begin(m_adwDetail), std::end(m_adwDetail), [](DWORD dw) { return dw != 0; });
}

void CErrorObject::AppendDetails() {
  CWString strDetails;
  strDetails.Format(u"%s%lu:%lu:%lu:%lu", ERROR_LINE_BREAK, m_adwDetail[0], m_adwDetail[1], m_adwDetail[2],
                    m_adwDetail[3]);
  int nLength = TextLength(m_szText);
  // Writes over the old terminator and cuts to the room left: after 515 characters 5 places
  // remain, so 4 characters of the details and a new terminator fit.
  CopyCut(m_szText + nLength, ERROR_TEXT_CHARS - nLength, strDetails, strDetails.GetLength());
}

void CErrorObject::Fill(DWORD dwMessageId, DWORD dwDetail1, DWORD dwDetail2, DWORD dwDetail3, DWORD dwDetail4,
                        BOOL bFormatNow, va_list args) {
  m_dwMessageId = dwMessageId;
  m_adwDetail[0] = dwDetail1;
  m_adwDetail[1] = dwDetail2;
  m_adwDetail[2] = dwDetail3;
  m_adwDetail[3] = dwDetail4;
  // An empty text marks the message as not loaded yet, which GetErrorMessage tests; clearing it
  // also drops the text of an earlier error when a record is reused.
  m_szText[0] = 0;
  if (!bFormatNow) return;
  CWString strFormat = LoadLimited(dwMessageId, kFormatLoadChars);
  if (!strFormat.IsEmpty()) {
    CWString strText;
    va_list argsCopy;
    va_copy(argsCopy, args);
    strText.FormatV(strFormat, argsCopy);
    va_end(argsCopy);
    CopyCut(m_szText, ERROR_TEXT_CHARS, strText, strText.GetLength());
    if (HasDetails()) AppendDetails();
  }
  if (m_szText[0] == 0) {
    CWString strNoText = LoadLimited(IDS_ERR_NO_TEXT, ERROR_TEXT_CHARS);
    CopyCut(m_szText, ERROR_TEXT_CHARS, strNoText, strNoText.GetLength());
  }
}

BOOL CErrorObject::GetErrorMessage(LPWSTR pszBuffer, UINT nCapacity) {
  if (m_szText[0] == 0) {
    CWString strText;
    // No format arguments were kept, so the string goes in unformatted here and any placeholders
    // in it show as they are.
    if (!strText.LoadString(m_dwMessageId)) strText.LoadString(IDS_ERR_NO_TEXT);
    CopyCut(m_szText, ERROR_TEXT_CHARS, strText, strText.GetLength());
    if (HasDetails()) AppendDetails();
  }
  if (pszBuffer && nCapacity > 0) {
    int nRoom = static_cast<int>(std::min<UINT>(nCapacity, ERROR_TEXT_CHARS));
    CopyCut(pszBuffer, nRoom, m_szText, TextLength(m_szText));
  }
  return TRUE;
}

CWString CErrorObject::GetErrorText() {
  GetErrorMessage(nullptr, 0);
  return CWString(m_szText);
}

void SetError(CErrorObject* pRecord, DWORD dwMessageId, DWORD dwDetail1, DWORD dwDetail2, DWORD dwDetail3,
              DWORD dwDetail4, BOOL bFormatNow, ...) {
  if (!pRecord) return;
  va_list args;
  va_start(args, bFormatNow);
  pRecord->Fill(dwMessageId, dwDetail1, dwDetail2, dwDetail3, dwDetail4, bFormatNow, args);
  va_end(args);
}

// ---- Frames ----

CErrorFrame* GetCurrentErrorFrame() noexcept {
  return CurrentFrame();
}

void CErrorFrame::Begin() noexcept {
  // A frame reused by a second Run while its handler is open is closed first; linked again while
  // it is the head, it would become its own predecessor and a walk outwards would not end.
  if (m_bOpen) End();
  m_pError = nullptr;
  m_pPrevious = CurrentFrame();
  SetCurrentFrame(this);
  m_bOpen = true;
}

void CErrorFrame::End() noexcept {
  if (!m_bOpen) return;
  m_bOpen = false;
  CErrorFrame* pCurrent = CurrentFrame();
  if (pCurrent == this) {
    SetCurrentFrame(m_pPrevious);
  } else {
    // Ended out of order: take it out of the chain wherever it is.
    for (CErrorFrame* p = pCurrent; p; p = p->m_pPrevious) {
      if (p->m_pPrevious == this) {
        p->m_pPrevious = m_pPrevious;
        break;
      }
    }
  }
  m_pPrevious = nullptr;
  CErrorObject* pError = std::exchange(m_pError, nullptr);
  if (pError && pError->IsAutoDelete()) delete pError;
}

CErrorFrame::~CErrorFrame() {
  End();
}

CErrorBarrier::CErrorBarrier() noexcept : m_pHidden(CurrentFrame()) {
  SetCurrentFrame(nullptr);
}

CErrorBarrier::~CErrorBarrier() {
  // The saved head is put back whatever the slot holds now, so frames opened inside the barrier
  // must have ended by then.
  SetCurrentFrame(m_pHidden);
}

void RaiseError(CErrorObject* pError) {
  CErrorFrame* pFrame = CurrentFrame();
  if (!pError) {
    // A null argument works only in a handler: while the innermost body runs its m_pError is null,
    // and the call just logs and returns.
    pError = pFrame ? pFrame->m_pError : nullptr;
    if (!pError) {
      NKDbgPrintfW(u"[Camera] : RaiseError() without an error to raise again");
      return;
    }
  }
  while (pFrame) {
    if (!pFrame->m_pError) {
      // Its body runs: the handler takes over.
      pFrame->m_pError = pError;
      // The error is stored before the throw because Run returns false on catching it and the
      // handler then reads Error(). A Run further in sees that pTarget is another frame and
      // rethrows.
      throw ErrorFrameUnwind{pFrame};
    }
    // Its handler runs: it is left on the way outwards.
    CErrorObject* pHandled = std::exchange(pFrame->m_pError, nullptr);
    if (pHandled != pError && pHandled->IsAutoDelete()) delete pHandled;
    CErrorFrame* pPrevious = pFrame->m_pPrevious;
    // Closed and unlinked here, so that End does nothing when the frame's destructor runs later;
    // otherwise it would change the chain a second time. When an inner handler raises B while
    // handling A, A is deleted if auto-delete, the inner frame drops out and B lands in the outer
    // frame, provided that one's body is running.
    pFrame->m_bOpen = false;
    pFrame->m_pPrevious = nullptr;
    SetCurrentFrame(pPrevious);
    pFrame = pPrevious;
  }
  NKDbgPrintfW(u"[Camera] : RaiseError(%lu) outside any error frame", pError->GetErrorCode());
  if (pError->IsAutoDelete()) delete pError;
}

void RaiseError(std::unique_ptr<CErrorObject> pError) {
  if (!pError) return;
  pError->m_bAutoDelete = TRUE;
  RaiseError(pError.release());
}

void RaiseErrorCode(DWORD dwMessageId, DWORD dwDetail1, DWORD dwDetail2, DWORD dwDetail3, DWORD dwDetail4) {
  RaiseError(CErrorObject::Create(dwMessageId, dwDetail1, dwDetail2, dwDetail3, dwDetail4));
}

// ---- Error-reporting state ----

void InitErrorReporting(HINSTANCE hModule, HINSTANCE hResource, UINT nCaptionId, DWORD /*dwReserved*/) {
  s_hModule = hModule;
  s_hResource = hResource;
  s_szCaption[0] = 0;
  if (nCaptionId != 0) {
    int nLoaded = LoadStringW(hResource, nCaptionId, s_szCaption, kCaptionChars);
    s_szCaption[std::clamp(nLoaded, 0, kCaptionChars - 1)] = 0;
  }
  FrameSlot();
}

void ExitErrorReporting() {
  std::lock_guard lock(s_slotMutex);
  // The marker goes back before the slot is freed, so a later FrameSlot allocates a new slot
  // rather than using the freed index.
  DWORD dwSlot = s_dwFrameSlot.exchange(TLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
  if (dwSlot != TLS_OUT_OF_INDEXES) TlsFree(dwSlot);
}

HINSTANCE GetModuleInstance() noexcept {
  return s_hModule;
}

HINSTANCE GetResourceInstance() noexcept {
  return s_hResource;
}

LPCWSTR GetApplicationCaption() noexcept {
  return s_szCaption;
}

// ---- The error box ----

int ShowErrorBox(HWND hOwner, UINT nMessageId, UINT nSecondId, UINT uStyle, DWORD dwDetail1, DWORD dwDetail2,
                 DWORD dwDetail3, CErrorObject* pError, ...) {
  HWND hWnd = hOwner && IsWindow(hOwner) ? hOwner : GetActiveWindow();

  CWString strFormat = LoadLimited(nMessageId, kBoxLoadChars);
  if (strFormat.IsEmpty()) strFormat = LoadLimited(IDS_ERR_NO_TEXT, kBoxLoadChars);
  if (nSecondId != 0) {
    CWString strSecond = LoadLimited(nSecondId, kBoxLoadChars);
    if (!strSecond.IsEmpty()) {
      // Joined before formatting, so one argument list serves both strings: the second takes up
      // the arguments where the first stops.
      strFormat += ERROR_LINE_BREAK;
      strFormat += strSecond;
    }
  }
  CWString strMessage;
  va_list args;
  va_start(args, pError);
  strMessage.FormatV(strFormat, args);
  va_end(args);

  if (dwDetail1 != 0) {
    CWString strDetails;
    strDetails.Format(u"%s%lu:%lu:%lu", ERROR_LINE_BREAK, dwDetail1, dwDetail2, dwDetail3);
    strMessage += strDetails;
  }
  if (pError) {
    WCHAR szError[kBoxErrorTextChars];
    if (pError->GetErrorMessage(szError, kBoxErrorTextChars) && szError[0]) {
      strMessage += ERROR_LINE_BREAK;
      strMessage += szError;
    }
  }
  if (strMessage.GetLength() > kBoxMessageChars) strMessage = strMessage.Left(kBoxMessageChars);

  UINT uType = uStyle;
  if (uType == 0) {
    uType = MB_ICONWARNING | MB_OK;
  } else if ((uType & MB_TYPEMASK) == MB_ABORTRETRYIGNORE) {
    // Only the button bits change: 0x12 (stop icon with abort, retry, ignore) becomes 0x15, the
    // same icon with retry and cancel.
    uType = (uType & ~MB_TYPEMASK) | MB_RETRYCANCEL;
  }
  return MessageBoxW(hWnd, strMessage, s_szCaption, uType);
}

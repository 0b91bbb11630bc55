// The error mechanism: error objects, per-thread error frames, raising, the error box.
#pragma once

#include <cstdarg>
#include <memory>
#include <utility>

#include "base/wstring.h"
#include "platform/windef.h"

// Room of an error's message text, terminator included (519 characters are kept, longer texts cut).
inline constexpr int ERROR_TEXT_CHARS = 520;
// Separates an error's text from its detail numbers and the lines of an error box.
inline constexpr WCHAR ERROR_LINE_BREAK[] = u"\r\n";

// One error: a message id (a string id) and four detail numbers. By convention the first detail
// names the raising module, the second a place within it, the last two values of the failure;
// all four 0 means no details.
class CErrorObject {
 public:
  // An empty error record (id 0, auto-delete clear), owned by the caller. Functions that report
  // failure through an optional record instead of raising fill it with SetError.
  CErrorObject() noexcept;
  CErrorObject(const CErrorObject&) = delete;
  CErrorObject& operator=(const CErrorObject&) = delete;

  // An error to be raised: id and details stored, auto-delete set. With bFormatNow the string of
  // the id is loaded now as a printf format and the arguments are formatted into the text.
  static std::unique_ptr<CErrorObject> Create(DWORD dwMessageId, DWORD dwDetail1 = 0, DWORD dwDetail2 = 0,
                                              DWORD dwDetail3 = 0, DWORD dwDetail4 = 0,
                                              BOOL bFormatNow = FALSE, ...);

  virtual ~CErrorObject();
  // Copies the text (loaded on first use: the id's string, or string 46001 when it has none,
  // followed by the details when any is not 0), cut to nCapacity - 1 characters. Always TRUE.
  virtual BOOL GetErrorMessage(LPWSTR pszBuffer, UINT nCapacity);
  virtual DWORD GetErrorCode() const noexcept { return m_dwMessageId; }
  virtual DWORD GetDetail4() const noexcept { return m_adwDetail[3]; }

  // Detail 1 .. 4; 0 for any other index.
  DWORD GetDetail(int nIndex) const noexcept {
    return nIndex >= 1 && nIndex <= 4 ? m_adwDetail[nIndex - 1] : 0;
  }
  BOOL IsAutoDelete() const noexcept { return m_bAutoDelete; }
  // The text as GetErrorMessage gives it.
  CWString GetErrorText();

 protected:
  CErrorObject(DWORD dwMessageId, DWORD dwDetail1, DWORD dwDetail2, DWORD dwDetail3, DWORD dwDetail4,
               BOOL bFormatNow, va_list args);

 private:
  friend void SetError(CErrorObject* pRecord, DWORD dwMessageId, DWORD dwDetail1, DWORD dwDetail2,
                       DWORD dwDetail3, DWORD dwDetail4, BOOL bFormatNow, ...);
  friend void RaiseError(std::unique_ptr<CErrorObject> pError);
  friend void RaiseError(CErrorObject* pError);
  void Fill(DWORD dwMessageId, DWORD dwDetail1, DWORD dwDetail2, DWORD dwDetail3, DWORD dwDetail4,
            BOOL bFormatNow, va_list args);
  bool HasDetails() const noexcept;
  void AppendDetails();

  DWORD m_dwMessageId = 0;
  DWORD m_adwDetail[4] = {0, 0, 0, 0};
  WCHAR m_szText[ERROR_TEXT_CHARS] = {};
  BOOL m_bAutoDelete = FALSE;
};

// Fills an existing record as the raising constructor would, without touching its auto-delete flag
// and without raising. A null record is ignored.
void SetError(CErrorObject* pRecord, DWORD dwMessageId, DWORD dwDetail1 = 0, DWORD dwDetail2 = 0,
              DWORD dwDetail3 = 0, DWORD dwDetail4 = 0, BOOL bFormatNow = FALSE, ...);

// One protected region on the current thread. Frames nest per thread (a chain in a TLS slot,
// innermost first); an error raised anywhere in a region's body, at any call depth, ends the body
// and resumes in its handler with the error available:
//
//   CErrorFrame frame;
//   if (!frame.Run([&] { ...body, may call RaiseError... })) {
//     DWORD dwCode = frame.Error()->GetErrorCode();   // the handler: release what the body built,
//     ...                                            // show the error, or RaiseError() to pass it on
//   }
//
// Raising is carried out by unwinding: objects of the body are destroyed by their destructors, but
// resources the body holds through raw handles must be released by the handler. Until the frame
// is destroyed (or End is called) the handler is running: an error raised then goes to the next
// outer frame, and the handled error is destroyed on the way unless it is the one raised again.
// Destroying the frame (or End) destroys a handled error whose auto-delete flag is set.
// Run opens the frame as BeginErrorFrame does; End (or the destructor) is EndErrorFrame.
//
// Nothing raised may cross a thread entry, a window procedure, a platform call, a driver export or
// a callback: open the frame inside them. Code that the platform calls back while a frame of the
// same thread is open further up the stack (a window procedure reached through SendMessageW, a
// timer procedure, a driver callback on the caller's thread) must start with a CErrorBarrier.
// Do not catch (...) around code that may raise without rethrowing. Never raise from a destructor.
class CErrorFrame {
 public:
  CErrorFrame() noexcept = default;
  ~CErrorFrame();
  CErrorFrame(const CErrorFrame&) = delete;
  CErrorFrame& operator=(const CErrorFrame&) = delete;

  // Opens the frame (a handled error of an earlier Run is destroyed first) and runs body. TRUE when
  // the body ran to its end: the frame is then closed again. FALSE when an error was raised to
  // this frame: Error() holds it and the frame stays open in its handler until End or destruction.
  template <typename Body>
  bool Run(Body&& body);

  // The error being handled; null while no error was raised to this frame.
  CErrorObject* Error() const noexcept { return m_pError; }
  // Ends the frame now (EndErrorFrame): destroys an auto-delete error, the previous frame becomes
  // current. Nothing when the frame is not open.
  void End() noexcept;

 private:
  friend void RaiseError(CErrorObject* pError);
  friend class CErrorBarrier;
  void Begin() noexcept;

  CErrorFrame* m_pPrevious = nullptr;
  CErrorObject* m_pError = nullptr;
  bool m_bOpen = false;
};

// Hides the thread's open frames for its lifetime: an error raised meanwhile finds no frame and
// returns to its raiser. Frames opened inside the barrier work as usual. Put one at the top of
// every platform callback that may be entered while a frame of the same thread is open.
class CErrorBarrier {
 public:
  CErrorBarrier() noexcept;
  ~CErrorBarrier();
  CErrorBarrier(const CErrorBarrier&) = delete;
  CErrorBarrier& operator=(const CErrorBarrier&) = delete;

 private:
  CErrorFrame* m_pHidden;
};

// Raises pError to the innermost open frame of the thread, following the frame chain outwards:
// a frame whose body runs takes the error and its handler runs; a frame whose handler runs is
// ended on the way (its error destroyed unless it is pError). With no frame left the raise has no
// effect and returns to the caller, which goes on as after a successful call; an auto-delete
// error that then belongs to nobody is destroyed. A null pError raises again the error of the
// current frame (a handler passing its error on).
void RaiseError(CErrorObject* pError);
// Takes ownership (the error's auto-delete flag is set) and raises it.
void RaiseError(std::unique_ptr<CErrorObject> pError);
// Raises again the error of the current frame.
inline void RaiseError() {
  RaiseError(static_cast<CErrorObject*>(nullptr));
}
// Creates an error with these details (text loaded when it is read) and raises it.
void RaiseErrorCode(DWORD dwMessageId, DWORD dwDetail1 = 0, DWORD dwDetail2 = 0, DWORD dwDetail3 = 0,
                    DWORD dwDetail4 = 0);

// The thread's innermost open frame, or null.
CErrorFrame* GetCurrentErrorFrame() noexcept;

// Error-reporting state, written once at start-up before other threads run: the module instance
// (for creating windows), the resource instance (the source of every string loaded by id), and the
// application caption (string nCaptionId, at most 259 characters; 0 leaves it empty). Also
// allocates the TLS slot of the frame chains (allocated on first use when this was not called).
void InitErrorReporting(HINSTANCE hModule, HINSTANCE hResource, UINT nCaptionId, DWORD dwReserved = 0);
// Releases the TLS slot at program exit, after every other thread has ended.
void ExitErrorReporting();
HINSTANCE GetModuleInstance() noexcept;
HINSTANCE GetResourceInstance() noexcept;
LPCWSTR GetApplicationCaption() noexcept;

// A system message box under the application caption: the string of nMessageId (46001 when it has
// none), a line break and the string of nSecondId when that exists, formatted with the arguments;
// then "%lu:%lu:%lu" of the details when dwDetail1 is not 0, then the text of pError when given.
// Style 0 becomes MB_ICONWARNING; MB_ABORTRETRYIGNORE buttons become MB_RETRYCANCEL. The owner is
// hOwner when it is a window, else the active window. Returns the box's result (IDOK ...).
int ShowErrorBox(HWND hOwner, UINT nMessageId, UINT nSecondId, UINT uStyle, DWORD dwDetail1, DWORD dwDetail2,
                 DWORD dwDetail3, CErrorObject* pError, ...);

// The exception that carries a raise to its frame. Only CErrorFrame::Run catches it.
struct ErrorFrameUnwind {
  const CErrorFrame* pTarget;
};

template <typename Body>
bool CErrorFrame::Run(Body&& body) {
  Begin();
  try {
    std::forward<Body>(body)();
  } catch (const ErrorFrameUnwind& unwind) {
    if (unwind.pTarget != this) throw;
    return false;
  }
  End();
  return true;
}

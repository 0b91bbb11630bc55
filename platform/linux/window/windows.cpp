// Window classes, windows and their properties, painting, focus, activation and the foreground.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/handles.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/display_settings.h"
#include "platform/linux/window/ipc.h"
#include "platform/linux/window/window_system.h"
#include "platform/linux/window/window_table.h"
#include "platform/linux/window/window_trace.h"

using namespace platform;
using namespace platform::win;

namespace {

// Implements the windowing calls on two stores: the process's own window objects, guarded by one
// mutex, and the device-wide table that other processes read. Most lookups try the local objects
// first and fall back to the table record, while changes are mostly limited to local windows. A
// typical change is made under the mutex, published to the table if others can see it, and then
// announced by messages once the mutex is released, because window procedures call back into these
// same functions. Classes must be registered before windows are created from them; creation,
// showing, focus and destruction then run as sequences of such steps. Handles are converted to
// table ids on the way in and back on the way out.
WindowSystem& ws() {
  return WindowSystem::get();
}
DWORD idOf(HWND hWnd) {
  return HandleToWindowId(hWnd);
}
HWND handleOf(DWORD id) {
  return WindowIdToHandle(id);
}

// Inverted rectangles count as empty too, which lets callers test the result of intersectionOf
// without a separate overlap check.
bool isEmpty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
// The bounding box of both, so it may cover area that neither has: {0,0,10,10} and {20,20,30,30}
// give {0,0,30,30}. Neither input may be empty, or its corners would still stretch the result.
RECT unionOf(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}
// Disjoint inputs give an inverted rectangle, for example {0,0,10,10} and {20,20,30,30} give
// {20,20,10,10}. Test the result with isEmpty before using it.
RECT intersectionOf(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}
// Windows have no frame here: the client area is as large as the window rectangle, moved to 0,0. A
// window at {10,20,110,70} has the client area {0,0,100,50}.
RECT clientOf(const Window& w) {
  return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
}

// A window of this process, or null with ERROR_INVALID_WINDOW_HANDLE (ERROR_ACCESS_DENIED when it
// lives in another process, for operations that work only here).
std::shared_ptr<Window> localWindow(HWND hWnd, const char* operation) {
  auto w = ws().find(idOf(hWnd));
  if (w) return w;
  // The table is consulted just to choose the error code; a window found there still yields null,
  // so callers need only test the pointer.
  if (hWnd && window_table::find(idOf(hWnd))) {
    windowTrace("%s on window 0x%08X of another process is not supported", operation, idOf(hWnd));
    SetLastError(ERROR_ACCESS_DENIED);
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  }
  return nullptr;
}

// Sends a notification of the window service to a window of this process: at once on the owner
// thread, else as a sent message that is waited for.
LRESULT sendInternal(DWORD id, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Must be called without the mutex, since the procedure that runs may take it. When no result
  // comes back the caller sees 0, which the erase and set-text callers read as "not handled".
  return ws().sendLocal(id, msg, wParam, lParam, INFINITE).value_or(0);
}

// Screen position of a window's client origin.
POINT screenOriginLocked(const Window& w) {
  // A child's rectangle is relative to its parent, so the offsets add up on the way to the top. A
  // grandchild at 5,5 in a child at 10,20 of a top-level window at 100,50 starts at 115,75 on the
  // screen.
  POINT p{w.rect.left, w.rect.top};
  DWORD parent = w.parent;
  // The depth limit ends the climb even if the parent links were to form a loop, which would
  // otherwise hang with the mutex held.
  for (int depth = 0; depth < 64 && parent; ++depth) {
    auto pw = ws().findLocked(parent);
    if (!pw) break;
    p.x += pw->rect.left;
    p.y += pw->rect.top;
    parent = pw->parent;
  }
  return p;
}

// Children, disabled windows and those with WS_EX_NOACTIVATE do not qualify. ShowWindow and
// SetWindowPos take this answer under the mutex and act on it after releasing it.
bool canActivateLocked(const Window& w) {
  return w.parent == 0 && !(w.style & WS_DISABLED) && !(w.exStyle & WS_EX_NOACTIVATE);
}

// Adds to the pending update area; a null rect means the whole client area. The request is clipped
// first, so one that lies wholly outside changes nothing, not even the erase flag. Callers must
// hold the mutex and wake the waiters afterwards.
void invalidateLocked(Window& w, const RECT* rect, bool erase) {
  const RECT client = clientOf(w);
  const RECT area = rect ? intersectionOf(*rect, client) : client;
  if (isEmpty(area)) return;
  w.update = w.hasUpdate ? unionOf(w.update, area) : area;
  w.hasUpdate = true;
  // An erase request sticks: a later invalidation without erase must not cancel one that is still
  // pending.
  w.erase = w.erase || erase;
}

// Reads a T at nIndex of the window's extra bytes; false when it does not lie within them.
template <typename T>
bool readExtra(const Window& w, int nIndex, T* value) {
  // The sign is checked before the cast, as a negative index would turn into a huge size. With 8
  // extra bytes, a 4-byte value fits at index 4 (4 + 4 = 8) but not at 5, and an 8-byte value fits
  // at index 0 alone.
  if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(T) > w.extra.size()) return false;
  // Copied bytewise because the index need not be aligned for T.
  std::memcpy(value, w.extra.data() + nIndex, sizeof(T));
  return true;
}

// Stores value at nIndex of the extra bytes, handing back what it replaces.
template <typename T>
bool swapExtra(Window& w, int nIndex, T value, T* old) {
  // The read also serves as the bounds check for the write below, so a bad index leaves the bytes
  // untouched.
  if (!readExtra(w, nIndex, old)) return false;
  std::memcpy(w.extra.data() + nIndex, &value, sizeof(T));
  return true;
}

// Sends the destruction messages through the subtree: a parent gets WM_DESTROY before its children
// and WM_NCDESTROY after them. The top window's own entry is removed later by DestroyWindow, so
// handlers can still look it up by handle.
void destroyTree(DWORD id) {
  std::vector<DWORD> children;
  {
    std::lock_guard lock(ws().mutex);
    auto w = ws().findLocked(id);
    if (!w) return;
    // Set before the first message, so a handler that calls DestroyWindow on this window again
    // gets TRUE at once and does not start a second teardown.
    w->destroying = true;
    // A copy, because handlers run without the mutex and may change the child list during the
    // walk. A child that has gone by its turn is skipped by the null check.
    children = w->children;
  }
  ws().callWindow(id, WM_DESTROY, 0, 0);
  for (DWORD child : children) destroyTree(child);
  ws().callWindow(id, WM_NCDESTROY, 0, 0);
}

}  // namespace

// ---- Classes ----

ATOM RegisterClassW(const WNDCLASSW* lpWndClass) {
  // The range check on cbWndExtra is what lets CreateWindowExW cast it to size_t and allocate that
  // many bytes for each window without checking again.
  if (!lpWndClass || !lpWndClass->lpszClassName || IS_INTRESOURCE(lpWndClass->lpszClassName) ||
      !lpWndClass->lpfnWndProc || lpWndClass->cbWndExtra < 0 || lpWndClass->cbWndExtra > 1024 ||
      lpWndClass->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = fromWide(lpWndClass->lpszClassName);
  if (cls->name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpWndClass->lpszMenuName && !IS_INTRESOURCE(lpWndClass->lpszMenuName)) {
    cls->menuName = fromWide(lpWndClass->lpszMenuName);
  }
  cls->wc = *lpWndClass;
  // The stored class must not keep the caller's string pointers, which may die after this call.
  // They are redirected to the strings inside the shared object, which does not move when the
  // pointer to it is moved into the map.
  cls->wc.lpszClassName = cls->name.c_str();
  // A null or integer menu name is left as copied, since it is a value and not a string to own.
  if (!IS_INTRESOURCE(lpWndClass->lpszMenuName)) cls->wc.lpszMenuName = cls->menuName.c_str();
  std::lock_guard lock(ws().mutex);
  // The folded name is the map key, so names that differ only in case are the same class; the
  // original spelling stays in cls->name for GetClassNameW.
  const std::u16string key = foldCase(cls->name);
  if (ws().classes.contains(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  cls->atom = ws().nextAtom++;
  // On wrapping to 0 the counter restarts at 0xC000, as 0 is the failure result of this function.
  if (ws().nextAtom == 0) ws().nextAtom = 0xC000;
  // Read out before the move on the next line leaves cls empty.
  const ATOM atom = cls->atom;
  ws().classes.emplace(key, std::move(cls));
  return atom;
}

namespace {
// The class registered under that name; classes.end(), with the error set, when there is none.
auto findClassLocked(LPCWSTR lpClassName) {
  auto it = ws().classes.find(foldCase(fromWide(lpClassName)));
  if (it == ws().classes.end()) SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return it;
}
}  // namespace

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE /*hInstance*/) {
  if (!lpClassName || IS_INTRESOURCE(lpClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(ws().mutex);
  auto it = findClassLocked(lpClassName);
  if (it == ws().classes.end()) return FALSE;
  // A class with live windows stays registered; CreateWindowExW raises this count for each window
  // it adds.
  if (it->second->windowCount > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  ws().classes.erase(it);
  return TRUE;
}

// Copies the stored WNDCLASSW by value, but its string pointers lead into the registered class.
// They stay valid only as long as that class object does.
BOOL GetClassInfoW(HINSTANCE /*hInstance*/, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
  if (!lpClassName || IS_INTRESOURCE(lpClassName) || !lpWndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(ws().mutex);
  auto it = findClassLocked(lpClassName);
  if (it == ws().classes.end()) return FALSE;
  *lpWndClass = it->second->wc;
  return TRUE;
}

namespace {
// Copies text cut to fit, with its terminator, and returns the length without it. Here size counts
// the terminator: "Desktop" into a buffer of 4 gives "Des" and 3, and a size of 1 gives an empty
// string and 0. A null buffer or a size below 1 writes nothing.
int copyOut(std::u16string_view text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = u'\0';
  return static_cast<int>(n);
}
}  // namespace

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  if (auto w = ws().find(idOf(hWnd))) return copyOut(w->cls->name, lpClassName, nMaxCount);
  if (auto r = window_table::find(idOf(hWnd))) return copyOut(r->className, lpClassName, nMaxCount);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

// ---- Creation and destruction ----

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam) {
  if (!lpClassName || IS_INTRESOURCE(lpClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ws().followDeviceSwitch();
  ipc::ensureServer();
  // The creating thread's queue becomes the window's owner. DestroyWindow and SetFocus later
  // refuse other threads by comparing against it.
  auto queue = ws().currentQueue();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard lock(ws().mutex);
    auto it = ws().classes.find(foldCase(fromWide(lpClassName)));
    if (it == ws().classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    w->cls = it->second;
    // The same argument means two things. With WS_CHILD it is the parent, which gives the
    // coordinates and the sibling list; without it, it is an owner, whose destruction takes this
    // window along. Either way it must be a window of this process.
    if (hWndParent) {
      auto parent = ws().findLocked(idOf(hWndParent));
      if (!parent) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (dwStyle & WS_CHILD) {
        w->parent = parent->id;
      } else {
        w->owner = parent->id;
      }
    } else if (dwStyle & WS_CHILD) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
  }
  // Copied from the class into the window, so replacing it through GWL_WNDPROC affects this window
  // and not others of the class.
  w->proc = w->cls->wc.lpfnWndProc;
  w->style = dwStyle & ~WS_VISIBLE;  // shown after WM_CREATE
  w->exStyle = dwExStyle;
  w->instance = hInstance;
  w->menu = hMenu;
  w->title = lpWindowName && !IS_INTRESOURCE(lpWindowName) ? fromWide(lpWindowName) : std::u16string();
  w->queue = queue;
  w->extra.assign(static_cast<size_t>(w->cls->wc.cbWndExtra), 0);
  // CW_USEDEFAULT: a top-level window takes the work area, a child the parent's origin.
  const RECT work = workArea();
  const bool child = w->parent != 0;
  int x = X, y = Y, cx = nWidth, cy = nHeight;
  if (X == CW_USEDEFAULT) {
    // X alone decides for both coordinates: with CW_USEDEFAULT in X, the value given in Y is
    // ignored. The width does the same for the height below.
    x = child ? 0 : work.left;
    y = child ? 0 : work.top;
  }
  if (nWidth == CW_USEDEFAULT) {
    cx = child ? 0 : work.right - work.left;
    cy = child ? 0 : work.bottom - work.top;
  }
  // Negative sizes become 0, so the rectangle is not inverted: x 10 with width -5 gives left 10
  // and right 10.
  w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};

  WindowRecord record;
  record.pid = window_table::selfPid();
  record.startTime = window_table::selfStartTime();
  record.threadId = queue->threadId;
  record.parent = w->parent;
  record.style = w->style;
  record.rect = w->rect;
  record.className = w->cls->name;
  record.title = w->title;
  // The id comes from the device table, so it is unique across processes. That is why the table
  // entry is made before the window can enter the local maps, which are keyed by it.
  w->id = window_table::insert(std::move(record));
  if (w->id == 0) {
    windowTrace("CreateWindowExW: no window id on this device");
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  const DWORD id = w->id;
  {
    std::lock_guard lock(ws().mutex);
    ws().windows.emplace(id, w);
    // From here on the class cannot be unregistered.
    ++w->cls->windowCount;
    queue->windows.insert(id);
    if (w->parent) {
      auto parent = ws().findLocked(w->parent);
      // The front of a sibling list is the top of the stacking order, so a new window starts above
      // its siblings. Top-level windows follow the same rule below.
      if (parent) parent->children.insert(parent->children.begin(), id);
    } else {
      ws().topLevel.insert(ws().topLevel.begin(), id);
    }
  }

  const std::u16string className = w->cls->name;
  // The procedure sees the position and size after the CW_USEDEFAULT values were replaced, but the
  // style as the caller passed it, WS_VISIBLE included.
  CREATESTRUCTW cs{
      lpParam,      hInstance,         hMenu,    hWndParent, cy, cx, y, x, static_cast<LONG>(dwStyle),
      lpWindowName, className.c_str(), dwExStyle};
  // A zero answer cancels the creation. DefWindowProcW returns TRUE here, so a procedure that
  // passes the message on lets it continue.
  if (!ws().callWindow(id, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(handleOf(id));
    return nullptr;
  }
  // Besides the refusal by -1, the handler may have destroyed the window itself. In that case the
  // DestroyWindow call finds nothing and returns FALSE.
  if (ws().callWindow(id, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !ws().find(id)) {
    DestroyWindow(handleOf(id));
    return nullptr;
  }
  {
    std::lock_guard lock(ws().mutex);
    w->creating = false;
  }
  ws().callWindow(id, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
  ws().callWindow(id, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  if (dwStyle & WS_VISIBLE) ShowWindow(handleOf(id), SW_SHOW);
  // The size, move and show handlers can destroy the window too, so it is looked up once more
  // before its handle is given out.
  return ws().find(id) ? handleOf(id) : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
  auto w = localWindow(hWnd, "DestroyWindow");
  if (!w) return FALSE;
  const DWORD id = w->id;
  std::vector<DWORD> owned;
  {
    std::lock_guard lock(ws().mutex);
    // Only the thread that owns the window may destroy it.
    if (w->queue->threadId != currentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    // Owned windows are collected first and destroyed after the lock is released, since each
    // destruction runs handlers and changes this map. Those owned by other threads are left out,
    // as the thread check above would refuse them.
    for (const auto& [otherId, other] : ws().windows) {
      if (other->owner == id && !other->destroying && other->queue == w->queue) owned.push_back(otherId);
    }
  }
  for (DWORD o : owned) DestroyWindow(handleOf(o));
  // The foreground moves on before the destruction messages go out, while the window still exists
  // in both stores.
  if (w->parent == 0) ws().passForegroundFrom(id);
  {
    std::lock_guard lock(ws().mutex);
    w->style &= ~WS_VISIBLE;
  }
  destroyTree(id);
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(ws().mutex);
    ws().eraseLocked(id, orphans);
    for (auto& m : orphans) {
      // Marks unanswered sent messages as finished, so that senders waiting for a reply from this
      // window do not wait forever. They notice it through the notifyWaiters call after the mutex
      // is released.
      if (m->reply) m->reply->done = true;
    }
  }
  notifyWaiters();
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  // The null test also avoids a lookup in the device table, which locks a file.
  if (!hWnd) return FALSE;
  if (ws().find(idOf(hWnd))) return TRUE;
  return window_table::find(idOf(hWnd)) ? TRUE : FALSE;
}

// ---- Procedures and window longs ----

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  const DWORD id = idOf(hWnd);
  switch (Msg) {
    case WM_NCCREATE:
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A procedure that does not paint still has to clear the update area, and BeginPaint does
      // that. Otherwise the window would stay due for painting.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      auto w = ws().find(id);
      HBRUSH brush = w ? w->cls->wc.hbrBackground : nullptr;
      // Values up to COLOR_GRADIENTINACTIVECAPTION + 1 name system colours, not brushes.
      if (!brush || reinterpret_cast<uintptr_t>(brush) <= 32 || !wParam) return 0;
      RECT rc;
      GetClientRect(hWnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_SETTEXT: {
      auto w = ws().find(id);
      if (!w) return FALSE;
      std::lock_guard lock(ws().mutex);
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      w->title = text && !IS_INTRESOURCE(text) ? fromWide(text) : std::u16string();
      // Other processes read the title from the device table, so a new one has to be published
      // there.
      ws().publishLocked(*w);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto w = ws().find(id);
      if (!w || wParam == 0) return 0;
      std::u16string title;
      {
        std::lock_guard lock(ws().mutex);
        // Copied under the mutex, then written to the caller's buffer after it is released.
        title = w->title;
      }
      // The buffer size arrives as an unsigned message parameter; it is capped at the largest int
      // so that the cast cannot make it negative.
      return copyOut(title, reinterpret_cast<LPWSTR>(lParam),
                     static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    }
    case WM_GETTEXTLENGTH: {
      auto w = ws().find(id);
      if (!w) return 0;
      std::lock_guard lock(ws().mutex);
      return static_cast<LRESULT>(w->title.size());
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        const HWND focus = GetFocus();
        // Focus that already lies in the window or one of its descendants stays where it is;
        // otherwise activation would take it away from a child control.
        if (focus != hWnd && !IsChild(hWnd, focus)) SetFocus(hWnd);
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
  auto w = ws().find(idOf(hWnd));
  if (!w) {
    // Of a window of another process only what the device table keeps.
    const auto r = hWnd ? window_table::find(idOf(hWnd)) : std::nullopt;
    // The cast to LONG makes a style with the top bit set come out negative, the same as for a
    // local window below.
    if (r && nIndex == GWL_STYLE) return static_cast<LONG>(r->style);
    if (r && nIndex == GWL_HWNDPARENT) return static_cast<LONG_PTR>(r->parent);
    SetLastError(r ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard lock(ws().mutex);
  switch (nIndex) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
      // One index serves both relations: a child reports its parent, a top-level window its owner.
      return static_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWL_ID:
      return reinterpret_cast<LONG_PTR>(w->menu);
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWL_USERDATA:
      return w->userData;
    default: {
      LONG_PTR v;
      // Other indexes are taken as byte offsets into the extra bytes and read at pointer width.
      // Negative ones without a case of their own fail in readExtra.
      if (readExtra(*w, nIndex, &v)) return v;
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
  }
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  auto w = localWindow(hWnd, "SetWindowLongW");
  if (!w) return 0;
  std::lock_guard lock(ws().mutex);
  LONG_PTR old = 0;
  switch (nIndex) {
    case GWL_WNDPROC:
      // Refused so that the window keeps a procedure that messages can be delivered to.
      if (dwNewLong == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
      return old;
    case GWL_ID:
      old = reinterpret_cast<LONG_PTR>(w->menu);
      w->menu = reinterpret_cast<HMENU>(dwNewLong);
      return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(dwNewLong);
      // The style is among the fields the table keeps for other processes, so it is published; the
      // extended style below is not part of the record.
      ws().publishLocked(*w);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(dwNewLong);
      return old;
    case GWL_USERDATA:
      old = w->userData;
      w->userData = dwNewLong;
      return old;
    default:
      // Writes at pointer width, whereas SetWindowLongW writes 4 bytes at the same index. Code
      // that packs 32-bit fields side by side must use the latter, or it overwrites the
      // neighbouring field.
      if (swapExtra(*w, nIndex, dwNewLong, &old)) return old;
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
  if (nIndex >= 0) {
    // Extra bytes are read as 32-bit words.
    auto w = ws().find(idOf(hWnd));
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    std::lock_guard lock(ws().mutex);
    LONG v;
    if (readExtra(*w, nIndex, &v)) return v;
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  const LONG_PTR value = GetWindowLongPtrW(hWnd, nIndex);
  // A pointer that does not survive the trip through 32 bits is refused, not cut: 0x7F0000001000
  // would come back as 0x1000, and calling that would crash.
  if (nIndex == GWL_WNDPROC && value != static_cast<LONG>(value)) {
    windowTrace("GetWindowLongW(GWL_WNDPROC): the procedure does not fit in 32 bits; use GetWindowLongPtrW");
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<LONG>(value);
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  if (nIndex >= 0) {
    auto w = localWindow(hWnd, "SetWindowLongW");
    if (!w) return 0;
    std::lock_guard lock(ws().mutex);
    LONG old;
    if (swapExtra(*w, nIndex, dwNewLong, &old)) return old;
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // Turned away before the common path, since a 32-bit value cannot carry a full procedure
  // address.
  if (nIndex == GWL_WNDPROC) {
    windowTrace("SetWindowLongW(GWL_WNDPROC): a procedure does not fit in 32 bits; use SetWindowLongPtrW");
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

// ---- Showing and placing ----

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  auto w = localWindow(hWnd, "ShowWindow");
  if (!w) return FALSE;
  const DWORD id = w->id;
  bool show = true;
  bool activate = true;
  switch (nCmdShow) {
    case SW_HIDE:
    // Minimising is treated as hiding, which also gives up the foreground further down.
    case SW_MINIMIZE:  // the device has no minimised windows
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      show = false;
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      activate = false;
      break;
    default:
      break;
  }
  bool wasVisible = false;
  bool eligible = false;
  {
    std::lock_guard lock(ws().mutex);
    wasVisible = (w->style & WS_VISIBLE) != 0;
    // State, update area and table change only on a real transition. A repeated SW_SHOW sends no
    // WM_SHOWWINDOW, yet it can still bring the window to the foreground below.
    if (show != wasVisible) {
      if (show) {
        w->style |= WS_VISIBLE;
        // A window that appears has nothing valid on the screen, so all of it is marked for
        // erasing and painting.
        invalidateLocked(*w, nullptr, true);
      } else {
        w->style &= ~WS_VISIBLE;
      }
      ws().publishLocked(*w);
    }
    eligible = canActivateLocked(*w);
  }
  if (show != wasVisible) {
    sendInternal(id, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    notifyWaiters();
  }
  if (!show && !wasVisible) return FALSE;
  if (!show) {
    if (w->parent == 0) ws().passForegroundFrom(id);
  } else if (activate && eligible) {
    SetForegroundWindow(hWnd);
  }
  // The result is the earlier visibility, not success: showing a hidden window returns FALSE.
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  {
    std::lock_guard lock(ws().mutex);
    // Goes through visibleChainLocked and not the style bit alone, because a child with WS_VISIBLE
    // set is not on the screen while its parent is hidden.
    if (auto w = ws().findLocked(idOf(hWnd))) return ws().visibleChainLocked(*w) ? TRUE : FALSE;
  }
  auto r = window_table::find(idOf(hWnd));
  return r && r->visible() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  auto w = localWindow(hWnd, "EnableWindow");
  if (!w) return FALSE;
  bool wasDisabled = false;
  bool changed = false;
  {
    std::lock_guard lock(ws().mutex);
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // True when the request differs from the present state. A disabled window being enabled
    // compares true with true; an enabled one being disabled compares false with false.
    changed = wasDisabled == (bEnable != FALSE);
    if (changed) {
      if (bEnable) {
        w->style &= ~WS_DISABLED;
      } else {
        w->style |= WS_DISABLED;
        // A disabled window must not keep the keyboard focus; SetFocus likewise refuses to give it
        // to one. No WM_KILLFOCUS is sent here.
        if (w->queue->focus == w->id) w->queue->focus = 0;
      }
      ws().publishLocked(*w);
    }
  }
  if (changed) sendInternal(w->id, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  if (auto w = ws().find(idOf(hWnd))) {
    std::lock_guard lock(ws().mutex);
    return (w->style & WS_DISABLED) ? FALSE : TRUE;
  }
  auto r = window_table::find(idOf(hWnd));
  return r && r->enabled() ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  auto w = localWindow(hWnd, "SetWindowPos");
  if (!w) return FALSE;
  const DWORD id = w->id;
  bool moved = false, sized = false, shown = false, hidden = false, eligible = false;
  RECT rect{};
  {
    std::lock_guard lock(ws().mutex);
    const RECT old = w->rect;
    rect = old;
    if (!(uFlags & SWP_NOMOVE)) {
      // Right and bottom are set from the old size before left and top are replaced. Moving
      // {10,20,110,70} to 30,40 gives {30,40,130,90}.
      rect.right = X + (old.right - old.left);
      rect.bottom = Y + (old.bottom - old.top);
      rect.left = X;
      rect.top = Y;
    }
    if (!(uFlags & SWP_NOSIZE)) {
      // Measured from the left and top just computed, so a call that moves and sizes at once lands
      // at the new position.
      rect.right = rect.left + std::max(cx, 0);
      rect.bottom = rect.top + std::max(cy, 0);
    }
    moved = rect.left != old.left || rect.top != old.top;
    sized = (rect.right - rect.left) != (old.right - old.left) ||
            (rect.bottom - rect.top) != (old.bottom - old.top);
    w->rect = rect;
    if (!(uFlags & SWP_NOZORDER)) {
      std::vector<DWORD>* siblings = &ws().topLevel;
      if (w->parent) {
        auto parent = ws().findLocked(w->parent);
        siblings = parent ? &parent->children : nullptr;
      }
      if (siblings) {
        // Taken out first, so the window appears once in the list and the search below cannot find
        // the window itself.
        std::erase(*siblings, id);
        if (hWndInsertAfter == HWND_BOTTOM) {
          siblings->push_back(id);
        } else if (hWndInsertAfter == HWND_TOP || hWndInsertAfter == HWND_TOPMOST ||
                   hWndInsertAfter == HWND_NOTOPMOST) {
          siblings->insert(siblings->begin(), id);
        } else {
          auto after = std::find(siblings->begin(), siblings->end(), idOf(hWndInsertAfter));
          // Places the window directly below the given one. A window that is not a sibling is not
          // found, and then this one goes to the top.
          siblings->insert(after == siblings->end() ? siblings->begin() : after + 1, id);
        }
        if (hWndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (hWndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      }
    }
    if ((uFlags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    if ((uFlags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
    }
    // Any move, resize or appearance repaints the whole window, with its background erased.
    if (!(uFlags & SWP_NOREDRAW) && (moved || sized || shown)) invalidateLocked(*w, nullptr, true);
    if (moved || sized || shown || hidden) ws().publishLocked(*w);
    eligible = canActivateLocked(*w) && (w->style & WS_VISIBLE);
  }
  // The messages follow in a fixed order, visibility, size, then position, after the new state is
  // stored, so handlers that query the window see the final values.
  if (shown || hidden) sendInternal(id, WM_SHOWWINDOW, shown ? TRUE : FALSE, 0);
  if (sized) {
    sendInternal(
        id, WM_SIZE, SIZE_RESTORED,
        MAKELPARAM(static_cast<WORD>(rect.right - rect.left), static_cast<WORD>(rect.bottom - rect.top)));
  }
  if (moved)
    sendInternal(id, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
  notifyWaiters();
  if (hidden && w->parent == 0) ws().passForegroundFrom(id);
  if (!(uFlags & SWP_NOACTIVATE) && eligible) SetForegroundWindow(hWnd);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hWnd) {
  // Without SWP_NOACTIVATE this also makes the window the foreground one if it is visible and can
  // be activated.
  return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// The window's rectangle on the screen; a window of another process as the device table keeps it.
// False, with the error set, for a null rect or an unknown window.
bool screenRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  {
    std::lock_guard lock(ws().mutex);
    if (auto w = ws().findLocked(idOf(hWnd))) {
      // A local child is stored relative to its parent, so its origin is worked out by climbing
      // the parents while the mutex keeps them in place.
      const POINT origin = screenOriginLocked(*w);
      *lpRect = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
                     origin.y + (w->rect.bottom - w->rect.top)};
      return true;
    }
  }
  if (auto r = window_table::find(idOf(hWnd))) {
    *lpRect = r->rect;
    return true;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// Moves the point by the window's screen origin, sign +1 into the screen, -1 out of it.
BOOL offsetByOrigin(HWND hWnd, LPPOINT lpPoint, LONG sign) {
  RECT rc;
  if (!lpPoint || !screenRect(hWnd, &rc)) return FALSE;
  // For a window at 100,50, the client point 5,5 becomes 105,55 with sign +1, and -1 turns it
  // back. The origin of the window rectangle serves directly because windows have no frame.
  lpPoint->x += sign * rc.left;
  lpPoint->y += sign * rc.top;
  return TRUE;
}

}  // namespace

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  return screenRect(hWnd, lpRect) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the size of the screen rectangle is used, so this works for windows of other processes as
  // well.
  RECT rc;
  if (!screenRect(hWnd, &rc)) return FALSE;
  *lpRect = RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  return offsetByOrigin(hWnd, lpPoint, 1);
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  return offsetByOrigin(hWnd, lpPoint, -1);
}

HWND WindowFromPoint(POINT Point) {
  auto contains = [](const RECT& r, POINT p) {
    // The right and bottom edges lie outside, so two windows that share an edge do not both claim
    // the point.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  const DWORD foreground = window_table::foreground();
  {
    std::lock_guard lock(ws().mutex);
    std::vector<DWORD> order = ws().topLevel;
    auto fg = std::find(order.begin(), order.end(), foreground);
    // Moves the foreground window to the front and shifts those before it back by one, keeping
    // their order: A B C with C in the foreground becomes C A B. This is done on a copy, so the
    // real stacking order stays.
    if (fg != order.end()) std::rotate(order.begin(), fg, fg + 1);
    for (DWORD id : order) {
      auto w = ws().findLocked(id);
      if (!w || !(w->style & WS_VISIBLE) || !contains(w->rect, Point)) continue;
      // The deepest visible child under the point.
      POINT local{Point.x - w->rect.left, Point.y - w->rect.top};
      for (int depth = 0; depth < 64; ++depth) {
        bool descended = false;
        for (DWORD c : w->children) {
          auto child = ws().findLocked(c);
          if (child && (child->style & WS_VISIBLE) && contains(child->rect, local)) {
            // The point is carried along in the coordinates of the window reached so far, because
            // the next level's rectangles are relative to it.
            local.x -= child->rect.left;
            local.y -= child->rect.top;
            w = child;
            descended = true;
            break;
          }
        }
        if (!descended) break;
      }
      return handleOf(w->id);
    }
  }
  const auto table = window_table::snapshot();
  const WindowRecord* hit = nullptr;
  for (const WindowRecord& r : table.windows) {
    if (!r.topLevel() || !r.visible() || !contains(r.rect, Point)) continue;
    if (r.id == table.foreground) return handleOf(r.id);
    // The shell is only a fallback: it comes first in the table, and the first other window under
    // the point replaces it. Later windows do not replace that one, unless one holds the
    // foreground, which returns at once above.
    if (!hit || hit->id == kShellWindowId) hit = &r;
  }
  return hit ? handleOf(hit->id) : nullptr;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  auto w = localWindow(hWnd, "SetWindowTextW");
  if (!w) return FALSE;
  // Sent as a message so that the window's procedure can react or refuse; the title is stored when
  // DefWindowProcW receives it.
  return sendInternal(w->id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (auto w = ws().find(idOf(hWnd))) {
    std::u16string title;
    {
      std::lock_guard lock(ws().mutex);
      // Reads the stored title directly, without WM_GETTEXT, so a procedure that answers that
      // message with other text is not asked here.
      title = w->title;
    }
    return copyOut(title, lpString, nMaxCount);
  }
  if (auto r = window_table::find(idOf(hWnd))) return copyOut(r->title, lpString, nMaxCount);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  if (lpString && nMaxCount > 0) lpString[0] = u'\0';
  return 0;
}

int GetWindowTextLengthW(HWND hWnd) {
  if (auto w = ws().find(idOf(hWnd))) {
    std::lock_guard lock(ws().mutex);
    return static_cast<int>(w->title.size());
  }
  if (auto r = window_table::find(idOf(hWnd))) return static_cast<int>(r->title.size());
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  if (auto w = ws().find(idOf(hWnd))) {
    if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(window_table::selfPid());
    return w->queue->threadId;
  }
  if (auto r = window_table::find(idOf(hWnd))) {
    if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(r->pid);
    return r->threadId;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

HWND GetParent(HWND hWnd) {
  if (auto w = ws().find(idOf(hWnd))) {
    std::lock_guard lock(ws().mutex);
    return handleOf(w->parent ? w->parent : w->owner);
  }
  // The table records parents but not owners, so a top-level window of another process does not
  // report its owner here.
  if (auto r = window_table::find(idOf(hWnd))) return handleOf(r->parent);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
  std::lock_guard lock(ws().mutex);
  auto w = ws().findLocked(idOf(hWnd));
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const std::vector<DWORD>* siblings = &ws().topLevel;
  if (w->parent) {
    auto parent = ws().findLocked(w->parent);
    siblings = parent ? &parent->children : nullptr;
  }
  // Owner and child do not depend on the siblings, so they are answered before the checks on that
  // list.
  if (uCmd == GW_OWNER) return handleOf(w->owner);
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : handleOf(w->children.front());
  if (!siblings || siblings->empty()) return nullptr;
  auto it = std::find(siblings->begin(), siblings->end(), w->id);
  switch (uCmd) {
    case GW_HWNDFIRST:
      return handleOf(siblings->front());
    case GW_HWNDLAST:
      return handleOf(siblings->back());
    case GW_HWNDNEXT:
      // Next means further down the stacking order, toward the back of the list; previous means
      // toward the front. The ends return null, not the window at the other end.
      return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : handleOf(*(it + 1));
    case GW_HWNDPREV:
      return (it == siblings->end() || it == siblings->begin()) ? nullptr : handleOf(*(it - 1));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
  if (!hWndParent || !hWnd) return FALSE;
  std::lock_guard lock(ws().mutex);
  return ws().isDescendantLocked(idOf(hWnd), idOf(hWndParent)) ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
  return handleOf(kShellWindowId);
}

// ---- Painting ----

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  if (!hWnd) {
    {
      std::lock_guard lock(ws().mutex);
      // A null handle marks all windows of this process, each over its whole client area, and
      // ignores lpRect.
      for (auto& [id, w] : ws().windows) invalidateLocked(*w, nullptr, bErase != FALSE);
    }
    notifyWaiters();
    return TRUE;
  }
  if (auto w = ws().find(idOf(hWnd))) {
    {
      std::lock_guard lock(ws().mutex);
      invalidateLocked(*w, lpRect, bErase != FALSE);
    }
    // Threads waiting for messages have to wake up to find that there is something to paint.
    notifyWaiters();
    return TRUE;
  }
  auto r = window_table::find(idOf(hWnd));
  if (!r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (r->pid == 0) return TRUE;  // the shell repaints itself
  ipc::MessageRecord record;
  record.target = r->id;
  record.hasRect = lpRect != nullptr;
  if (lpRect) record.rect = *lpRect;
  record.erase = bErase != FALSE;
  // The update area lives in the owning process, so the request is sent there. Whether a rectangle
  // was given travels as its own flag, as a null one means the whole window.
  const auto reply = ipc::sendMessage(r->pid, ipc::Kind::kInvalidate, record);
  if (reply.status != NO_ERROR) {
    SetLastError(reply.status);
    return FALSE;
  }
  return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
  auto w = localWindow(hWnd, "ValidateRect");
  if (!w) return FALSE;
  std::lock_guard lock(ws().mutex);
  if (!w->hasUpdate) return TRUE;
  if (!lpRect) {
    w->hasUpdate = false;
    w->erase = false;
    return TRUE;
  }
  RECT& u = w->update;
  const RECT& v = *lpRect;
  // The update area stays one rectangle: a validated band that spans it is cut off, anything
  // else leaves it as it is (repainting a little more is harmless).
  if (v.left <= u.left && v.right >= u.right) {
    // With {0,0,100,100} pending, validating {0,0,100,40} moves the top to 40 and leaves
    // {0,40,100,100}. Validating {0,30,100,60} touches neither edge and changes nothing. The min
    // keeps a band that reaches past the bottom from inverting the area.
    if (v.top <= u.top && v.bottom > u.top) u.top = std::min(v.bottom, u.bottom);
    if (v.bottom >= u.bottom && v.top < u.bottom) u.bottom = std::max(v.top, u.top);
  }
  if (v.top <= u.top && v.bottom >= u.bottom) {
    if (v.left <= u.left && v.right > u.left) u.left = std::min(v.right, u.right);
    if (v.right >= u.right && v.left < u.right) u.right = std::max(v.left, u.left);
  }
  // Once the cuts have used up the whole area nothing is left to paint, and the pending erase goes
  // with it.
  if (isEmpty(u)) {
    w->hasUpdate = false;
    w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  auto w = localWindow(hWnd, "GetUpdateRect");
  if (!w) return FALSE;
  bool has = false;
  bool erase = false;
  {
    std::lock_guard lock(ws().mutex);
    has = w->hasUpdate;
    // Erasing is done here only if the caller asks for it and it is pending; otherwise it is left
    // for BeginPaint.
    erase = has && w->erase && bErase;
    if (lpRect) *lpRect = has ? w->update : RECT{0, 0, 0, 0};
  }
  if (erase) {
    HDC dc = GetDC(hWnd);
    const bool erased = sendInternal(w->id, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
    if (dc) ReleaseDC(hWnd, dc);
    std::lock_guard lock(ws().mutex);
    // Cleared only if the handler reported that it erased, so a refusal leaves the job pending.
    // The update area itself stays: this function does not validate.
    if (erased) w->erase = false;
  }
  return has ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd) {
  auto w = ws().find(idOf(hWnd));
  if (!w) return IsWindow(hWnd);  // another program paints its own windows
  bool paint = false;
  {
    std::lock_guard lock(ws().mutex);
    paint = w->hasUpdate && ws().visibleChainLocked(*w);
  }
  // Sent straight to the procedure, so the painting is done when this call returns and does not
  // wait for the message loop.
  if (paint) sendInternal(w->id, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *lpPaint = PAINTSTRUCT{};
  auto w = localWindow(hWnd, "BeginPaint");
  if (!w) return nullptr;
  bool erase = false;
  {
    std::lock_guard lock(ws().mutex);
    lpPaint->rcPaint = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    erase = w->hasUpdate && w->erase;
    // Cleared before any painting, so an invalidation that arrives while the handler draws is kept
    // for the next WM_PAINT and not lost at the end.
    w->hasUpdate = false;
    w->erase = false;
  }
  lpPaint->hdc = GetDC(hWnd);
  if (erase) {
    // fErase tells the painter the background still needs erasing.
    lpPaint->fErase =
        sendInternal(w->id, WM_ERASEBKGND, reinterpret_cast<WPARAM>(lpPaint->hdc), 0) ? FALSE : TRUE;
  }
  return lpPaint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  // Only the device context is left to release, as BeginPaint has already validated the area.
  if (lpPaint && lpPaint->hdc) ReleaseDC(hWnd, lpPaint->hdc);
  return TRUE;
}

// ---- Focus, activation, foreground ----

HWND SetFocus(HWND hWnd) {
  auto q = ws().currentQueue();
  DWORD old = 0;
  const DWORD id = idOf(hWnd);
  {
    std::lock_guard lock(ws().mutex);
    old = q->focus;
    // The last focus window may have been destroyed since; it then gets no message and is not
    // returned.
    if (old && !ws().findLocked(old)) old = 0;
    if (id) {
      auto w = ws().findLocked(id);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // Focus belongs to a thread's queue, so only windows of the calling thread can take it. A
      // null handle skips these checks and just clears the focus.
      if (w->queue != q) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      if (w->style & WS_DISABLED) return nullptr;
    }
    if (old == id) return handleOf(old);
    // Stored before the messages go out, so a handler that calls GetFocus sees the new window. The
    // old window is told that it loses the focus before the new one is told that it gains it.
    q->focus = id;
  }
  if (old) ws().callWindow(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  if (id) ws().callWindow(id, WM_SETFOCUS, static_cast<WPARAM>(old), 0);
  return handleOf(old);
}

HWND GetFocus() {
  auto q = ws().currentQueue();
  std::lock_guard lock(ws().mutex);
  // Checked against the live windows, since the queue may still hold the id of a destroyed one.
  return ws().findLocked(q->focus) ? handleOf(q->focus) : nullptr;
}

HWND SetCapture(HWND hWnd) {
  auto q = ws().currentQueue();
  std::lock_guard lock(ws().mutex);
  const DWORD old = q->capture;
  auto w = ws().findLocked(idOf(hWnd));
  // A window that is unknown or belongs to another thread clears the capture instead of failing;
  // the previous holder is returned either way.
  q->capture = (w && w->queue == q) ? w->id : 0;
  return ws().findLocked(old) ? handleOf(old) : nullptr;
}

BOOL ReleaseCapture() {
  auto q = ws().currentQueue();
  std::lock_guard lock(ws().mutex);
  q->capture = 0;
  return TRUE;
}

HWND GetCapture() {
  auto q = ws().currentQueue();
  std::lock_guard lock(ws().mutex);
  return ws().findLocked(q->capture) ? handleOf(q->capture) : nullptr;
}

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  if ((lpClassName && IS_INTRESOURCE(lpClassName)) || (lpWindowName && IS_INTRESOURCE(lpWindowName))) {
    windowTrace("FindWindowW: class atoms are not supported");
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string cls = fromWide(lpClassName);
  const std::u16string title = fromWide(lpWindowName);
  for (const WindowRecord& r : window_table::snapshot().windows) {
    if (!r.topLevel()) continue;
    // Class names compare without regard to case, as in registration, while the title must match
    // exactly. Among several matches the oldest window wins, since the table is in creation order.
    if (!cls.empty() && !equalsNoCase(r.className, cls)) continue;
    if (lpWindowName && r.title != title) continue;
    return handleOf(r.id);
  }
  return nullptr;
}

HWND GetForegroundWindow() {
  return handleOf(window_table::foreground());
}

BOOL SetForegroundWindow(HWND hWnd) {
  DWORD id = 0;
  {
    std::lock_guard lock(ws().mutex);
    // A child cannot hold the foreground, so the request goes to its top-level window.
    if (ws().findLocked(idOf(hWnd))) id = ws().topLevelOfLocked(idOf(hWnd));
  }
  if (!id) {
    // A window of another process, or the shell: climb its parents in the table.
    const auto table = window_table::snapshot();
    DWORD candidate = idOf(hWnd);
    for (int depth = 0; depth < 64 && candidate; ++depth) {
      auto it = std::find_if(table.windows.begin(), table.windows.end(),
                             [&](const WindowRecord& r) { return r.id == candidate; });
      if (it == table.windows.end()) break;
      if (it->topLevel()) {
        id = it->id;
        break;
      }
      candidate = it->parent;
    }
  }
  if (!id) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const DWORD old = window_table::setForeground(id);
  if (old == id) return TRUE;
  // Zero may mean that the id is not in the table or that no earlier holder was reported, so the
  // current foreground is read again to tell success from failure.
  if (old == 0) {
    if (window_table::foreground() == id) return TRUE;  // it had the foreground already
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Reached only when the foreground really moved, and after the table was changed, so activation
  // handlers that ask for the foreground window see the new one.
  ws().activationChanged(old, id);
  return TRUE;
}

HWND GetActiveWindow() {
  auto q = ws().currentQueue();
  std::lock_guard lock(ws().mutex);
  return ws().findLocked(q->active) ? handleOf(q->active) : nullptr;
}

HWND SetActiveWindow(HWND hWnd) {
  // Read before the switch, which replaces the active window.
  const HWND previous = GetActiveWindow();
  auto w = ws().find(idOf(hWnd));
  // Activation is limited to windows of the calling thread; SetForegroundWindow, which does the
  // work, also accepts windows of other threads and processes.
  if (!w || w->queue != ws().currentQueue()) {
    SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  SetForegroundWindow(hWnd);
  return previous;
}

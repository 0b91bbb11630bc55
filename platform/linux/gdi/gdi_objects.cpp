// The handle table, stock objects and the resolution of device contexts into surfaces.
#include "platform/linux/gdi/gdi_objects.h"

#include <algorithm>
#include <array>
#include <climits>

#include "platform/linux/gdi/gdi_trace.h"
#include "platform/winuser.h"

namespace platform {

// Keeps graphics objects reachable through numeric handles and turns a device context handle into
// a surface ready for drawing. A drawing call builds a DcDrawing, which looks the handle up in the
// shared table and has resolveDcSurface choose the window surface or the selected bitmap, with its
// colour table, origin and clip. Palette colours are copied into a scratch vector that the
// resolved surface may then refer to, so that vector has to live as long as the drawing. Stock
// objects are built on first request and registered in the same table. The handle table, each
// palette and the window surface provider have separate locks.
void PaletteObject::copyTable(std::vector<RGBQUAD>& out) const {
  std::lock_guard lock(mutex);
  out.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // PALETTEENTRY starts with red and RGBQUAD with blue, so the channels are reordered here;
    // peFlags is dropped.
    out[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  }
}

// Handles go up in steps of 4: the first is 0x10010, the next 0x10014. The object must not be
// null. Its handle and stock fields are written before it enters the map and under the same lock,
// so a thread that finds it sees both filled in.
uintptr_t ObjectTable::add(std::shared_ptr<GdiObject> object, bool stock) {
  std::lock_guard lock(m_mutex);
  const uintptr_t handle = m_next;
  m_next += 4;
  object->handle = handle;
  object->stock = stock;
  m_objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<GdiObject> ObjectTable::find(uintptr_t handle) {
  std::lock_guard lock(m_mutex);
  return findLocked(handle);
}

// The caller must already hold mutex(). That lets a lookup and a following change form one step;
// calling find() there instead would lock the non-recursive mutex twice.
std::shared_ptr<GdiObject> ObjectTable::findLocked(uintptr_t handle) {
  auto it = m_objects.find(handle);
  return it == m_objects.end() ? nullptr : it->second;
}

std::shared_ptr<GdiObject> ObjectTable::remove(uintptr_t handle) {
  std::lock_guard lock(m_mutex);
  return removeLocked(handle);
}

// Needs mutex() held by the caller. The pointer is moved out before the erase, so the object
// outlives its handle and is destroyed only when its last owner lets go.
std::shared_ptr<GdiObject> ObjectTable::removeLocked(uintptr_t handle) {
  auto it = m_objects.find(handle);
  if (it == m_objects.end()) return nullptr;
  auto object = std::move(it->second);
  m_objects.erase(it);
  return object;
}

ObjectTable& objectTable() {
  // Never destroyed: objects may be released by any thread until the process ends.
  static auto* table = new ObjectTable();
  return *table;
}

std::shared_ptr<DcObject> findDc(HDC hdc) {
  auto object = objectTable().find(handleValue(hdc));
  // The static cast below checks nothing, so the type test has to come first.
  if (!object || (object->type != OBJ_DC && object->type != OBJ_MEMDC)) return nullptr;
  return std::static_pointer_cast<DcObject>(object);
}

std::span<const PALETTEENTRY> defaultPaletteEntries() {
  static constexpr std::array<PALETTEENTRY, 20> kEntries = {{
      {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
      {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
      {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
      {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
  }};
  return kEntries;
}

namespace {

constexpr int kStockCount = 18;

// Both arrays are indexed by stock index. A slot with no object keeps a null pointer and handle 0.
struct StockTable {
  std::array<std::shared_ptr<GdiObject>, kStockCount> objects;
  std::array<uintptr_t, kStockCount> handles{};
};

std::shared_ptr<GdiObject> makeBrush(UINT style, COLORREF color) {
  auto brush = std::make_shared<BrushObject>();
  brush->style = style;
  brush->color = color;
  return brush;
}

std::shared_ptr<GdiObject> makePen(int style, COLORREF color) {
  auto pen = std::make_shared<PenObject>();
  pen->style = style;
  pen->color = color;
  return pen;
}

std::shared_ptr<GdiObject> makeFont(bool fixed) {
  auto font = std::make_shared<FontObject>();
  // A negative lfHeight asks for a character height rather than a cell height.
  font->logFont.lfHeight = -kDefaultFontEm;
  font->logFont.lfWeight = FW_NORMAL;
  font->logFont.lfPitchAndFamily = fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS;
  const char16_t* face = fixed ? u"Courier New" : u"System";
  // Stopping at LF_FACESIZE - 1 leaves the last element zero, so the name stays terminated.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) font->logFont.lfFaceName[i] = face[i];
  std::string error;
  font->instance = openFont(font->logFont, &error);
  return font;
}

// The first caller builds the table while concurrent callers wait on the static's initialisation.
// Building it calls ObjectTable::add, so the first call must not come from code holding the object
// table's lock.
const StockTable& stockTable() {
  static const StockTable* table = [] {
    auto* t = new StockTable();
    t->objects[WHITE_BRUSH] = makeBrush(BS_SOLID, RGB(255, 255, 255));
    t->objects[LTGRAY_BRUSH] = makeBrush(BS_SOLID, RGB(192, 192, 192));
    t->objects[GRAY_BRUSH] = makeBrush(BS_SOLID, RGB(128, 128, 128));
    t->objects[DKGRAY_BRUSH] = makeBrush(BS_SOLID, RGB(64, 64, 64));
    t->objects[BLACK_BRUSH] = makeBrush(BS_SOLID, RGB(0, 0, 0));
    t->objects[NULL_BRUSH] = makeBrush(BS_NULL, 0);
    t->objects[WHITE_PEN] = makePen(PS_SOLID, RGB(255, 255, 255));
    t->objects[BLACK_PEN] = makePen(PS_SOLID, RGB(0, 0, 0));
    t->objects[NULL_PEN] = makePen(PS_NULL, 0);
    t->objects[OEM_FIXED_FONT] = makeFont(true);
    t->objects[ANSI_FIXED_FONT] = makeFont(true);
    t->objects[ANSI_VAR_FONT] = makeFont(false);
    t->objects[SYSTEM_FONT] = makeFont(false);
    t->objects[DEVICE_DEFAULT_FONT] = makeFont(false);
    auto palette = std::make_shared<PaletteObject>();
    const auto entries = defaultPaletteEntries();
    palette->entries.assign(entries.begin(), entries.end());
    t->objects[DEFAULT_PALETTE] = palette;
    t->objects[SYSTEM_FIXED_FONT] = makeFont(true);
    t->objects[DEFAULT_GUI_FONT] = makeFont(false);
    for (int i = 0; i < kStockCount; ++i) {
      if (t->objects[static_cast<size_t>(i)]) {
        // The pointer is copied, so the stock table remains an owner even if the handle is removed
        // from the object table.
        t->handles[static_cast<size_t>(i)] = objectTable().add(t->objects[static_cast<size_t>(i)], true);
      }
    }
    return t;
  }();
  return *table;
}

}  // namespace

// An index out of range returns null and leaves *handle untouched, while an unfilled slot returns
// null and writes 0.
std::shared_ptr<GdiObject> stockObject(int index, uintptr_t* handle) {
  if (index < 0 || index >= kStockCount) return nullptr;
  const StockTable& table = stockTable();
  if (handle) *handle = table.handles[static_cast<size_t>(index)];
  return table.objects[static_cast<size_t>(index)];
}

// A top byte of 0x01 marks a palette index in the low 16 bits: without a DC palette, 0x01000003
// picks default entry 3 and gives RGB(128, 128, 0). An index past the table gives black. Other
// values just lose their top byte.
COLORREF resolveColor(const DcObject& dc, COLORREF color) {
  if ((color >> 24) == 0x01) {
    const WORD index = static_cast<WORD>(color & 0xFFFF);
    std::vector<RGBQUAD> table;
    if (dc.palette) {
      dc.palette->copyTable(table);
    } else {
      for (const PALETTEENTRY& e : defaultPaletteEntries())
        table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    }
    if (index >= table.size()) return RGB(0, 0, 0);
    return RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
  }
  return color & 0x00FFFFFF;
}

// The result is a view into bitmap.colorTable or scratch, so neither may be changed or destroyed
// while it is in use. Formats other than kIndexed8 give an empty span.
std::span<const RGBQUAD> bitmapTable(const BitmapObject& bitmap, const DcObject* dc,
                                     std::vector<RGBQUAD>& scratch) {
  if (bitmap.view.format != PixelFormat::kIndexed8) return {};
  if (!bitmap.paletteRelative) return bitmap.colorTable;
  if (dc && dc->palette) {
    dc->palette->copyTable(scratch);
  } else {
    scratch.clear();
    for (const PALETTEENTRY& e : defaultPaletteEntries())
      scratch.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  }
  return scratch;
}

int toSurface(int value, int origin) {
  // The sum is taken in 64 bits and then clamped, so INT_MAX with origin 10 stays INT_MAX instead
  // of overflowing.
  return static_cast<int>(std::clamp<int64_t>(int64_t{value} + origin, INT_MIN, INT_MAX));
}

RECT toSurfaceRect(const RECT& r, const POINT& origin) {
  return rectOffset(r, origin.x, origin.y);
}

// On failure out is left unchanged. On success it points into dc through the dirty rectangle and
// possibly into scratch, so both must outlive it.
bool resolveDcSurface(DcObject& dc, std::vector<RGBQUAD>& scratch, DcSurface& out) {
  if (dc.isWindowDc()) {
    if (!dc.surface || !dc.surface->view.pixels) return false;
    out.target.view = dc.surface->view;
    out.target.table = {};
    if (out.target.view.format == PixelFormat::kIndexed8) {
      // This temporary only steers bitmapTable to the palette branch. The returned span refers to
      // scratch, so it stays valid after the temporary is gone.
      BitmapObject paletteOnly;
      paletteOnly.view.format = PixelFormat::kIndexed8;
      paletteOnly.paletteRelative = true;
      out.target.table = bitmapTable(paletteOnly, &dc, scratch);
    }
    out.origin = dc.surface->origin;
    out.bounds = RECT{0, 0, out.target.view.width, out.target.view.height};
    out.target.clip = rectIntersect(out.bounds, dc.surface->clip);
  } else {
    if (!dc.bitmap || !dc.bitmap->view.pixels) return false;
    out.target.view = dc.bitmap->view;
    out.target.table = bitmapTable(*dc.bitmap, &dc, scratch);
    out.origin = POINT{0, 0};
    out.bounds = RECT{0, 0, out.target.view.width, out.target.view.height};
    out.target.clip = out.bounds;
  }
  // The DC's clip is in DC coordinates and is shifted first: with origin (100, 50), {0, 0, 20, 10}
  // becomes {100, 50, 120, 60}. Intersecting means it can only narrow the clip.
  if (dc.hasClip) out.target.clip = rectIntersect(out.target.clip, toSurfaceRect(dc.clip, out.origin));
  out.target.dirty = &dc.dirty;
  return true;
}

// Holding the shared pointer keeps the DC alive for the whole call, even if its handle is removed
// meanwhile. Callers must test valid before using s, since it is set only after both steps
// succeed.
DcDrawing::DcDrawing(HDC hdc, const char* function) : dc(findDc(hdc)) {
  if (!dc) {
    gdiFail(ERROR_INVALID_HANDLE, function, "not a device context");
    return;
  }
  if (!resolveDcSurface(*dc, scratch, s)) {
    gdiFail(ERROR_INVALID_HANDLE, function, "the device context has no surface");
    return;
  }
  valid = true;
}

namespace {

std::mutex& providerMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

WindowSurfaceProvider& installedProvider() {
  static auto* provider = new WindowSurfaceProvider();
  return *provider;
}

// The built-in provider: the off-screen screen surface, windows placed by their client area.
std::optional<WindowSurface> builtInSurface(HWND hWnd) {
  WindowSurface surface;
  surface.view = defaultScreenSurface();
  surface.clip = RECT{0, 0, surface.view.width, surface.view.height};
  // A null window means the whole screen, with the origin left at its default.
  if (!hWnd) return surface;
  if (!IsWindow(hWnd)) return std::nullopt;
  POINT origin{0, 0};
  RECT client{0, 0, 0, 0};
  if (ClientToScreen(hWnd, &origin) && GetClientRect(hWnd, &client)) {
    surface.origin = origin;
    // The client rectangle is moved to screen coordinates and cut to the screen. With origin (-50,
    // 10), a 200 by 100 client area spans x from -50 to 150, so its clip starts at 0 while the
    // origin stays at -50.
    surface.clip = rectIntersect(surface.clip, rectOffset(client, origin.x, origin.y));
  }
  return surface;
}

}  // namespace

// Storing an empty provider brings back the built-in surface, because acquireWindowSurface tests
// for one.
void setWindowSurface(WindowSurfaceProvider provider) {
  std::lock_guard lock(providerMutex());
  installedProvider() = std::move(provider);
}

SurfaceView defaultScreenSurface() {
  // Kept for the life of the process: window DCs of any thread may still point into it at exit.
  static auto* pixels = new std::vector<uint8_t>(static_cast<size_t>(kScreenWidth) * kScreenHeight * 2);
  SurfaceView view;
  view.pixels = pixels->data();
  view.width = kScreenWidth;
  view.height = kScreenHeight;
  view.stride = kScreenWidth * 2;
  view.format = PixelFormat::kRgb565;
  return view;
}

std::optional<WindowSurface> acquireWindowSurface(HWND hWnd) {
  WindowSurfaceProvider provider;
  {
    std::lock_guard lock(providerMutex());
    // The provider is copied under the lock but called outside it, so it may itself call
    // setWindowSurface without deadlock. A replaced provider can therefore still be running after
    // setWindowSurface returns.
    provider = installedProvider();
  }
  if (provider) return provider(hWnd);
  return builtInSurface(hWnd);
}

}  // namespace platform

// The graphics objects behind the handles, the handle table and the resolution of a DC into a surface.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"
#include "platform/linux/gdi/font_engine.h"
#include "platform/linux/gdi/pixel_format.h"
#include "platform/linux/gdi/raster.h"
#include "platform/linux/gdi/window_surface.h"

namespace platform {

struct GdiObject {
  explicit GdiObject(DWORD objectType) : type(objectType) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  const DWORD type;  // OBJ_*
  bool stock = false;
  uintptr_t handle = 0;
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  std::vector<uint8_t> storage;  // sized once: the bits pointer handed out stays put
  SurfaceView view;
  bool dib = false;
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {0, 0, 0};
  std::vector<RGBQUAD> colorTable;  // indexed bitmaps with their own colours
  bool paletteRelative = false;     // pixel i is entry i of the drawing DC's palette
  uintptr_t selectedInto = 0;       // the memory DC holding it; guarded by the table lock
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct PaletteObject : GdiObject {
  PaletteObject() : GdiObject(OBJ_PAL) {}
  mutable std::mutex mutex;
  std::vector<PALETTEENTRY> entries;
  // The entries as a colour table (copied under the lock).
  void copyTable(std::vector<RGBQUAD>& out) const;
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION) {}
  RECT rect{0, 0, 0, 0};
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONTW logFont{};
  std::shared_ptr<FontInstance> instance;  // null when no font file could be opened
};

struct DcObject : GdiObject {
  explicit DcObject(DWORD objectType) : GdiObject(objectType) {}
  bool isWindowDc() const { return type == OBJ_DC; }

  HWND window = nullptr;
  std::optional<WindowSurface> surface;  // window and screen DCs
  std::shared_ptr<BitmapObject> bitmap;  // memory DCs
  std::shared_ptr<BitmapObject> defaultBitmap;
  std::shared_ptr<BrushObject> brush;
  std::shared_ptr<PenObject> pen;
  std::shared_ptr<FontObject> font;
  std::shared_ptr<PaletteObject> palette;
  uintptr_t hBitmap = 0, hBrush = 0, hPen = 0, hFont = 0, hPalette = 0;

  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = TA_TOP | TA_LEFT;
  POINT position{0, 0};
  bool hasClip = false;
  RECT clip{0, 0, 0, 0};   // DC coordinates
  RECT dirty{0, 0, 0, 0};  // surface coordinates touched since GetDC
};

// The table of every live object. Handles are never reused.
class ObjectTable {
 public:
  uintptr_t add(std::shared_ptr<GdiObject> object, bool stock = false);
  std::shared_ptr<GdiObject> find(uintptr_t handle);
  // Removes and returns the object (null when unknown).
  std::shared_ptr<GdiObject> remove(uintptr_t handle);
  // Guards the table and every BitmapObject::selectedInto.
  std::mutex& mutex() { return m_mutex; }
  std::shared_ptr<GdiObject> findLocked(uintptr_t handle);
  std::shared_ptr<GdiObject> removeLocked(uintptr_t handle);

 private:
  std::mutex m_mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> m_objects;
  uintptr_t m_next = 0x10010;
};

ObjectTable& objectTable();

inline uintptr_t handleValue(const void* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}
template <class H>
H toHandle(uintptr_t value) {
  return reinterpret_cast<H>(value);
}

template <class T>
std::shared_ptr<T> findObject(const void* handle, DWORD type) {
  auto object = objectTable().find(handleValue(handle));
  if (!object || object->type != type) return nullptr;
  return std::static_pointer_cast<T>(object);
}

// A memory DC (OBJ_MEMDC) or a window DC (OBJ_DC).
std::shared_ptr<DcObject> findDc(HDC hdc);

// Stock objects by GetStockObject index (null for an unknown index).
std::shared_ptr<GdiObject> stockObject(int index, uintptr_t* handle = nullptr);

// 20-entry default palette of the device.
std::span<const PALETTEENTRY> defaultPaletteEntries();

// COLORREF with its palette flags resolved through the DC's palette.
COLORREF resolveColor(const DcObject& dc, COLORREF color);

// The surface a DC draws into, with its colour table, its clip in surface coordinates and the
// translation from DC to surface coordinates. The scratch vector holds a palette-resolved table.
struct DcSurface {
  RasterTarget target;
  POINT origin{0, 0};
  RECT bounds{0, 0, 0, 0};  // the whole surface
};
bool resolveDcSurface(DcObject& dc, std::vector<RGBQUAD>& scratch, DcSurface& out);

// The colour table of a bitmap as drawn from a DC (dc may be null: the default palette).
std::span<const RGBQUAD> bitmapTable(const BitmapObject& bitmap, const DcObject* dc,
                                     std::vector<RGBQUAD>& scratch);

// DC coordinates to surface coordinates, saturating.
int toSurface(int value, int origin);
RECT toSurfaceRect(const RECT& r, const POINT& origin);

// A DC resolved for one drawing call; valid is false (and the failure traced) when the handle is
// not a DC or the DC has nothing to draw into.
struct DcDrawing {
  DcDrawing(HDC hdc, const char* function);
  std::shared_ptr<DcObject> dc;
  std::vector<RGBQUAD> scratch;
  DcSurface s;
  bool valid = false;

  // A colour of the DC as a pixel of its surface.
  uint32_t pixel(COLORREF color) const {
    return colorToPixel(s.target.view.format, resolveColor(*dc, color), s.target.table);
  }
  RECT toDevice(const RECT& r) const { return toSurfaceRect(r, s.origin); }
};

// The surface GetDC hands out for a window (see window_surface.h).
std::optional<WindowSurface> acquireWindowSurface(HWND hWnd);

}  // namespace platform

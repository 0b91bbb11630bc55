// Shared set-up of the OSD tests: a device with a generated picture pack, a test window, the surfaces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "osd/osd_defs.h"
#include "osd/osd_panel.h"
#include "osd/osd_resource.h"
#include "osd/osd_surfaces.h"
#include "osd/osd_tables.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/winuser.h"
#include "support/temp_device.h"

namespace osd_test {

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};

// Palette of the generated pictures: index 0 is the transparent magenta, index 1 + k the colour
// of cell k. Every colour is exact in 5-5-5 (multiples of 8), so composited pixels compare exactly.
inline Rgb CellColor(int nCell) {
  static constexpr Rgb kColors[] = {{248, 0, 0},   {0, 248, 0},     {0, 0, 248},   {248, 248, 0},
                                    {0, 248, 248}, {248, 128, 0},   {128, 64, 32}, {32, 128, 64},
                                    {64, 32, 128}, {200, 200, 200}, {96, 96, 0},   {0, 96, 96}};
  return kColors[static_cast<size_t>(nCell) % std::size(kColors)];
}
inline constexpr Rgb kTransparent = {255, 0, 255};

inline WORD To555(Rgb c) {
  return static_cast<WORD>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
}
inline WORD To555(COLORREF cr) {
  return To555(Rgb{GetRValue(cr), GetGValue(cr), GetBValue(cr)});
}
inline constexpr WORD kKey555 = 0x0020;  // OSD_COLOR_KEY in 5-5-5

// A one-frame GIF89a with a 256-entry global table. LZW is written uncompressed: a clear code
// every 100 literals keeps the codes 9 bits wide.
inline std::vector<uint8_t> EncodeGif(int nWidth, int nHeight, const std::vector<Rgb>& palette,
                                      const std::vector<uint8_t>& pixels, int nTransparent) {
  std::vector<uint8_t> out;
  auto put16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  for (char c : std::string("GIF89a")) out.push_back(static_cast<uint8_t>(c));
  put16(nWidth);
  put16(nHeight);
  out.push_back(0xF7);  // global table of 256 entries, 8 bits of colour resolution
  out.push_back(0);
  out.push_back(0);
  for (int i = 0; i < 256; ++i) {
    const Rgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : Rgb{0, 0, 0};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  if (nTransparent >= 0) {
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, static_cast<uint8_t>(nTransparent), 0x00});
  }
  out.push_back(0x2C);
  put16(0);
  put16(0);
  put16(nWidth);
  put16(nHeight);
  out.push_back(0);
  out.push_back(8);  // minimum code size

  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int nBits = 0;
  auto code = [&](int c) {
    bits |= static_cast<uint32_t>(c) << nBits;
    nBits += 9;
    while (nBits >= 8) {
      data.push_back(static_cast<uint8_t>(bits & 0xFF));
      bits >>= 8;
      nBits -= 8;
    }
  };
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % 100 == 0) code(256);
    code(pixels[i]);
  }
  code(257);
  if (nBits > 0) data.push_back(static_cast<uint8_t>(bits & 0xFF));
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(i),
               data.begin() + static_cast<ptrdiff_t>(i + n));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

// A strip of nCells cells of nCellWidth x nCellHeight: cell k solid in CellColor(k) with a
// transparent border of nMargin pixels.
inline std::vector<uint8_t> StripGif(int nCells, int nCellWidth, int nCellHeight, int nMargin = 0) {
  std::vector<Rgb> palette = {kTransparent};
  for (int k = 0; k < 12; ++k) palette.push_back(CellColor(k));
  const int nWidth = nCells * nCellWidth;
  std::vector<uint8_t> pixels(static_cast<size_t>(nWidth) * static_cast<size_t>(nCellHeight));
  for (int y = 0; y < nCellHeight; ++y) {
    for (int x = 0; x < nWidth; ++x) {
      const int cx = x % nCellWidth;
      const bool bBorder =
          cx < nMargin || cx >= nCellWidth - nMargin || y < nMargin || y >= nCellHeight - nMargin;
      pixels[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)] =
          bBorder ? 0 : static_cast<uint8_t>(1 + (x / nCellWidth) % 12);
    }
  }
  return EncodeGif(nWidth, nCellHeight, palette, pixels, 0);
}

// A fresh device with a resource-only module of generated OSD pictures.
class OsdTestPack {
 public:
  OsdTestPack() : m_folder(m_device.root() / "pack") {
    static int s_nPack = 0;
    m_moduleName = "OsdTestPack" + std::to_string(++s_nPack) + ".dll";
    std::filesystem::create_directories(m_folder / "OSDGIFSRC");
    std::ofstream(m_device.root() / "modules.txt") << m_moduleName << " pack:" << m_folder.string() << "\n";
  }
  ~OsdTestPack() {
    SetOsdResourceModule(nullptr);
    if (m_hModule) FreeLibrary(m_hModule);
  }
  OsdTestPack(const OsdTestPack&) = delete;
  OsdTestPack& operator=(const OsdTestPack&) = delete;

  void AddFile(LONG nId, const std::vector<uint8_t>& bytes) {
    std::ofstream out(m_folder / "OSDGIFSRC" / (std::to_string(nId) + ".gif"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void AddStrip(LONG nId, int nCells, int nCellWidth, int nCellHeight, int nMargin = 0) {
    AddFile(nId, StripGif(nCells, nCellWidth, nCellHeight, nMargin));
  }
  // Every picture the panel tables name, each cell the size of its (first) item.
  void AddTablePictures() {
    std::set<LONG> done;
    for (auto rows : {MainPanelRows(), MenuPanelRows()}) {
      for (const OsdTableRow& row : rows) {
        if (row.nKind != OSD_KIND_IMAGE || !done.insert(row.nPicture).second) continue;
        AddStrip(row.nPicture, row.nCells, row.nWidth, row.nHeight);
      }
    }
    // Pictures set at run time into the about logo.
    for (LONG nId : {1489, 1490, 1491}) AddStrip(nId, 1, 47, 47);
  }
  void AddStrings(const std::string& text) {
    std::filesystem::create_directories(m_folder / "strings");
    std::ofstream(m_folder / "strings" / "0409.txt") << text;
  }
  // Loads the module and makes it LoadOsdSrc's module.
  HINSTANCE Load() {
    if (!m_hModule) m_hModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(ModuleName().c_str()));
    SetOsdResourceModule(m_hModule);
    return m_hModule;
  }
  std::u16string ModuleName() const { return std::u16string(m_moduleName.begin(), m_moduleName.end()); }
  TempDevice& Device() { return m_device; }

 private:
  TempDevice m_device;
  std::filesystem::path m_folder;
  std::string m_moduleName;
  HINSTANCE m_hModule = nullptr;
};

// A top-level window of the calling thread that records its WM_COMMAND and lets a test paint.
class OsdTestWindow {
 public:
  struct Command {
    WPARAM wParam;
    LPARAM lParam;
  };

  OsdTestWindow() {
    static bool s_bRegistered = false;
    if (!s_bRegistered) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = &OsdTestWindow::Proc;
      wc.lpszClassName = u"OsdTestWindow";
      RegisterClassW(&wc);
      s_bRegistered = true;
    }
    Current() = this;
    m_hWnd = CreateWindowExW(0, u"OsdTestWindow", u"osd", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                             nullptr, nullptr);
  }
  ~OsdTestWindow() {
    if (m_hWnd) DestroyWindow(m_hWnd);
    Current() = nullptr;
  }
  OsdTestWindow(const OsdTestWindow&) = delete;
  OsdTestWindow& operator=(const OsdTestWindow&) = delete;

  HWND Handle() const { return m_hWnd; }
  // Validates what is pending without painting, so the next counts start clean.
  void Settle() {
    ValidateRect(m_hWnd, nullptr);
    m_aPaints.clear();
    m_aCommands.clear();
  }

  std::vector<Command> m_aCommands;
  std::vector<RECT> m_aPaints;  // the paint rectangle of every WM_PAINT
  std::function<void(const RECT&)> m_onPaint;

 private:
  static OsdTestWindow*& Current() {
    static OsdTestWindow* s_pWindow = nullptr;
    return s_pWindow;
  }
  static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    OsdTestWindow* self = Current();
    if (self && uMsg == WM_COMMAND) {
      self->m_aCommands.push_back({wParam, lParam});
      return 0;
    }
    if (self && uMsg == WM_PAINT) {
      PAINTSTRUCT ps = {};
      BeginPaint(hWnd, &ps);
      self->m_aPaints.push_back(ps.rcPaint);
      if (self->m_onPaint) self->m_onPaint(ps.rcPaint);
      EndPaint(hWnd, &ps);
      return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  }

  HWND m_hWnd = nullptr;
};

// The composition, work and rotation bitmaps, as the application makes them.
class OsdTestSurfaces {
 public:
  OsdTestSurfaces() {
    CreateDibBuffer(240, 320, m_hComposition, m_pComposition, m_nPadding, 15, TRUE);
    CreateDibBuffer(320, 120, m_hWork, m_pWork, m_nPadding, 15, TRUE);
    CreateDibBuffer(120, 320, m_hRotation, m_pRotation, m_nPadding, 15, TRUE);
    m_hdc = CreateCompatibleDC(nullptr);
    m_hOld = SelectObject(m_hdc, m_hComposition);
    Clear(kKey555);
  }
  ~OsdTestSurfaces() {
    SelectObject(m_hdc, m_hOld);
    DeleteDC(m_hdc);
    DeleteDibBuffer(m_hComposition, m_pComposition, m_nPadding);
    DeleteDibBuffer(m_hWork, m_pWork, m_nPadding);
    DeleteDibBuffer(m_hRotation, m_pRotation, m_nPadding);
  }
  OsdTestSurfaces(const OsdTestSurfaces&) = delete;
  OsdTestSurfaces& operator=(const OsdTestSurfaces&) = delete;

  void Clear(WORD w) {
    auto* p = static_cast<WORD*>(m_pComposition);
    std::fill(p, p + 240 * 320, w);
  }
  // A context for one paint of rc (window coordinates; Paint maps it in place).
  OsdDrawContext Context(RECT& rc, bool bWithRotation = true) {
    return OsdDrawContext{.hdcTarget = m_hdc,
                          .prcUpdate = &rc,
                          .hWorkBitmap = m_hWork,
                          .pWorkPixels = m_pWork,
                          .pExtraPixels = nullptr,
                          .nDisplayRotation = 0,
                          .hRotationBitmap = bWithRotation ? m_hRotation : nullptr,
                          .pRotationPixels = bWithRotation ? m_pRotation : nullptr};
  }
  WORD Pixel(LONG x, LONG y) const { return static_cast<const WORD*>(m_pComposition)[y * 240 + x]; }
  // How many pixels of the rectangle have the value w.
  int Count(const RECT& rc, WORD w) const {
    int n = 0;
    for (LONG y = std::max<LONG>(rc.top, 0); y < std::min<LONG>(rc.bottom, 320); ++y) {
      for (LONG x = std::max<LONG>(rc.left, 0); x < std::min<LONG>(rc.right, 240); ++x) n += Pixel(x, y) == w;
    }
    return n;
  }
  // The number of pixels anywhere that differ from the colour key.
  int CountNotKey() const { return 240 * 320 - Count(RECT{0, 0, 240, 320}, kKey555); }
  HDC Dc() const { return m_hdc; }
  void* CompositionPixels() const { return m_pComposition; }

 private:
  HBITMAP m_hComposition = nullptr;
  HBITMAP m_hWork = nullptr;
  HBITMAP m_hRotation = nullptr;
  void* m_pComposition = nullptr;
  void* m_pWork = nullptr;
  void* m_pRotation = nullptr;
  LONG m_nPadding = 0;
  HDC m_hdc = nullptr;
  HGDIOBJ m_hOld = nullptr;
};

// Rows for test panels (positions for coordinate type 0): the kind and place, then each kind's own
// fields.
inline OsdTableRow PlacedRow(LONG nKind, LONG nId, DWORD dwFlags, LONG nWidth, LONG nHeight, LONG x, LONG y) {
  return OsdTableRow{
      .nKind = nKind, .nId = nId, .dwFlags = dwFlags, .nWidth = nWidth, .nHeight = nHeight, .nX = x, .nY = y};
}
inline OsdTableRow ImageRow(LONG nId, DWORD dwFlags, LONG nWidth, LONG nHeight, LONG x, LONG y, LONG nPicture,
                            LONG nCells) {
  OsdTableRow row = PlacedRow(OSD_KIND_IMAGE, nId, dwFlags, nWidth, nHeight, x, y);
  row.nPicture = nPicture;
  row.nCells = nCells;
  return row;
}
inline OsdTableRow TextRow(LONG nId, DWORD dwFlags, LONG nWidth, LONG nHeight, LONG x, LONG y,
                           LPCWSTR pszText, LONG nFontHeight = 14, COLORREF crText = 0xFFFFFF) {
  OsdTableRow row = PlacedRow(OSD_KIND_TEXT, nId, dwFlags, nWidth, nHeight, x, y);
  row.nFontHeight = nFontHeight;
  row.nFontWeight = 800;
  row.crText = crText;
  row.pszText = pszText;
  return row;
}
inline OsdTableRow BarRow(LONG nId, LONG nWidth, LONG nHeight, LONG x, LONG y, LONG nFill, COLORREF crBar) {
  OsdTableRow row = PlacedRow(OSD_KIND_BAR, nId, 0, nWidth, nHeight, x, y);
  row.nBarFill = nFill;
  row.crBar = crBar;
  return row;
}

// A panel of its own rows on a test window, composed into the surfaces by the window's paint as
// the application composes it.
class PanelHarness {
 public:
  PanelHarness() {
    m_window.m_onPaint = [this](const RECT& rcPaint) {
      ++m_nComposed;
      if (!m_bCompose) return;
      RECT rc = rcPaint;
      FillRectColor(m_surfaces.Dc(), rc);
      OsdDrawContext ctx = m_surfaces.Context(rc);
      m_bLastPaint = m_panel.Paint(ctx);
    };
  }
  // Builds the panel; every row visible when bVisible.
  BOOL Build(const std::vector<OsdTableRow>& rows, bool bVisible = true) {
    m_table = MakePanelTable(rows);
    for (OsdItemDesc& row : m_table.aRows) row.bVisible = bVisible ? 1 : 0;
    const BOOL bOk = m_panel.Create(m_window.Handle(), m_pack.Load(), m_table);
    m_window.Settle();
    m_nComposed = 0;
    return bOk;
  }
  // Paints rc (window coordinates) straight into the surfaces, without the window.
  BOOL PaintRect(RECT rc) {
    FillRectColor(m_surfaces.Dc(), rc);
    OsdDrawContext ctx = m_surfaces.Context(rc);
    return m_panel.Paint(ctx);
  }
  BOOL PaintAll() { return PaintRect(RECT{0, 0, 240, 320}); }

  OsdTestPack m_pack;
  OsdTestWindow m_window;
  OsdTestSurfaces m_surfaces;
  OsdPanelTable m_table;
  COsdPanel m_panel;
  bool m_bCompose = true;
  int m_nComposed = 0;
  BOOL m_bLastPaint = FALSE;

 private:
  static void FillRectColor(HDC hdc, const RECT& rc) {
    HBRUSH hBrush = CreateSolidBrush(OSD_COLOR_KEY);
    FillRect(hdc, &rc, hBrush);
    DeleteObject(hBrush);
  }
};

// Runs what is queued for the calling thread (posted messages, paints).
inline void PumpPending() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
}

}  // namespace osd_test

// The preview pipeline: direct access to display memory, the view rectangle, the frame-rate text,
// and the frame conversion and presentation routines the capture Parts use.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "base/wstring.h"
#include "platform/windef.h"

// The description of display memory, laid out like the system's raw frame-buffer record.
struct DisplayBufferInfo {
  WORD wFormat = 0;  // 1 RGB 5-6-5, 2 RGB 5-5-5, 3 any other direct format
  WORD wBpp = 0;     // bits per pixel
  void* pFramePointer = nullptr;
  int32_t cxStride = 0;  // bytes from one pixel to the next in a row
  int32_t cyStride = 0;  // bytes from one row to the next
  int32_t cxPixels = 0;
  int32_t cyPixels = 0;
};

// Access methods of OpenDisplayBuffer.
inline constexpr int DISPLAY_ACCESS_NONE = 0;
inline constexpr int DISPLAY_ACCESS_RAW_FRAME_BUFFER = 1;
inline constexpr int DISPLAY_ACCESS_GX_INFO = 2;
inline constexpr int DISPLAY_ACCESS_GAPI = 3;

// Opens display memory for direct writing by hwnd, first success of: the raw frame-buffer escape,
// the display-driver description escape, the game-display interface. 1 with info and method set, or
// 0 with method DISPLAY_ACCESS_NONE ("[Cam-AP] : GAPI Open error"). UI thread.
int OpenDisplayBuffer(HWND hWnd, DisplayBufferInfo* pInfo, int* pnMethod);
// Ends what OpenDisplayBuffer began (only the game-display interface needs it). Returns 1.
int CloseDisplayBuffer(int nMethod);

// Frame formats of the conversions (platform/camera_driver.h names them CAMERA_FORMAT_...).
// Sizes are in pixels and must be even for the YUV formats. Each conversion checks that its
// buffers hold what the sizes say and returns FALSE (writing nothing) when they do not.

// Converts a frame of format 65537 (Y plane, then interleaved chroma pairs, V first) to 0x20001
// (Y, U, V planes) in place; scratch holds at least width x height / 2 bytes (U then V).
BOOL InterleavedToPlanar(std::span<BYTE> frame, std::span<BYTE> scratch, int nWidth, int nHeight);
// The same into a separate destination of width x height x 3 / 2 bytes.
BOOL CopyInterleavedToPlanar(std::span<const BYTE> src, std::span<BYTE> dst, int nWidth, int nHeight);
// Cuts the centred width x height window out of a 65537 frame of srcWidth x srcHeight and writes
// it as 0x20001 into dst.
BOOL CropCentreToPlanar(std::span<const BYTE> src, std::span<BYTE> dst, int nSrcWidth, int nSrcHeight,
                        int nWidth, int nHeight);
// Scales 0x20001 (planar YUV 4:2:0) and 65544 (RGB 5-6-5) frames; other formats are left alone
// (TRUE, nothing written).
BOOL ScaleFrame(std::span<const BYTE> src, std::span<BYTE> dst, int nSrcWidth, int nSrcHeight, int nDstWidth,
                int nDstHeight, DWORD dwFormat);
// Copies a width x height block of nBytesPerPixel pixels row by row into dst (dstWidth x dstHeight)
// at (x, y), clearing the whole of dst first when bClear is set. The part of the block outside dst
// is not copied. FALSE when the buffers are smaller than their sizes say.
BOOL BlitRect(std::span<BYTE> dst, int x, int y, int nDstWidth, int nDstHeight, std::span<const BYTE> src,
              int nWidth, int nHeight, int nBytesPerPixel, BOOL bClear);

// Where the live picture lies on the display and what the program draws around it. Owned by the
// application object beside the camera session; UI thread except where said.
class CCameraPreview final {
 public:
  static constexpr int VIEW_WIDTH = 240;
  // The frame-rate text's place on the main window.
  static constexpr RECT FRAME_RATE_RECT = {54, 238, 130, 260};
  static constexpr DWORD FRAME_RATE_BATCH = 20;  // frames counted before each new text

  CCameraPreview() = default;  // makes no platform call
  ~CCameraPreview();
  CCameraPreview(const CCameraPreview&) = delete;
  CCameraPreview& operator=(const CCameraPreview&) = delete;

  // OpenDisplayBuffer into m_displayInfo and m_nDisplayMethod, traced as "  +ZOGapiOpen()" and
  // "  -ZOGapiOpen()"; 1 or 0. Opening while open closes first.
  int Open(HWND hWnd);
  // CloseDisplayBuffer of the open method. The description stays for the view rectangle.
  void Close();
  bool IsOpen() const { return m_nDisplayMethod != DISPLAY_ACCESS_NONE; }

  // Sets m_rcView for a profile's capture type and capture-size code (of the active camera). Before
  // the display was ever opened the display's own properties stand for it.
  void ComputeViewRect(DWORD dwCaptureType, int nCaptureSize);

  // The frame-rate text. ResetFrameRate zeroes the counter and, with bStartNow, takes the current
  // tick as the start (the stream start). ShowFrameRate(0): one more frame; any other count: the
  // frames the driver reports since the last report. Draws on hWnd's device context. Called on the
  // UI thread (timer) or the recording thread, one at a time.
  void ResetFrameRate(bool bStartNow);
  void ShowFrameRate(HWND hWnd, DWORD nCount);
  // The last text drawn ("FPS %2.1f"), empty before the first.
  CWString FrameRateText() const;

  // Turns a planar YUV 4:2:0 frame of sizeSensor (lying on its side) into an RGB 5-6-5 picture for
  // a width x height (portrait) area. With bScale the frame is first scaled to height x width when
  // it differs; with bRotate and bRotated (frame flag 0x1000000) the output is width x height turned
  // by nRotation, otherwise height x width unturned. dst holds at least width x height x 2 bytes;
  // alternate, when not empty, is where the scaled picture is converted (the same size). Runs on
  // the thread that handles the frame; uses the work buffer, which the capture Parts use one at a
  // time.
  BOOL PresentFrame(SIZE sizeSensor, bool bRotated, int nRotation, std::span<BYTE> dst,
                    std::span<const BYTE> src, BOOL bScale, int nWidth, int nHeight, BOOL bRotate,
                    std::span<BYTE> alternate);

  DisplayBufferInfo m_displayInfo;
  int m_nDisplayMethod = DISPLAY_ACCESS_NONE;
  RECT m_rcView{};
  // For the display code: visible width (the smaller of 240 and the display width), the columns
  // of the picture skipped on a narrower display, and the left edge.
  int m_nViewVisibleWidth = 0;
  int m_nViewSkip = 0;
  int m_nViewLeft = 0;

 private:
  mutable std::mutex m_frameRateMutex;  // guards the frame-rate members
  DWORD m_nFrameCount = 0;
  DWORD m_dwFrameRateStart = 0;
  CWString m_strFrameRate;
  HWND m_hDisplayWnd = nullptr;
  std::vector<BYTE> m_workBuffer;
};

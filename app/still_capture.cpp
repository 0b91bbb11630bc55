// The shot from the driver's frame to the JPEG file: conversion to planar, scaling to the picture
// size, the EXIF encode and the file write.
#include <cstring>
#include <vector>

#include "app/zo_camera_app.h"
#include "camera/jpeg_encoder.h"
#include "camera/jpeg_exif.h"
#include "camera/preview.h"
#include "camera/still_capture.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/kernel.h"

namespace {

// Thumbnail source size for large pictures.
constexpr int kThumbWidth = 320;
constexpr int kThumbHeight = 240;

// Writes all of the bytes and closes the file; a short write or a failed close removes it.
DWORD WritePictureFile(LPCWSTR pszPath, const BYTE* pData, DWORD nBytes) {
  HANDLE hFile = CreateFileW(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) {
    const DWORD dwError = GetLastError();
    return dwError ? dwError : ERROR_DISK_FULL;
  }
  DWORD nWritten = 0;
  const BOOL bWrote = WriteFile(hFile, pData, nBytes, &nWritten, nullptr);
  DWORD dwError = (!bWrote || nWritten != nBytes) ? (GetLastError() ? GetLastError() : ERROR_DISK_FULL) : 0;
  if (!CloseHandle(hFile) && dwError == 0) dwError = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
  if (dwError != 0) DeleteFileW(pszPath);
  return dwError;
}

constexpr LPCWSTR kImageKey = u"SOFTWARE\\Tarsk\\Camera\\Image";

// The stamp's colour and date format from the registry, their defaults when missing.
void ReadStampSettings(DWORD& dwColor, CWString& strFormat) {
  dwColor = STAMP_DEFAULT_COLOR;
  strFormat = CWString();
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
  DWORD dwType = 0, dwValue = 0, cb = sizeof(dwValue);
  if (RegQueryValueExW(hKey, u"StampTxtColor", nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &cb) ==
          ERROR_SUCCESS &&
      dwType == REG_DWORD)
    dwColor = dwValue & 0xFFFFFF;
  WCHAR szFormat[261] = {};
  cb = sizeof(szFormat) - sizeof(WCHAR);
  if (RegQueryValueExW(hKey, u"StampFormat", nullptr, &dwType, reinterpret_cast<LPBYTE>(szFormat), &cb) ==
          ERROR_SUCCESS &&
      dwType == REG_SZ)
    strFormat = CWString(szFormat);
  RegCloseKey(hKey);
}

}  // namespace

void CZOCameraApp::DrawDateStamp(int nWidth, int nHeight, int nFontHeight, int nMarginX, int nMarginY) {
  DWORD dwColor = 0;
  CWString strFormat;
  ReadStampSettings(dwColor, strFormat);
  SYSTEMTIME st{};
  GetLocalTime(&st);
  const CWString strText = FormatStampText(strFormat, st);
  HDC hWindowDC = GetDC(m_hWnd);
  HDC hDC = CreateCompatibleDC(hWindowDC);
  if (!hDC) {
    if (hWindowDC) ReleaseDC(m_hWnd, hWindowDC);
    return;
  }
  LOGFONTW lf{};
  if (HGDIOBJ hCurrent = hWindowDC ? GetCurrentObject(hWindowDC, OBJ_FONT) : nullptr)
    GetObjectW(hCurrent, sizeof(lf), &lf);
  lf.lfHeight = nFontHeight;
  lf.lfWidth = 0;
  HFONT hFont = CreateFontIndirectW(&lf);
  HGDIOBJ hOldBitmap = SelectObject(hDC, m_hStampBitmap);
  HGDIOBJ hOldFont = hFont ? SelectObject(hDC, hFont) : nullptr;
  SetBkMode(hDC, TRANSPARENT);
  // COLORREF is red in the low byte; the registry value is too.
  SetTextColor(hDC, dwColor);
  RECT rc{0, 0, nWidth, nHeight};
  DrawTextW(hDC, strText, -1, &rc, DT_CALCRECT | DT_SINGLELINE);
  const LONG cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  const bool bRight = m_nStampLocation == STAMP_BOTTOM_RIGHT || m_nStampLocation == STAMP_TOP_RIGHT;
  const bool bBottom = m_nStampLocation == STAMP_BOTTOM_RIGHT || m_nStampLocation == STAMP_BOTTOM_LEFT;
  rc.left = bRight ? nWidth - nMarginX - cx : nMarginX;
  rc.top = bBottom ? nHeight - nMarginY - cy : nMarginY;
  rc.right = rc.left + cx;
  rc.bottom = rc.top + cy;
  DrawTextW(hDC, strText, -1, &rc, DT_SINGLELINE);
  if (hOldFont) SelectObject(hDC, hOldFont);
  SelectObject(hDC, hOldBitmap);
  if (hFont) DeleteObject(hFont);
  DeleteDC(hDC);
  if (hWindowDC) ReleaseDC(m_hWnd, hWindowDC);
}

int CZOCameraApp::EncodeImage(LPBYTE pOut) {
  NKDbgPrintfW(u"[Camera-AP] : +++++++++EncodeImage+++++++++++++");
  int nResult = 0;
  const LPBYTE pFrame = m_pSnapFrame;
  const SIZE sizeFrame = m_session.m_sizeSensor;
  SIZE sizePicture{};
  if (!pFrame || sizeFrame.cx <= 0 || sizeFrame.cy <= 0 || !m_session.GetImageCaptureSize(sizePicture) ||
      sizePicture.cx <= 0 || sizePicture.cy <= 0) {
    nResult = STILL_ERR_BAD_ARGS;
  } else {
    const size_t nFrameBytes = StillFrameBytes(STILL_FORMAT_INTERLEAVED, sizeFrame.cx, sizeFrame.cy);
    std::vector<BYTE> planar(nFrameBytes);
    if (!CopyInterleavedToPlanar(std::span<const BYTE>(pFrame, nFrameBytes), planar, sizeFrame.cx, sizeFrame.cy)) {
      nResult = STILL_ERR_BAD_ARGS;
    } else if (sizePicture.cx != sizeFrame.cx || sizePicture.cy != sizeFrame.cy) {
      std::vector<BYTE> scaled(StillFrameBytes(STILL_FORMAT_PLANAR, sizePicture.cx, sizePicture.cy));
      if (!ScaleFrame(planar, scaled, sizeFrame.cx, sizeFrame.cy, sizePicture.cx, sizePicture.cy, STILL_FORMAT_PLANAR))
        nResult = STILL_ERR_BAD_ARGS;
      else
        planar.swap(scaled);
    }
    if (nResult == 0) nResult = SaveSnapImage(planar.data(), sizePicture.cx, sizePicture.cy, pOut);
  }
  NKDbgPrintfW(u"[Camera-AP] : ---------------EncodeImage--------------------");
  return nResult;
}

int CZOCameraApp::SaveSnapImage(BYTE* pPlanar, int nWidth, int nHeight, LPBYTE pOut) {
  NKDbgPrintfW(u"  +SaveSnapImage()");
  const bool bWriteFile = pOut == nullptr;
  // The numbers naming advances come back when the picture is not saved.
  StorageSettings numbers = Settings();
  const int32_t anSaved[] = {numbers.nImageFileNumber, numbers.nGpsFileNumber, numbers.nImageFolderNumber,
                             numbers.nFolderDate};
  auto restoreNumbers = [&] {
    StorageSettings s = Settings();
    s.nImageFileNumber = anSaved[0];
    s.nGpsFileNumber = anSaved[1];
    s.nImageFolderNumber = anSaved[2];
    s.nFolderDate = anSaved[3];
  };
  int nResult = 0;
  CWString strPath, strPrefix;
  if (bWriteFile) {
    nResult = m_storage.BuildCaptureFileName(strPath, strPrefix, numbers.nFilenameType, m_storage.CurrentFormatCode());
  }
  std::vector<BYTE> thumb;
  const size_t nBytes = StillFrameBytes(STILL_FORMAT_PLANAR, nWidth, nHeight);
  if (nResult == 0 && CurrentCaptureSize() >= 128) {
    thumb.resize(StillFrameBytes(STILL_FORMAT_PLANAR, kThumbWidth, kThumbHeight));
    if (!ScaleFrame(std::span<const BYTE>(pPlanar, nBytes), thumb, nWidth, nHeight, kThumbWidth, kThumbHeight,
                    STILL_FORMAT_PLANAR))
      thumb.clear();
  }
  const CaptureProfile* pStampProfile = CurrentCaptureProfile();
  if (nResult == 0 && m_prefs.bDateStamp() && (m_dwRunFlags & RF_SUPPORT_DATE_STAMP) && pStampProfile &&
      (pStampProfile->dwProperty & PROFILE_PROP_DATE_STAMP) && m_hStampBitmap && m_pStampBits) {
    // The bitmap as it was allocated: the capture size may have changed since.
    BITMAP bm{};
    if (GetObjectW(m_hStampBitmap, sizeof(bm), &bm) == sizeof(bm) && bm.bmBits && bm.bmBitsPixel == 24 &&
        bm.bmWidth > 0 && bm.bmHeight != 0) {
      const int nStampWidth = bm.bmWidth;
      const int nStampHeight = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
      std::span<BYTE> stampBits(static_cast<BYTE*>(bm.bmBits),
                                static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(nStampHeight));
      std::fill(stampBits.begin(), stampBits.end(), BYTE{0});
      DrawDateStamp(nStampWidth, nStampHeight, StampFontHeight(CurrentCaptureSize()), 15, 5);
      BlendDateStamp({stampBits, nStampWidth, nStampHeight, bm.bmWidthBytes}, std::span<BYTE>(pPlanar, nBytes),
                     nWidth, nHeight, STILL_FORMAT_PLANAR, m_nStampLocation);
    }
  }
  std::vector<BYTE> encoded;
  size_t nEncoded = 0;
  if (nResult == 0) {
    JpegPictureInput input;
    input.pFrame = pPlanar;
    input.nFrameBytes = nBytes;
    input.nWidth = nWidth;
    input.nHeight = nHeight;
    input.dwFormat = STILL_FORMAT_PLANAR;
    const CaptureProfile* pProfile = CurrentCaptureProfile();
    input.bFlash = pProfile && pProfile->IsStill() && (pProfile->dwProperty & PROFILE_PROP_FLASH) && (m_dwFlashMode & 0x1)
                       ? TRUE
                       : FALSE;
    input.dwQualityBit = JpegQualityBitFromLetter(numbers.chJpegQuality);
    if (!thumb.empty()) {
      input.pThumbSrc = thumb.data();
      input.nThumbSrcBytes = thumb.size();
      input.nThumbWidth = kThumbWidth;
      input.nThumbHeight = kThumbHeight;
    }
    NKDbgPrintfW(u"[Camera-AP] : Encode format : %d", static_cast<int>(STILL_FORMAT_PLANAR));
    encoded.resize(nBytes + 256 * 1024);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    const int nEncode = EncodePictureWithExif(input, LoadExifSettings(), st, encoded.data(), encoded.size(), &nEncoded);
    if (nEncode == JPEG_ENCODE_BAD_ARGUMENT)
      nResult = STILL_ERR_BAD_ARGS;
    else if (nEncode != JPEG_ENCODE_OK || nEncoded == 0)
      nResult = STILL_ERR_NO_DATA;
  }
  if (nResult == 0 && bWriteFile) {
    nResult = static_cast<int>(WritePictureFile(strPath, encoded.data(), static_cast<DWORD>(nEncoded)));
  } else if (nResult == 0 && nEncoded > nBytes) {
    nResult = STILL_ERR_NO_DATA;
  } else if (nResult == 0) {
    std::memcpy(pOut, encoded.data(), nEncoded);
  }
  if (nResult != 0) {
    if (bWriteFile) restoreNumbers();
    m_nCaptureError = nResult;
    NKDbgPrintfW(u"  (X) SaveSnapImage : error %d", nResult);
  } else {
    m_nEncodedBytes = static_cast<DWORD>(nEncoded);
    if (bWriteFile) m_strLastCapture = strPath;
    NKDbgPrintfW(u"    Save Image OK");
  }
  NKDbgPrintfW(u"  -SaveSnapImage()");
  return nResult;
}

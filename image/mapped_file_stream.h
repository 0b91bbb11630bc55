// CMappedFileStream: an image stream over a read-only memory-mapped file of the device.
#pragma once

#include "image/image_stream.h"

class CMappedFileStream : public CImageStream {
 public:
  CMappedFileStream() = default;
  ~CMappedFileStream() override;

  void Close() override;
  CWString GetName() const override { return m_strPath; }
  const BYTE* Peek(DWORD& dwCount) override;
  const BYTE* GetCurrent() override;
  const BYTE* Read(DWORD n) override;
  // Maps the file at a device path. Raises 46002 (no path), 46011 (missing or a folder) or 46014
  // (cannot open or map); the stream stays closed then.
  virtual bool Open(LPCWSTR pszPath);

 private:
  bool Fail(DWORD dwMessage);

  CWString m_strPath;
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  HANDLE m_hMapping = INVALID_HANDLE_VALUE;
  const BYTE* m_pView = nullptr;
};

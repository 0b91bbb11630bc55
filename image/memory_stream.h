// CMemoryStream: an image stream over a memory block (a loaded resource) that it does not own.
#pragma once

#include "image/image_stream.h"

class CMemoryStream : public CImageStream {
 public:
  CMemoryStream() = default;
  ~CMemoryStream() override = default;

  void Close() override;
  CWString GetName() const override;
  const BYTE* Peek(DWORD& dwCount) override;
  const BYTE* GetCurrent() override;
  const BYTE* Read(DWORD n) override;
  // The block must outlive the stream (or the next Close). A null block or zero length raises 46002.
  virtual bool Open(const void* pData, DWORD dwLength);

 private:
  const BYTE* m_pBase = nullptr;
};

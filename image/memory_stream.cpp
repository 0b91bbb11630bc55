// CMemoryStream: zero-copy reads over a borrowed memory block.
#include "image/memory_stream.h"

#include "base/string_ids.h"
#include "image/codec_error.h"
#include "image/codec_ids.h"

void CMemoryStream::Close() {
  CImageStream::Close();
  m_pBase = nullptr;
}

CWString CMemoryStream::GetName() const {
  return CWString();
}

const BYTE* CMemoryStream::Peek(DWORD& dwCount) {
  if (dwCount > GetRemaining()) dwCount = GetRemaining();
  return GetCurrent();
}

const BYTE* CMemoryStream::GetCurrent() {
  return m_pBase ? m_pBase + GetPosition() : nullptr;
}

const BYTE* CMemoryStream::Read(DWORD n) {
  const DWORD dwOld = GetPosition();
  if (!SetPosition(static_cast<int64_t>(dwOld) + n) || !m_pBase) return nullptr;
  return m_pBase + dwOld;
}

bool CMemoryStream::Open(const void* pData, DWORD dwLength) {
  if (!pData || dwLength == 0) return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, 0, 0, 0, 0);
  Reset(dwLength);
  m_pBase = static_cast<const BYTE*>(pData);
  return true;
}

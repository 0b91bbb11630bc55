// CImageStream: position bookkeeping and the bounds check shared by every stream.
#include "image/image_stream.h"

#include "base/string_ids.h"
#include "image/codec_error.h"
#include "image/codec_ids.h"

void CImageStream::Reset(DWORD dwLength) {
  m_dwLength = dwLength;
  m_dwPosition = 0;
}

void CImageStream::Close() {
  m_dwLength = 0;
  m_dwPosition = 0;
}

const BYTE* CImageStream::Read(DWORD n) {
  SetPosition(static_cast<int64_t>(m_dwPosition) + n);
  return nullptr;
}

DWORD CImageStream::Seek(LONG nOffset, int nOrigin) {
  int64_t nBase = m_dwPosition;
  if (nOrigin == IMG_SEEK_BEGIN) {
    nBase = 0;
  } else if (nOrigin == IMG_SEEK_END) {
    nBase = m_dwLength;
  }
  SetPosition(nBase + nOffset);
  return m_dwPosition;
}

bool CImageStream::SetPosition(int64_t nPosition) {
  // Computed in 64 bits so that a huge count cannot wrap around to a position inside the stream.
  if (nPosition < 0 || nPosition > static_cast<int64_t>(m_dwLength)) {
    return RaiseCodecError(IDS_ERR_BAD_POSITION, 0, 0, 0, 0);
  }
  m_dwPosition = static_cast<DWORD>(nPosition);
  return true;
}

// CImageStream: the read-only, zero-copy byte stream the image decoders read from.
#pragma once

#include "base/wstring.h"
#include "platform/windef.h"

// Seek origins.
inline constexpr int IMG_SEEK_BEGIN = 0;
inline constexpr int IMG_SEEK_CURRENT = 1;
inline constexpr int IMG_SEEK_END = 2;

// A byte stream over memory the stream does not copy. Pointers handed out by Peek, GetCurrent and
// Read point into that memory and stay valid until the stream is closed. A position outside
// 0 .. length raises 46023 and is never taken, so a stream stays usable even where the raise
// returns (no error frame).
class CImageStream {
 public:
  CImageStream() = default;
  CImageStream(const CImageStream&) = delete;
  CImageStream& operator=(const CImageStream&) = delete;
  virtual ~CImageStream() = default;

  virtual void Reset(DWORD dwLength);
  virtual void Close();
  virtual CWString GetName() const = 0;
  // Bytes at the position; lowers dwCount to the bytes remaining when fewer are left.
  virtual const BYTE* Peek(DWORD& dwCount) = 0;
  virtual const BYTE* GetCurrent() = 0;
  // Advances by n. The derived streams return the n bytes that were at the old position, or null
  // when they were not all there.
  virtual const BYTE* Read(DWORD n);
  virtual DWORD GetPosition() const { return m_dwPosition; }
  virtual DWORD SeekToEnd() { return Seek(0, IMG_SEEK_END); }
  virtual DWORD Rewind() { return Seek(0, IMG_SEEK_BEGIN); }
  // Returns the new position (the old one when the target lay outside the stream).
  virtual DWORD Seek(LONG nOffset, int nOrigin);

  // Seek from the start with an unsigned offset (Seek's offset is signed); true when it is inside.
  bool SeekTo(DWORD dwPosition) { return SetPosition(dwPosition); }
  DWORD GetLength() const { return m_dwLength; }
  DWORD GetRemaining() const { return m_dwLength - m_dwPosition; }

 protected:
  // Moves to a position computed in 64 bits; false (after raising 46023) when it is outside.
  bool SetPosition(int64_t nPosition);

 private:
  DWORD m_dwLength = 0;
  DWORD m_dwPosition = 0;
};
